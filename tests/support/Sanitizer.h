// PL_TEST_ASAN is defined in builds with AddressSanitizer (GCC and clang), for
// tests that read the sanitizer allocator's own figures.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PL_TEST_ASAN)
#define PL_TEST_ASAN 1
#endif
