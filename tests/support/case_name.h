#pragma once
// How the cases of a table are named in GoogleTest's output and test names: by
// their `label` field, or else their `name` (a case with both may hold data in its
// name, a folder's name say). A test file shows its cases so with
//   using testing::operator<<;
// in its own namespace (where GoogleTest's printer looks), and names its tests
// with NamedAfterCase() as the last argument of INSTANTIATE_TEST_SUITE_P.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace maskpair::testing {

namespace case_name_detail {
template <typename Case>
auto nameOf(const Case& c, int) -> decltype(std::string(c.label)) {
  return std::string(c.label);
}
template <typename Case>
auto nameOf(const Case& c, long) -> decltype(std::string(c.name)) {
  return std::string(c.name);
}
}  // namespace case_name_detail

// The case's label, or else its name.
template <typename Case>
auto caseName(const Case& c) -> decltype(case_name_detail::nameOf(c, 0)) {
  return case_name_detail::nameOf(c, 0);
}

// Prints any case that has a label or a name as that.
template <typename Case, typename = decltype(caseName(std::declval<const Case&>()))>
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << caseName(c);
}

// The name generator of a table whose cases have a label or a name.
struct NamedAfterCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param);
  }
};

}  // namespace maskpair::testing
