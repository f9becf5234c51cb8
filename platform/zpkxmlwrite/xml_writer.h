#pragma once
// Writes a namespace as one CIM-XML document (UTF-8): its qualifier
// declarations, classes (superclasses first) and instances (class by class,
// in enumeration order), one element per line so that line-oriented tools
// can scan it. TCIMXMLParser reads the output back into an equal namespace.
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
