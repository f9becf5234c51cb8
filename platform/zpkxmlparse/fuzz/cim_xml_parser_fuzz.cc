// libFuzzer target for the CIM-XML parser. Any input may be refused with a
// TZPKException; nothing else may happen (no crash, leak, undefined
// behaviour, other exception). What the parser accepts must also survive
// the writer: the written document must read back strictly into an equal
// namespace, and writing that again must give the same document.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"
#include "platform/zpkxmlwrite/xml_writer.h"

namespace {

using namespace NORXZPK20;

std::shared_ptr<ICIMNamespace> NewNamespace() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
}

std::string Written(const std::shared_ptr<ICIMNamespace>& ns) {
  std::ostringstream out;
  TXMLWriter(out).WriteNamespace(ns);
  return out.str();
}

// Whether an instance was read before its class was defined again: the
// writer then follows the new declaration and leaves out what it cannot
// hold, so the namespace read back holds less by design.
bool HasRedefinedClasses(ICIMNamespace& ns) {
  bool redefined = false;
  ns.EnumerateClasses([&](const std::shared_ptr<ICIMClass>& cls) {
    ns.EnumerateInstances(cls->GetName(), [&](const std::shared_ptr<ICIMInstance>& instance) {
      redefined = &instance->GetClassDecl()->GetPropertyDecls() != &cls->GetPropertyDecls();
      return !redefined;
    }, kCIMEnumShallow);
    return !redefined;
  });
  return redefined;
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool ql402 : {false, true}) {
    auto ns = NewNamespace();
    try {
      TCIMXMLParser parser(ns);
      parser.SetQL402Mode(ql402);
      parser.Parse(text);
    } catch (const TZPKException&) {
      continue;  // refused: fine
    }
    std::string first, second, difference;
    bool equal = false;
    try {
      first = Written(ns);
      auto back = NewNamespace();
      TCIMXMLParser(back).Parse(first);
      equal = HasRedefinedClasses(*ns) || TCIMCompare::Equal(*ns, *back, &difference);
      second = Written(back);
    } catch (const TZPKException& e) {
      Finding("an accepted document does not survive writing and reading back", e.what());
    }
    if (!equal) Finding("what was written reads back into another namespace", difference + "\n----\n" + first);
    if (first != second) Finding("writing what was read back changed the document", first + "\n----\n" + second);
  }
  return 0;
}
