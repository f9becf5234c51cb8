#include "framework/common_result.h"

#include "framework/controller_ids.h"

std::string escapeXmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string formatCommonResult(bool error, const std::string& message, const std::string& logFile) {
  std::string xml = "<COMMONRESULT>";
  if (error) xml += "\n\t<ERROR>Yes</ERROR>";
  xml += "\n\t<MESSAGE>" + escapeXmlText(message) + "</MESSAGE>";
  xml += "\n\t<LOGFILE>" + escapeXmlText(logFile) + "</LOGFILE>";
  xml += "\n</COMMONRESULT>";
  return xml;
}

std::string defaultFinishedMessage(int target) {
  if (target == ControllerId::kUpdate) return "Successfully applied all updates";
  if (target == ControllerId::kComparison) return "Successfully compared all updates";
  return "done";
}
