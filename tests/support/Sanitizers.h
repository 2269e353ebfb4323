#pragma once

// Whether this build runs under AddressSanitizer: GCC says so with a macro,
// Clang through __has_feature. PNGB64_ASAN is 1 or 0, for tests that can
// only be built there (death tests on its reports).

#if defined(__SANITIZE_ADDRESS__)
#define PNGB64_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PNGB64_ASAN 1
#endif
#endif
#ifndef PNGB64_ASAN
#define PNGB64_ASAN 0
#endif

inline constexpr bool addressSanitized = PNGB64_ASAN != 0;
