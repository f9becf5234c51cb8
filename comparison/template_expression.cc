/*
 * Evaluates template expressions against one update instance. TryEvaluate first replaces %NAME%
 * variables; if parentheses remain, EvaluateLevel splits off a function name, an optional quoted
 * pattern, the argument text and a suffix. It evaluates nested arguments first, up to kMaxNesting
 * levels, and dispatches by letters in the name to update properties, queries, a choice list or a
 * regex. A missing update property makes TryEvaluate return no value, which Evaluate turns into a
 * kNotFound exception.
 */
#include "comparison/template_expression.h"

#include "comparison/template_regex.h"
#include "comparison/template_text.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

namespace {

bool Has(const std::string& text, char letter) { return text.find(letter) != std::string::npos; }
bool Has(const std::string& text, const char* letters) {
  return text.find(letters) != std::string::npos;
}

// Replaces every %NAME% token by its variable's value in one pass; a lone
// "%" takes the rest of the text as its token. `dfnText` is set when a
// %DFN% value that does not begin with "(" was inserted.
std::string Substitute(const std::string& expression, const TemplateVariables& variables,
                       bool& dfnText) {
  // Example: "a%X%b" copies "a", replaces "%X%" and resumes after the closing percent to copy "b".
  // In "a%X" there is no closing percent, so "%X" is the token and nothing follows it.
  std::string::size_type pos = expression.find('%');
  if (pos == std::string::npos) return expression;
  std::string out;
  out.reserve(expression.size() + 32);
  out.append(expression, 0, pos);
  while (pos < expression.size()) {
    std::string::size_type open = expression.find('%', pos);
    if (open == std::string::npos) break;
    out.append(expression, pos, open - pos);
    std::string::size_type close = expression.find('%', open + 1);
    std::string token = close == std::string::npos ? expression.substr(open)
                                                   : expression.substr(open, close - open + 1);
    const std::string& value = VariableValue(variables, token);
    if (token == "%DFN%" && (value.empty() || value[0] != '(')) dfnText = true;
    out += value;
    pos = close == std::string::npos ? expression.size() : close + 1;
  }
  if (pos < expression.size()) out.append(expression, pos, std::string::npos);
  return out;
}

}  // namespace

// Arguments are '|'-separated pieces of the form "condition,value". A condition without '=' always
// holds; one with '=' holds when both sides are equal text. The value of the first holding piece
// is returned right-trimmed, so "1=2,one|2=2,two" gives "two"; when no piece holds, the result is
// an empty string.
std::string ChooseValue(const std::string& arguments) {
  std::string::size_type start = 0;
  while (true) {
    std::string::size_type bar = arguments.find('|', start);
    std::string piece = arguments.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    std::string::size_type comma = piece.find(',');
    std::string condition = TextBefore(piece, comma);
    std::string value = comma == std::string::npos ? piece : piece.substr(comma + 1);
    std::string::size_type equals = condition.find('=');
    if (equals == std::string::npos || condition.substr(0, equals) == condition.substr(equals + 1)) {
      return TrimRightBlanks(value);
    }
    if (bar == std::string::npos) return std::string();
    start = bar + 1;
  }
}

std::string TemplateExpressionEvaluator::Evaluate(const std::string& expression,
                                                  const std::shared_ptr<ICIMInstance>& instance,
                                                  const TemplateVariables& variables) {
  std::optional<std::string> value = TryEvaluate(expression, instance, variables);
  if (!value) throw TZPKException(TZPKStatusCode::kNotFound, "the update lacks a property of " + expression);
  return *value;
}

std::optional<std::string> TemplateExpressionEvaluator::TryEvaluate(const std::string& expression,
                                                                    const std::shared_ptr<ICIMInstance>& instance,
                                                                    const TemplateVariables& variables) {
  // Parentheses are checked before substitution, so those brought in only by a variable can be
  // told apart.
  bool hadParenthesis = Has(expression, '(');
  bool dfnText = false;
  std::string text = Substitute(expression, variables, dfnText);
  if (!Has(text, '(')) return text;
  // A driver-file name with parentheses, substituted into a plain value, stays text.
  if (!hadParenthesis && dfnText) return text;
  if (dfnText) {
    // A driver-file name is not an expression: its parentheses do not nest.
    return EvaluateLevel(std::move(text), instance, variables, -1);
  }
  return EvaluateLevel(std::move(text), instance, variables, 0);
}

// `depth` -1: evaluate this level only, never the arguments.
std::optional<std::string> TemplateExpressionEvaluator::EvaluateLevel(
    std::string expression, const std::shared_ptr<ICIMInstance>& instance, const TemplateVariables& variables,
    int depth) {
  // Beyond kMaxNesting the level evaluates to an empty string rather than failing.
  if (depth > kMaxNesting) return std::string();
  if (!Has(expression, '(')) return expression;  // a nested plain text
  // The name is everything before the first parenthesis, and its letters choose the handler below.
  std::string name = expression.substr(0, expression.find('('));

  std::string regex;
  // Names with 'r' carry a quoted pattern. It is cut out before the parentheses are searched, so
  // brackets inside the pattern are not taken for the argument list. An unclosed quote takes the
  // rest of the expression as the pattern.
  if (Has(name, 'r')) {
    std::string::size_type q1 = expression.find('\'');
    if (q1 != std::string::npos) {
      std::string::size_type q2 = expression.find('\'', q1 + 1);
      if (q2 == std::string::npos) {
        regex = expression.substr(q1 + 1);
        expression.erase(q1);
      } else {
        regex = expression.substr(q1 + 1, q2 - q1 - 1);
        // The closing quote stays where the pattern stood.
        expression.erase(q1, q2 - q1);
      }
    }
  }

  // Arguments run from the first '(' to the last ')'. Any text after that ')' is the suffix, which
  // only queries receive.
  std::string::size_type open = expression.find('(');
  std::string::size_type close = expression.rfind(')');
  std::string suffix = close == std::string::npos ? std::string() : expression.substr(close + 1);
  // The arguments are cut out of the expression in place: it is not needed after.
  std::string arguments;
  if (open != std::string::npos) {
    if (close != std::string::npos && close >= open) expression.erase(close);
    expression.erase(0, open + 1);
    arguments = std::move(expression);
  }

  // Nested arguments are evaluated as one expression a level deeper. If a property is missing
  // there, the whole expression fails.
  if (depth >= 0 && Has(arguments, '(')) {
    std::optional<std::string> nested = EvaluateLevel(arguments, instance, variables, depth + 1);
    if (!nested) return std::nullopt;
    arguments = std::move(*nested);
  }

  // Letters are tested in this order, so a name holding both 'U' and 'r' reads an update property
  // with the pattern instead of calling RegexFunction.
  if (Has(name, 'U')) return UpdateProperty(name, arguments, regex, instance);
  if (Has(name, 'I')) return queries.Evaluate(name, arguments, regex, suffix, variables);
  if (Has(name, '?')) return ChooseValue(arguments);
  if (Has(name, 'r')) return RegexFunction(name, arguments, regex);
  return TrimRightBlanks(arguments);
}

std::optional<std::string> TemplateExpressionEvaluator::UpdateProperty(
    const std::string& name, const std::string& arguments, const std::string& regex,
    const std::shared_ptr<ICIMInstance>& instance) {
  if (!instance) throw TZPKException(TZPKStatusCode::kNotFound, "no update instance");
  std::string property;
  std::string result;
  std::string::size_type comma = arguments.find(',');
  // "er" names match the text before the first comma against the pattern. Without a match, the
  // value is the text after the last comma. With a match, it is the whole argument text when there
  // is no comma, and otherwise the text between the second and last commas.
  if (Has(name, "er")) {
    std::string text = TextBefore(arguments, comma);
    std::string::size_type last = arguments.rfind(',');
    if (ExtractRegexMatch(text, regex).empty()) {
      result = TextFrom(arguments, last == std::string::npos ? 0 : last + 1);
    } else if (comma == std::string::npos) {
      result = arguments;
    } else {
      std::string::size_type second = arguments.find(',', comma + 1);
      result = second == std::string::npos ? std::string() : TextBetween(arguments, second + 1, last);
    }
  } else if (Has(name, 'r')) {
    property = TextBefore(arguments, comma);
    std::optional<std::string> text = ReadPropertyText(*instance, property);
    if (!text) return std::nullopt;
    result = ExtractRegexMatch(*text, regex);
  } else {
    // Without 'r', the whole argument text names the property; a property the instance lacks
    // yields no value.
    property = arguments;
    std::optional<std::string> text = ReadPropertyText(*instance, property);
    if (!text) return std::nullopt;
    result = std::move(*text);
  }
  // 't' maps a numeric result to the entry at that position of the property's Values qualifier; a
  // null entry becomes an empty string.
  if (Has(name, 't')) {
    auto values = instance->GetClassDecl()->GetPropertyDecl(property)->GetQualifier("Values")->GetValue();
    const auto& items = values.GetArray();
    // No stop at the first hit: a replaced value that is itself a later
    // position is replaced again.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (std::to_string(i) == result) result = items[i].IsNull() ? std::string() : items[i].ToString(10);
    }
  }
  return TrimRightBlanks(result);
}

std::string TemplateExpressionEvaluator::RegexFunction(const std::string& name,
                                                       const std::string& arguments,
                                                       const std::string& regex) {
  std::string text = TextBefore(arguments, arguments.find(','));
  std::string value = ExtractRegexMatch(text, regex);
  // The message is built only when level 4 or higher is enabled.
  if (logger.GetLevel() >= 4) {
    logger.Log(4, "AssociationFactory::evaluateTemplateExpression() : regexpression input " + text + ", " +
                      regex + " return value " + value + " .\n");
  }
  // 'q' wraps the match in single quotes, so a match abc becomes 'abc'.
  if (Has(name, 'q')) value = "'" + value + "'";
  return TrimRightBlanks(value);
}
