// The state file read back as it was written, and refused whole when it is anything
// else: cut short, of another version, or naming what no folder of sources holds.

#include "app/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace maskpair {
namespace {

namespace t = maskpair::testing;

// The seed goes into the source's size, modified time, identity and hash and into the written
// file's identity, so records mixed up with one another would not compare equal. Seed 1 gives size
// 101 and turns the hash's last hex digit from 0 to 1.
OutputRecord recordFor(const std::string& output, std::uint64_t seed) {
  OutputRecord record;
  record.output = output;
  record.source = {true, 100 + seed, 1700000000123456789 + static_cast<std::int64_t>(seed),
                   1700000001000000000, 4242 + seed};
  record.sourceHash = 0xfedcba9876543210ULL ^ seed;
  record.written = {true, 6198, 1700000002000000000, 0, 77 + seed};
  record.recordedAt = 1700000003000000000;
  return record;
}

// Names of every byte a file system allows, the line's own separators included.
TEST(StateFile, ReadsBackWhatItWrote) {
  OutputRecords records;
  records["a.png"] = recordFor("a.bmp", 1);
  // Written raw, the tab would split the name into two fields and the %20 would read back as a
  // space, so the tab and the percent sign both need escaping.
  records["tab\there%20.png"] = recordFor("tab\there%20.bmp", 2);
  records["line\nbreak\x7f\x01.PNG"] = recordFor("line\nbreak\x7f\x01.bmp", 3);
  records["\xe7\xb5\xb5.png"] = recordFor("\xe7\xb5\xb5.bmp", 4);
  const std::string file = formatStateFile(records, "1.0.0");
  OutputRecords read;
  ASSERT_TRUE(parseStateFile(file, "1.0.0", read)) << file;
  ASSERT_EQ(read.size(), records.size());
  for (const auto& [source, record] : records) {
    SCOPED_TRACE(source);
    // Stops the test before read.at, which would throw for a source that was lost.
    ASSERT_EQ(read.count(source), 1U);
    const OutputRecord& back = read.at(source);
    EXPECT_EQ(back.output, record.output);
    EXPECT_EQ(back.source.size, record.source.size);
    EXPECT_EQ(back.source.modified, record.source.modified);
    EXPECT_EQ(back.source.changed, record.source.changed);
    EXPECT_EQ(back.source.identity, record.source.identity);
    EXPECT_EQ(back.sourceHash, record.sourceHash);
    EXPECT_EQ(back.written.size, record.written.size);
    EXPECT_EQ(back.written.modified, record.written.modified);
    EXPECT_EQ(back.written.identity, record.written.identity);
    EXPECT_EQ(back.recordedAt, record.recordedAt);
  }
  // Four records and the header make 5. The line break stands in both the source and the output
  // name of its record, so writing it raw would give 7.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5) << "one line for each record and the header";
}

struct RefusedCase {
  // Becomes part of the test's name through NamedAfterCase, so it must be unique in the table and
  // hold only letters, digits and underscores.
  const char* label;
  std::string file;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.label;
}

class RefusedStateFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedStateFile, IsTakenForNone) {
  OutputRecords read;
  // With a record already in the map, a parser that returned false but left the map alone would
  // fail here.
  read["stale.png"] = recordFor("stale.bmp", 9);
  EXPECT_FALSE(parseStateFile(GetParam().file, "1.0.0", read));
  EXPECT_TRUE(read.empty());
}

const std::string kHeader = "maskpair-state 1 1.0.0\n";
// The nine fields after the two names, then the line end, which is the one character that
// WithoutItsLastLineEnd cuts off.
const std::string kRecordTail = "\t100\t1\t2\t3\t00000000000000ff\t6198\t4\t5\t6\n";

// Lines can be refused for what they say as well as for their form: a.png may not claim z.bmp as
// its output, and no source may come twice. In a%2.png a dot stands where the escape's second
// digit belongs.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedStateFile,
    ::testing::Values(
        RefusedCase{"Empty", ""}, RefusedCase{"OfAnotherVersion", "maskpair-state 1 0.9.0\n"},
        RefusedCase{"OfAnotherFormat", "maskpair-state 2 1.0.0\n"},
        RefusedCase{"CutShort", kHeader + "a.png\ta.bmp\t100\t1\t2"},
        RefusedCase{"WithoutItsLastLineEnd",
                    kHeader + "a.png\ta.bmp" + kRecordTail.substr(0, kRecordTail.size() - 1)},
        RefusedCase{"AFieldMissing", kHeader + "a.png\ta.bmp\t100\t1\t2\t3\tff\t6198\t4\t5\n"},
        RefusedCase{"ANumberThatIsNot", kHeader + "a.png\ta.bmp\t1x0\t1\t2\t3\tff\t6198\t4\t5\t6\n"},
        RefusedCase{"ANegativeSize", kHeader + "a.png\ta.bmp\t-1\t1\t2\t3\tff\t6198\t4\t5\t6\n"},
        RefusedCase{"APath", kHeader + "sub/a.png\tsub/a.bmp" + kRecordTail},
        RefusedCase{"TheFolderAbove", kHeader + "..\t.bmp" + kRecordTail},
        RefusedCase{"AnOutputOfNoSource", kHeader + "a.png\tz.bmp" + kRecordTail},
        RefusedCase{"AnEscapeCutShort", kHeader + "a%2.png\ta%2.bmp" + kRecordTail},
        RefusedCase{"AnEscapeOfNothing", kHeader + "a%zz.png\ta%zz.bmp" + kRecordTail},
        RefusedCase{"ANul", kHeader + "a%00.png\ta%00.bmp" + kRecordTail},
        RefusedCase{"ANameTwice", kHeader + "a.png\ta.bmp" + kRecordTail + "a.png\ta.bmp" + kRecordTail},
        RefusedCase{"AnEmptyLine", kHeader + "\n"}),
    t::NamedAfterCase());

}  // namespace
}  // namespace maskpair
