// Shared by the fuzz targets: a broken property ends the run the way a sanitizer finding does,
// with a message, so that the engine keeps the input and the replay reports it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define LH_FUZZ_CHECK(cond, what)                                                         \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

inline std::string_view FuzzText(const unsigned char* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
