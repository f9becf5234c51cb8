// Linked into every test executable: the test's source folder, the program
// directory and the build tree as environment variables, set before main so
// that a test run outside CTest finds them too. CTest's own ENVIRONMENT
// property cannot carry more than one variable through test discovery.
#include <cstdlib>

namespace {

struct TTestEnvironment {
  TTestEnvironment() {
    setenv("QLPKI_SOURCE_DIR", QLPKI_TEST_SOURCE_DIR, 0);
    setenv("QLPKI_PROGRAM_DIR", QLPKI_TEST_PROGRAM_DIR, 0);
    setenv("QLPKI_BINARY_DIR", QLPKI_TEST_BINARY_DIR, 0);
  }
};

const TTestEnvironment environment;

}  // namespace
