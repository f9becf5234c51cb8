#include "framework/common_result.h"

#include "framework/controller_ids.h"
#include "platform/text/xml_escape.h"

std::string formatCommonResult(bool error, const std::string& message, const std::string& logFile) {
  std::string xml = "<COMMONRESULT>";
  if (error) xml += "\n\t<ERROR>Yes</ERROR>";
  xml += "\n\t<MESSAGE>" + NORXZPK20::EscapeXmlText(message) + "</MESSAGE>";
  xml += "\n\t<LOGFILE>" + NORXZPK20::EscapeXmlText(logFile) + "</LOGFILE>";
  xml += "\n</COMMONRESULT>";
  return xml;
}

std::string defaultFinishedMessage(int target) {
  if (target == ControllerId::kUpdate) return "Successfully applied all updates";
  if (target == ControllerId::kComparison) return "Successfully compared all updates";
  return "done";
}
