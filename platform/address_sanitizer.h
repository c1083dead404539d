#pragma once
// Whether this build runs under AddressSanitizer, whose allocator keeps every block
// on its own heap and whose runtime changes what memory figures can show.

namespace maskpair {

inline constexpr bool kUnderAddressSanitizer =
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

}  // namespace maskpair
