#pragma once
// Evaluation of one association-template expression for one update:
//   plain text           returned as it is, after variable substitution
//   U(P)  Ur(P,'re')     the update's property P (its first regex match)
//   Uer(t,'re',a,b)      a when t matches re, else b
//   Ut(P)  Urt(P,'re')   ... translated through P's "Values" qualifier
//   ?(c1,v1|c2,v2|d)     the value of the first condition x=y that holds
//   r(t,'re') rq(...)    the first match of re in t (rq: quoted with ')
//   I...(...)            instance queries (instance_queries.h)
//   X(text)              the text
// Function names are tested letter by letter, not compared whole.
// Variables (%NAME%) are substituted in one left-to-right pass; inserted
// values are not scanned again. An argument holding "(" is evaluated as an
// expression of its own, at most kMaxNesting levels deep (deeper gives "").

#include <memory>
#include <string>

#include "comparison/instance_queries.h"
#include <optional>

#include "comparison/template_variables.h"
#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/logger.h"

class TemplateExpressionEvaluator {
 public:
  static constexpr int kMaxNesting = 32;

  TemplateExpressionEvaluator(InstanceQueries& queries, NORXZPK20::ILogger& logger)
      : queries(queries), logger(logger) {}

  // Throws TZPKException when a U-family function cannot read the update's
  // property or qualifier (also from a nested level); never for anything else.
  std::string Evaluate(const std::string& expression,
                       const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                       const TemplateVariables& variables);
  // As Evaluate, but nothing instead of the exception when the update does
  // not have a property the expression reads.
  std::optional<std::string> TryEvaluate(const std::string& expression,
                                         const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                                         const TemplateVariables& variables);

 private:
  // Nothing when the update lacks a property that a U function reads: the
  // whole expression then has no value.
  std::optional<std::string> EvaluateLevel(std::string expression,
                                           const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                                           const TemplateVariables& variables, int depth);
  std::optional<std::string> UpdateProperty(const std::string& name, const std::string& arguments,
                                            const std::string& regex,
                                            const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  std::string RegexFunction(const std::string& name, const std::string& arguments,
                            const std::string& regex);

  InstanceQueries& queries;
  NORXZPK20::ILogger& logger;
};

// The value of the first piece of "cond,value|cond,value|default" whose
// condition holds (a condition without "=" always holds), trimmed; "" when none.
std::string ChooseValue(const std::string& arguments);
