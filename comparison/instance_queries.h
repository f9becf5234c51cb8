#pragma once
// The I family of the template language: values, counts and "$$" lists read
// from the instances of other classes than the update's own.
//   I(Class::Property)        the first instance's value
//   Ic(Class)                 the number of instances
//   Ism(Class::Property)      "$$" list of every instance's value
//   Ier(Class::Property,'p')  the first value matching p ("?" stands for one or more characters)
//   Iem(Class::Result,Property::Needles)
//   Ieac(Class,Association,Target::Result,Properties::Needles)
// Iem and Ieac list the Result of every instance whose Property contains
// (or, with the variable %ExactMatch% "True", equals) a needle, ignoring case.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "comparison/instance_source.h"
#include "comparison/template_variables.h"
#include "platform/zpkcore/logger.h"

// The search texts of the last argument of Iem and Ieac, lower-cased, and
// the length of what is left of that argument without its "$$" list part.
struct SearchNeedles {
  std::vector<std::string> items;
  std::size_t restLength = 0;
};
SearchNeedles ExpandNeedles(const std::string& text);

class InstanceQueries {
 public:
  InstanceQueries(IInstanceSource& source, NORXZPK20::ILogger& logger)
      : source(source), logger(logger) {}

  // The function `name` (any name with an "I"; the letters after it choose)
  // over `arguments`; `regex` is the pattern taken out of the expression,
  // `suffix` what followed its last ")". Failures to read a value give ""
  // (I), skip the instance (Ism, Ier, Iem, Ieac) or count nothing. The
  // instances must not change while the object is used: a query asked
  // again is answered from its first evaluation, whose level-4 details are
  // logged again.
  std::string Evaluate(const std::string& name, const std::string& arguments,
                       const std::string& regex, const std::string& suffix,
                       const TemplateVariables& variables);

  // Appends, for each needle that `text` (lower-cased) equals (exact) or
  // contains, the instance's `property` + "$$" to `list`; strict mode cuts
  // the value at its first blank and appends `suffix`. A needle whose
  // property read fails appends nothing.
  std::string matchPropString2vectorString(const std::string& text,
                                           const std::vector<std::string>& needles, bool exact,
                                           bool strict, std::string list, const std::string& suffix,
                                           const NORXZPK20::ICIMInstance& instance,
                                           const std::string& property);

  // ConvertToRegex (template_regex.h), logged.
  std::string convertToRegex(const std::string& pattern);

 private:
  std::string First(const std::string& arguments);
  std::string Count(const std::string& arguments);
  std::string All(const std::string& arguments);
  std::string FirstMatching(const std::string& arguments, const std::string& pattern);
  std::string MatchingInstances(const std::string& arguments, bool exact, bool strict,
                                const std::string& suffix);
  std::string MatchingAssociated(const std::string& arguments, bool exact, bool strict,
                                 const std::string& suffix);
  bool Detailed() const { return logger.GetLevel() >= 4; }
  std::string Compute(const std::string& name, const std::string& arguments, const std::string& regex,
                      const std::string& suffix, bool exact, bool strict);
  // Logs a level-4 detail, kept for the query being evaluated.
  void detail(std::string text);

  struct Remembered {
    std::string value;
    std::vector<std::string> details;
  };
  // Bounds the memory of queries that differ for every update (an entry is
  // about 250 bytes: a few MB at most), above the number of driver names a
  // large pack asks about through a template, which repeat across updates.
  static constexpr std::size_t kMaxRemembered = 16384;

  IInstanceSource& source;
  NORXZPK20::ILogger& logger;
  std::unordered_map<std::string, Remembered> remembered;
  std::string queryKey;  // the key of the query being evaluated
  std::vector<std::string>* recording = nullptr;
};
