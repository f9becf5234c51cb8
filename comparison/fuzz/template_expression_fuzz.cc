// libFuzzer target for the template expression evaluator. The input is
// split at the bytes 0x01 into an expression and the values of %DFN%,
// %DFV%, %DFC% and %ExactMatch% / %StrictNoWhitespace% ("True" when the
// piece is non-empty). It is evaluated against the inventory of the
// association test fixture, with a Disk instance as the update, once with
// the factory's instance cache and once asking the namespace directly.
// A TZPKException (a property the update lacks) is the only allowed
// failure; both evaluations must agree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comparison/cached_instance_source.h"
#include "comparison/instance_queries.h"
#include "comparison/template_expression.h"
#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace {

using namespace NORXZPK20;

class QuietLogger : public ILogger {
 public:
  void Log(int, const std::string& text) override { bytes += text.size(); }
  void LogSecondary(int, const std::string&) override {}
  void Flush() override {}
  int GetLevel() const override { return 4; }  // every detail text is built
  void SetLevel(int) override {}
  std::string GetOutputFile() const override { return {}; }
  TZPKStatusCode SetOutputFile(const std::string&) override { return {}; }
  std::size_t bytes = 0;
};

struct World {
  std::shared_ptr<ICIMNamespace> ns;
  std::shared_ptr<ICIMInstance> update;
};

World& TheWorld() {
  static World* world = [] {
    auto* w = new World;
    w->ns = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
    std::ifstream in(QLPKI_FUZZ_FIXTURE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TCIMXMLParser(w->ns).Parse(text.str());
    w->update = w->ns->GetClass("Disk")->AllocateInstance();
    w->update->SetProperty("Model", TCIMValue("X100"));
    w->update->SetProperty("Version", TCIMValue("1.20\nbuild 7"));
    w->update->SetProperty("Level", TCIMValue(std::uint64_t{2}));
    return w;
  }();
  return *world;
}

// The result, or "<TZPKException>" for the one allowed failure.
std::string Evaluate(IInstanceSource& source, const std::string& expression,
                     const TemplateVariables& variables) {
  QuietLogger logger;
  InstanceQueries queries(source, logger);
  TemplateExpressionEvaluator evaluator(queries, logger);
  try {
    return evaluator.Evaluate(expression, TheWorld().update, variables);
  } catch (const TZPKException&) {
    return "<TZPKException>";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 1) {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  pieces.resize(6);
  TemplateVariables variables{{"%DFN%", pieces[1]}, {"%DFV%", pieces[2]}, {"%DFC%", pieces[3]}};
  if (!pieces[4].empty()) variables["%ExactMatch%"] = "True";
  if (!pieces[5].empty()) variables["%StrictNoWhitespace%"] = "True";

  CachedInstanceSource cached(TheWorld().ns);
  DirectInstanceSource direct(TheWorld().ns);
  std::string fast = Evaluate(cached, pieces[0], variables);
  std::string slow = Evaluate(direct, pieces[0], variables);
  if (fast != slow) {
    std::fprintf(stderr, "cached and direct differ: \"%s\" vs \"%s\"\n", fast.c_str(), slow.c_str());
    std::abort();
  }
  return 0;
}
