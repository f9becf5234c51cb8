#pragma once
// Writes a namespace as one CIM-XML document (UTF-8): its qualifier
// declarations, classes (superclasses first) and instances (class by class,
// in enumeration order), one element per line so that line-oriented tools
// can scan it. TCIMXMLParser reads the output back into an equal namespace.
// The document declares DTD version 2.3 (VALUE.NULL in arrays, the
// EmbeddedObject attribute). Reals are written as INF, -INF, NaN or with a
// decimal point and 9 (real32) or 17 (real64) significant digits; a property
// set to null is written without a value, one never set not at all; class
// paths stay class paths.
// Text is escaped (& < > " ' and carriage returns); characters XML cannot
// carry (control characters, broken UTF-8) are written as U+FFFD.
// Reference arrays, which CIM-XML properties cannot hold, throw status 3;
// a failing stream throws status 11.

#include <memory>
#include <ostream>
#include <string>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TXMLWriter {
 public:
  explicit TXMLWriter(std::ostream& out) : out_(out) {}

  void WriteNamespace(const std::shared_ptr<ICIMNamespace>& nameSpace,
                      const TCIMParams& params = {});

 private:
  std::ostream& out_;
};

}  // namespace NORXZPK20
