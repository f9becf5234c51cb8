#include "comparison/template_expression.h"

#include <gtest/gtest.h>

#include <chrono>

#include "comparison/cached_instance_source.h"
#include "comparison/testing/assoc_fixture.h"
#include "platform/zpkos/zpk_exception.h"

namespace {

using NORXZPK20::TCIMValue;
using NORXZPK20::TZPKException;

class Expression : public ::testing::Test {
 protected:
  Expression()
      : ns(assoc_testing::InventoryNamespace()), source(ns), queries(source, logger),
        evaluator(queries, logger) {}

  // A Disk instance stands for the update: Version and Level (whose "Values"
  // qualifier lists Alpha, Beta, Gamma) are its properties.
  std::shared_ptr<NORXZPK20::ICIMInstance> Subject(const std::string& version, int level = 2) {
    auto disk = ns->GetClass("Disk")->AllocateInstance();
    disk->SetProperty("Model", TCIMValue("Z"));
    disk->SetProperty("Version", TCIMValue(version));
    disk->SetProperty("Level", TCIMValue(static_cast<std::uint64_t>(level)));
    return disk;
  }
  std::string Eval(const std::string& expression, const TemplateVariables& variables = {},
                   const std::string& version = "1.20") {
    return evaluator.Evaluate(expression, Subject(version), variables);
  }

  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  RecordingLogger logger;
  CachedInstanceSource source;
  InstanceQueries queries;
  TemplateExpressionEvaluator evaluator;
};

TEST_F(Expression, WorkedExamples) {
  struct Case {
    const char* expression;
    TemplateVariables variables;
    const char* version;
    const char* result;
  } cases[] = {
      {"Uer(%DFV%,'^2[.]',new,old)", {{"%DFV%", "2.10"}}, "1.20", "new"},
      {"Uer(%DFV%,'^2[.]',new,old)", {{"%DFV%", "3.1"}}, "1.20", "old"},
      {"?(%DFC%=Network,net|%DFC%=Storage,sto|other)", {{"%DFC%", "Storage"}}, "1.20", "sto"},
      {"?(%DFC%=Network,net|%DFC%=Storage,sto|other)", {{"%DFC%", "Video"}}, "1.20", "other"},
      {"?(%DFC%=Network,net)", {{"%DFC%", "Storage"}}, "1.20", ""},
      {"rq(%DFV%,'[0-9]+')", {{"%DFV%", "v12b"}}, "1.20", "'12'"},
      {"r(%DFV%,'[0-9]+')", {{"%DFV%", "v12b"}}, "1.20", "12"},
      {"r(%DFV%,'x')", {{"%DFV%", "v12b"}}, "1.20", ""},
      {"U(Version)", {}, "1.20", "1.20"},
      {"Ur(Version,'[0-9]+$')", {}, "1.20", "20"},
      {"U(Version)", {}, "1.20  ", "1.20"},
      {"Ut(Level)", {}, "1.20", "Gamma"},
      {"%DFN%", {{"%DFN%", "Driver (x64)"}}, "1.20", "Driver (x64)"},
      {"Version (x64)", {}, "1.20", ""},
      {"(x64)", {}, "1.20", "x64"},
      {"Fixed text", {}, "1.20", "Fixed text"},
      {"X(Fixed text  )", {}, "1.20", "Fixed text"},
      // Perl semantics: "$" also matches before a line end.
      {"Ur(Version,'[0-9]+$')", {}, "1.20\nbuild 7", "20"},
      {"Ur(Version,'1.2')", {}, "1\n2", "1\n2"},
      // Edge cases.
      {"U(Version)", {}, "1.20\t", "1.20\t"},
      {"%A%%B%", {{"%A%", "x"}, {"%B%", "y"}}, "1.20", "xy"},
      {"50% of U(Version)", {}, "1.20", "50"},
      {"UrtX(Level,'[0-9]')", {}, "1.20", "Gamma"},
      {"Uer(%V%,'x',yes,no)", {{"%V%", "1,x"}}, "1.20", "no"},
      {"?(%X%=1,a,b|c)", {{"%X%", "1"}}, "1.20", "a,b"},
      {"?(%X%= 1,yes|no)", {{"%X%", "1"}}, "1.20", "no"},
      {"Ur(Version)", {}, "1.20", ""},
      {"r(U(Version),'[0-9]+')", {}, "1.20", "1"},
      {"rU(Version)", {}, "1.20", ""},
      // Plain text is not trimmed; functions are.
      {"plain  ", {}, "1.20", "plain  "},
      {"?(a=a,yes  |no)", {}, "1.20", "yes"},
      // A missing variable is the empty text.
      {"[%NONE%]", {}, "1.20", "[]"},
      // Uer without commas gives the whole argument text.
      {"Uer(abc)", {}, "1.20", "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression, c.variables, c.version), c.result) << c.expression;
  }
}

TEST_F(Expression, NestedCallSeesOnlyTheInnerValue) {
  auto disk = Subject("1.20");
  disk->SetProperty("Model", TCIMValue("1"));
  // The outer choice sees only the value of Model and returns it.
  EXPECT_EQ(evaluator.Evaluate("?(U(Model)=1,fw|other)", disk, {}), "1");
}

TEST_F(Expression, PropertyFailuresLeaveTheEvaluation) {
  EXPECT_THROW(Eval("U(NoSuchProperty)"), TZPKException);
  EXPECT_THROW(Eval("r(U(NoSuchProperty),'x')"), TZPKException);
  // Version has no "Values" qualifier.
  EXPECT_THROW(Eval("Ut(Version)"), TZPKException);
  auto unset = ns->GetClass("Disk")->AllocateInstance();
  EXPECT_THROW(evaluator.Evaluate("U(Version)", unset, {}), TZPKException);
}

TEST_F(Expression, RegexFunctionLogsItsInputAndResult) {
  Eval("r(%DFV%,'[0-9]+')", {{"%DFV%", "v12b"}});
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::evaluateTemplateExpression() : regexpression input "
                            "v12b, [0-9]+ return value 12 .\n"));
}

TEST_F(Expression, HostileInputsEndPromptlyWithoutRescan) {
  auto start = std::chrono::steady_clock::now();
  // A value holding its own token is inserted once, not substituted again.
  EXPECT_EQ(Eval("%A%", {{"%A%", "x%A%y"}}), "x%A%y");
  EXPECT_EQ(Eval("%DFN%-#1", {{"%DFN%", "%DFN%-#1"}}), "%DFN%-#1-#1");
  // A driver-file name that begins with "(" is evaluated, its parentheses
  // nest, and still nothing loops.
  EXPECT_EQ(Eval("%DFN%", {{"%DFN%", "(((x)))"}}), "x");
  EXPECT_EQ(Eval("Iem(Drv::Version,Name::%DFN%)", {{"%DFN%", "(netdrv"}}), "$$");
  // Deep nesting is cut off with the empty text.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "X(";
  deep += "end";
  EXPECT_EQ(Eval(deep), "");
  std::string shallow = "X(X(X(end)))";
  EXPECT_EQ(Eval(shallow), "end");
  std::string limit;
  for (int i = 0; i <= TemplateExpressionEvaluator::kMaxNesting; ++i) limit += "X(";
  EXPECT_EQ(Eval(limit + "end"), "end");
  EXPECT_EQ(Eval("X(" + limit + "end"), "");
  // Separators in odd places never cut out of range.
  for (const char* odd : {"(", ")(", "r('", "r(')", "Uer(,", "Uer(x,'',a", "?(|", "?(=|,", "'(", "I(",
                          "Iem(", "Iem(::,::", "Ieac(,,::,::", "Ier(:", "Ier(::,'?')", "Ic(", "Ism(:",
                          "U)(", "%", "%%", "x%"}) {
    try {
      Eval(odd);
    } catch (const TZPKException&) {
      // U-family property failures are the one allowed exception.
    }
  }
  // A bad pattern is no match.
  EXPECT_EQ(Eval("r(%DFV%,'[0-9')", {{"%DFV%", "12"}}), "");
  EXPECT_EQ(Eval("Uer(%DFV%,'(',yes,no)", {{"%DFV%", "12"}}), "no");
  EXPECT_EQ(Eval("Ier(Disk::Model,'[?')"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
