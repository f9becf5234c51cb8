// up_result.xml: the machine-readable progress of the update step, kept by
// an UpdateResultWriter (complete at every moment, rewritten at most four
// times a second and at the end of the step).

#include "comparison/association.h"
#include "deployment/update_controller.h"
#include "deployment/update_result_writer.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "platform/text/xml_escape.h"

// Builds one PACKAGE element from the properties of selected[i] and from statuses[i], escaping
// every value, so i must index both. startUpdateXml uses it to build the first fragments, and
// formatUpdateResult uses it to replace one fragment after a change.
std::string UpdateController::packageXmlFragment(size_t i) const {
  const Association& update = *selected[i];
  return "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>" + NORXZPK20::EscapeXmlText(update.getProperty("PkgName")) + "</UPDATEID>\n\t\t\t<NAME>" +
         NORXZPK20::EscapeXmlText(update.getProperty("Name")) + "</NAME>\n\t\t\t<NEWVERSION>" +
         NORXZPK20::EscapeXmlText(update.getProperty("QLPKVersion")) + "</NEWVERSION>\n\t\t\t<REBOOT>" +
         NORXZPK20::EscapeXmlText(update.getProperty("Reboot")) + "</REBOOT>\n\t\t\t<STATUS>" + NORXZPK20::EscapeXmlText(statuses[i].statusText) +
         "</STATUS>\n\t\t\t<RCODE>" + NORXZPK20::EscapeXmlText(statuses[i].returnCodeText) + "</RCODE>\n\t\t</PACKAGE>";
}

// Creates the writer on its first call. A negative index only resets CURRENT to 0. Any other index
// updates that package's status and hands its new fragment to the writer. Each path then checks
// whether the writer has failed.
void UpdateController::formatUpdateResult(int i, const PayloadResult& result, bool running) {
  if (!resultWriter) startUpdateXml();
  if (i < 0) {
    resultWriter->setCurrent(0);
    noteResultFileFailure();
    return;
  }
  UpdateStatus& status = statuses[i];
  // A running package keeps its earlier RCODE text; only STATUS changes until the result arrives.
  if (running) {
    status.statusText = "Running";
  } else {
    // An interruption takes priority over the return code for STATUS, but RCODE still shows the
    // number.
    status.statusText =
        result.interrupted ? "Interrupted" : statusTextFor(result.returnCode, selected[i]->getProperty("Name"));
    status.returnCodeText = std::to_string(result.returnCode);
  }
  // CURRENT counts from one: the package at index 2 is reported as 3.
  resultWriter->setPackage(static_cast<size_t>(i), packageXmlFragment(i), i + 1);
  noteResultFileFailure();
}

// Builds the text up to and including "<CURRENT>"; the writer adds the count, "</CURRENT>", the
// package fragments and the closing tags. The fragments reflect the statuses as they are at the
// moment this is called.
void UpdateController::startUpdateXml() {
  std::vector<std::string> packages;
  packages.reserve(selected.size());
  for (size_t i = 0; i < selected.size(); ++i) packages.push_back(packageXmlFragment(i));
  std::string head = "<UPDATE>\n\t<CONTENT>\n\t\t<MT>" + NORXZPK20::EscapeXmlText(config->getMachineType()) +
                     "</MT>\n\t\t<OS>" + NORXZPK20::EscapeXmlText(config->getOSName()) + "</OS>\n\t\t<ARCH>" +
                     NORXZPK20::EscapeXmlText(config->getArchName()) + "</ARCH>\n\t\t<TOTAL>" +
                     std::to_string(selected.size()) + "</TOTAL>\n\t\t<CURRENT>";
  // The failure log captures the configuration model rather than the controller, because
  // writeTaken may call it from the writer's own thread.
  configurationModel* model = config;
  resultWriter = std::make_unique<UpdateResultWriter>(config->getLogDir() + "up_result.xml", std::move(head),
                                                      std::move(packages),
                                                      [model](const std::string& message) { model->log(0, message); });
}

// With no writer, no XML was ever started, so there is nothing left unwritten and the call reports
// success. Otherwise the answer says whether the final state reached the disk.
bool UpdateController::finishUpdateXml() {
  if (!resultWriter) return true;
  const bool written = resultWriter->finish();
  noteResultFileFailure();
  return written;
}

// resultFileFailed makes sure the message is posted only once, however many times this is called
// after the writer's first failure.
void UpdateController::noteResultFileFailure() {
  if (resultFileFailed || !resultWriter) return;
  const std::string failure = resultWriter->firstFailure();
  if (failure.empty()) return;
  // Said once; the step then ends with the code for a file that cannot be written.
  postUIMessage(ControllerId::kUpdate, UIMessage::kPrint,
                "\nCannot write the result file " + config->getLogDir() + "up_result.xml: " + failure + "\n");
  resultFileFailed = true;
}
