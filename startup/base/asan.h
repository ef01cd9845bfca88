// Whether this build runs under the address sanitizer (GCC's and clang's spellings), and its
// interface when it does: the memory manager marks the unused bytes of its blocks with it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define WEXEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXEL_ASAN 1
#endif
#endif

#if defined(WEXEL_ASAN)
#include <sanitizer/asan_interface.h>
#endif
