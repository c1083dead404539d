#pragma once
// Whether the tests run in the AddressSanitizer build, whose own memory use and
// allocator change what memory figures can show.

namespace maskpair::testing {

inline constexpr bool kUnderAsan =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace maskpair::testing
