// up_result.xml: the machine-readable progress of the update step, complete
// at every moment (written to a temporary name and renamed).

#include "comparison/association.h"
#include "deployment/update_controller.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "platform/text/xml_escape.h"
#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

std::string UpdateController::packageXmlFragment(size_t i) const {
  const Association& update = *selected[i];
  return "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>" + NORXZPK20::EscapeXmlText(update.getProperty("PkgName")) + "</UPDATEID>\n\t\t\t<NAME>" +
         NORXZPK20::EscapeXmlText(update.getProperty("Name")) + "</NAME>\n\t\t\t<NEWVERSION>" +
         NORXZPK20::EscapeXmlText(update.getProperty("QLPKVersion")) + "</NEWVERSION>\n\t\t\t<REBOOT>" +
         NORXZPK20::EscapeXmlText(update.getProperty("Reboot")) + "</REBOOT>\n\t\t\t<STATUS>" + NORXZPK20::EscapeXmlText(statuses[i].statusText) +
         "</STATUS>\n\t\t\t<RCODE>" + NORXZPK20::EscapeXmlText(statuses[i].returnCodeText) + "</RCODE>\n\t\t</PACKAGE>";
}

void UpdateController::formatUpdateResult(int i, const PayloadResult& result, bool running) {
  if (i < 0) {
    writeUpdateXml(0);
    return;
  }
  UpdateStatus& status = statuses[i];
  if (running) {
    status.statusText = "Running";
  } else {
    status.statusText =
        result.interrupted ? "Interrupted" : statusTextFor(result.returnCode, selected[i]->getProperty("Name"));
    status.returnCodeText = std::to_string(result.returnCode);
  }
  packageXml[i] = packageXmlFragment(i);
  writeUpdateXml(i + 1);
}

void UpdateController::writeUpdateXml(int current) {
  const std::string path = config->getLogDir() + "up_result.xml";
  std::string xml = "<UPDATE>\n\t<CONTENT>\n\t\t<MT>" + NORXZPK20::EscapeXmlText(config->getMachineType()) + "</MT>\n\t\t<OS>" +
                    NORXZPK20::EscapeXmlText(config->getOSName()) + "</OS>\n\t\t<ARCH>" + NORXZPK20::EscapeXmlText(config->getArchName()) +
                    "</ARCH>\n\t\t<TOTAL>" + std::to_string(selected.size()) + "</TOTAL>\n\t\t<CURRENT>" +
                    std::to_string(current) + "</CURRENT>";
  size_t size = xml.size() + 32;
  for (const std::string& fragment : packageXml) size += fragment.size();
  xml.reserve(size);
  for (const std::string& fragment : packageXml) xml += fragment;
  xml += "\n\t</CONTENT>\n</UPDATE>";
  try {
    // Rewritten at every state change: whole for every reader, not synced each time.
    TOSSpecific::WriteFileAtomic(path, xml, 0644, false);
  } catch (const TZPKException& e) {
    config->log(0, "Cannot open " + path + ". And the error message is " + e.what());
    if (!resultFileFailed) {
      // Said once; the step then ends with the code for a file that cannot be written.
      postUIMessage(ControllerId::kUpdate, UIMessage::kPrint, "\nCannot write the result file " + path + ": " +
                                                                  e.what() + "\n");
    }
    resultFileFailed = true;
  }
}
