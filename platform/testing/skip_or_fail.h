#pragma once
// For a test that cannot run on this machine (a server that could not start,
// a run that needs root): it skips with `reason`, unless QLPKI_NO_SKIP is set
// to a non-empty value, as CI does, where every test must run and the reason
// is a failure instead. Use it where GTEST_SKIP would stand (a test body or
// SetUp); like GTEST_SKIP it returns from the function.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qlpki_testing {

inline bool SkipsAreFailures() {
  const char* value = std::getenv("QLPKI_NO_SKIP");
  return value != nullptr && *value != '\0';
}

}  // namespace qlpki_testing

#define QLPKI_SKIP_OR_FAIL(reason)                                                            \
  do {                                                                                        \
    if (::qlpki_testing::SkipsAreFailures()) {                                                \
      FAIL() << "cannot run: " << (reason) << " (QLPKI_NO_SKIP is set: no test may skip)";   \
    } else {                                                                                  \
      GTEST_SKIP() << (reason);                                                               \
    }                                                                                         \
  } while (0)
