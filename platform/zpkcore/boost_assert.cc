// Boost assertions compiled into the programs (a null shared pointer used,
// and the like) report through the core logger and then abort, as a failed
// assertion must.

#include <boost/assert.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/zpkcore/root_object.h"

namespace boost {

void assertion_failed(char const* expr, char const* function, char const* file, long line) {
  std::string text = std::string("Assertion failed: ") + expr + " in " + function + " (" + file +
                     ":" + std::to_string(line) + ")";
  NORXZPK20::TRootObject::GetCoreLogger()->Log(0, text);
  NORXZPK20::TRootObject::GetCoreLogger()->Flush();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::abort();
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function,
                          char const* file, long line) {
  assertion_failed((std::string(expr) + " (" + msg + ")").c_str(), function, file, line);
}

}  // namespace boost
