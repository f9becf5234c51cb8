#pragma once
// Reads CIM-XML documents into a namespace: qualifier declarations,
// classes and instances (METHOD elements are read and ignored, as are the
// qualifiers of instances). The XML is read by expat without DTDs and
// without external entities; expat's limit on entity expansion stays on.
// A document that is not well-formed or not valid CIM-XML throws
// TZPKException naming the line: status 12 for XML and structure errors,
// 5 for a value that does not fit its type, 15 for an instance of an
// undeclared class or property (outside QL402 mode). Class and property
// names must be CIM identifiers; like every CIM name they are matched
// without regard to case, and the namespace keeps the first spelling. What was read before the error stays in
// the namespace.
//
// QL402 mode is for update packs, whose XML describes instances without
// their classes: an instance of a class the namespace does not declare
// creates that class (no superclass, no qualifiers, so no keys), and a
// property the class does not declare is added to the class, typed by the
// TYPE of the instance's PROPERTY element (string when it has none).

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

class TCIMXMLParser {
 public:
  // Limits far above any real CIM document: a value's text, and any other
  // single piece of markup (a name, an attribute, a comment). A document
  // that passes one is refused (status 12) without reading further.
  static constexpr size_t kMaxValueBytes = size_t{64} << 20;
  static constexpr size_t kMaxTokenBytes = size_t{64} << 20;

  explicit TCIMXMLParser(std::shared_ptr<ICIMNamespace> nameSpace);

  void SetQL402Mode(bool on = true) { ql402_ = on; }
  bool GetQL402Mode() const { return ql402_; }

  // Parses one whole document.
  void Parse(std::string_view text, const TCIMParams& params = {});
  // Parses one document delivered in pieces: `read` fills up to `size`
  // bytes of `buffer` and returns how many it filled, 0 at the end.
  void ParseStream(const std::function<size_t(char* buffer, size_t size)>& read,
                   const TCIMParams& params = {});

 private:
  std::shared_ptr<ICIMNamespace> namespace_;
  bool ql402_ = false;
};

}  // namespace NORXZPK20
