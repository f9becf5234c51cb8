/*
 * Turns the acquisition library's colon-separated progress events into console lines and, in the
 * XML callback, into package status, sizes and two result files. onProgress splits the event text
 * into fields and keeps the current item (download run) or package (report run), so a change of
 * name closes or announces the previous one. The virtual hooks let the XML subclass update the
 * newest delivered ContentNode; until sendMessage delivers one, node() is null and the hooks do
 * nothing. Transfer sizes are summed in process-wide variables shared by every callback object.
 */
#include "deployment/acquire_callbacks.h"

#include <algorithm>
#include <cstdlib>

#include "deployment/acquisition_controller.h"
#include "framework/configuration_model.h"
#include "platform/tables/acquire_event.h"
#include "platform/text/text.h"
#include "platform/text/xml_escape.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;
using ZLTAcquistion::ContentNode;

namespace {

// Posted instead of doneText when a catalogue reports no updates; kAlreadyText closes an item with
// no missing file.
const std::string kNoneText = " No Updates Available. Done\r\n";
const std::string kAlreadyText = " Already downloaded.\r\n";
// Unforced rewrites of ac_result.xml closer together than this are skipped.
constexpr auto kXmlWriteInterval = std::chrono::milliseconds(250);

// Shared by every XML callback of the process: the size accounting of the
// files of one update (the transfer events).
std::string lastUpdate;
std::string lastFile;
// sizeBase is the size of the update's files before the current file; sizeSum also includes the
// current file.
long sizeBase = 0;
long sizeSum = 0;

// Splits at every colon and keeps empty fields: "A:a.bin:6:12" gives four fields and "" gives one
// empty field, so callers check the count before indexing.
std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

// A decimal number of an event field; 0 when it is none.
long decimal(const std::string& text) {
  // "12" gives 12. "12KB" gives 0 because the parse stops at K. An empty field or one longer than
  // 18 characters also gives 0.
  if (text.empty() || text.size() > 18) return 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0' ? value : 0;
}

std::string windowsRule(const std::string& platform) {
  // Any platform containing "Windows" becomes just that word ("Windows 2003 x64" gives "Windows");
  // other platforms pass unchanged.
  return platform.find("Windows") != std::string::npos ? "Windows" : platform;
}

std::string systemErrorText(const TZPKException& e) {
  std::string reason = e.GetDetail();
  // Keeps the text after the last ": ", or the whole detail when there is none.
  std::size_t cut = reason.rfind(": ");
  return cut == std::string::npos ? reason : reason.substr(cut + 2);
}

}  // namespace

// Returning to column 0 and writing 79 blanks wipes any progress text on the line, such as the KB
// counter, before "Done".
std::string AcquireProgressCallback::doneText() { return "\r" + std::string(79, ' ') + "\rDone\r\n"; }
std::string AcquireProgressCallback::clearText() { return "\r" + std::string(79, ' ') + "\r"; }

void AcquireProgressCallback::postText(const std::string& text) { controller->postText(text); }

// Clears only the run state; the controller pointer stays.
void AcquireProgressCallback::reset() {
  itemAlreadyHere = false;
  packageLocal = false;
  total = 0;
  count = 0;
  errorStatus = 0;
  currentItem.clear();
  currentPackage.clear();
}

void AcquireProgressCallback::onProgress(int event, std::string text, int status) {
  // Fields are positional. For file events f[0] is the item and f[1] the file; for platform events
  // f[0] is the machine type and f[1] the OS.
  std::vector<std::string> f = splitFields(text);
  switch (event) {
    case AcquireEvent::kFileCompare:
    case AcquireEvent::kFileDownloaded:
    case AcquireEvent::kFilePresent:
    case AcquireEvent::kFileMissing:
      // Only the first event with a new item name switches items, and only a compare event closes
      // the previous item, counts and announces the new one. The item counts as already here
      // unless its first event, or a later one for it, reports a missing file.
      if (f.size() < 2) break;
      if (f[0] != currentItem) {
        if (event == AcquireEvent::kFileCompare) {
          closeItem();
          ++count;
          // With total 12, the first item gets "(1 of 12) "; with no catalogue count (total 0)
          // there is no prefix.
          std::string prefix = total > 0 ? "(" + std::to_string(count) + " of " + std::to_string(total) + ") " : "";
          postText("\r" + prefix + "Acquiring " + f[0] + "\n...");
          onItemStarted();
        }
        currentItem = f[0];
        itemAlreadyHere = event != AcquireEvent::kFileMissing;
      } else if (event == AcquireEvent::kFileMissing) {
        itemAlreadyHere = false;
      }
      break;
    case AcquireEvent::kPlatformStart:
      // A new platform restarts the count and drops the item without closing it.
      count = 0;
      itemAlreadyHere = false;
      currentItem.clear();
      if (f.size() >= 2) {
        std::string platform = windowsRule(f[1]);
        onPlatform(f[0], platform);
        postText("\r\nAcquiring list of updates for Machine-Type=" + f[0] + " OS=\"" + platform + "\"...\n");
      }
      break;
    case AcquireEvent::kCatalogueRead:
      if (f.size() >= 3) {
        // The third field is the update count; 0 or a non-number posts kNoneText.
        total = static_cast<int>(decimal(f[2]));
        postText(total != 0 ? doneText() : kNoneText);
      }
      break;
    case AcquireEvent::kError:
      postText("\r\nThere is an error: " + text + "\r\n");
      // The no-applicable-update status is shown but leaves the error status and the error hook
      // alone. Any other status replaces the earlier one, so the last error wins.
      if (status != ZLTAcquistion::kAcquireNoApplicableUpdate) {
        errorStatus = status;
        onError(text);
      }
      break;
    case AcquireEvent::kReportPlatformStart:
      packageLocal = false;
      currentPackage.clear();
      if (f.size() >= 2) {
        std::string platform = windowsRule(f[1]);
        onPlatform(f[0], platform);
        postText("\r\nReporting acquisition status of updates for Machine-Type=" + f[0] + " OS=\"" + platform +
                 "\"\n");
      }
      break;
    case AcquireEvent::kReportCatalogueRead:
      // Here the count is compared as text: only exactly "0" posts kNoneText, and anything else,
      // including a short event, posts doneText.
      postText(f.size() >= 3 && f[2] == "0" ? kNoneText : doneText());
      break;
    case AcquireEvent::kReportFilePresent:
    case AcquireEvent::kReportFileMissing:
      if (f.size() < 2) break;
      // A new package name announces the previous one with its locality; the last package waits
      // for the report end.
      if (f[0] != currentPackage) {
        if (!currentPackage.empty()) announcePackage();
        currentPackage = f[0];
        packageLocal = event == AcquireEvent::kReportFilePresent;
      } else if (event == AcquireEvent::kReportFileMissing) {
        packageLocal = false;
      }
      break;
    case AcquireEvent::kDownloadEnd:
      // Closes the last item, since no later compare event will close it.
      if (!currentItem.empty()) closeItem();
      onRunEnd();
      break;
    case AcquireEvent::kReportEnd:
      if (!currentPackage.empty()) announceLastPackage();
      onRunEnd();
      break;
    case AcquireEvent::kNotice:
      postText("\r\n" + text);
      break;
    case AcquireEvent::kHostedElsewhere:
      onHosted(text);
      break;
    case AcquireEvent::kTransferStart:
      if (f.size() >= 3) onFileStart(f);
      break;
    case AcquireEvent::kTransferProgress:
      if (f.size() >= 3) onFileProgress(f);
      // Posting needs four fields (file, KB so far, total KB); with three fields the size hook
      // still runs.
      if (f.size() >= 4) postText(clearText() + f[1] + " " + f[2] + " KB of " + f[3] + " KB");
      break;
    case AcquireEvent::kTransferEnd:
      onFileEnd();
      break;
    // Unknown events are ignored.
    default:
      break;
  }
}

void AcquireProgressCallback::closeItem() {
  // Posts "Done" only when an item was started and had a missing file; an item with no missing
  // file gets kAlreadyText.
  if (itemAlreadyHere) {
    postText(kAlreadyText);
    onItemClosed(true);
  } else if (!currentItem.empty()) {
    postText(doneText());
    onItemClosed(false);
  }
}

void AcquireProgressCallback::announcePackage() {
  onPackageAnnounced(packageLocal);
  postText(currentPackage + (packageLocal ? " - Locally available" : " - Remotely available") + "\r\n");
}

void AcquireProgressCallback::announceLastPackage() {
  // In check-update mode, the last package is compared with the program's own update id instead of
  // being announced.
  if (!controller->isCheckUpdate()) {
    announcePackage();
    return;
  }
  postText(checkUpdateText(currentPackage));
}

void AcquireProgressCallback::onHosted(const std::string& entry) { controller->addHostedEntry(entry); }

std::string AcquireProgressCallback::checkUpdateText(const std::string& package) const {
  const std::string& own = controller->getOwnUpdateId();
  if (package == own) return "\nYour software is already the latest version and there is no new version available\r\n";
  return "\nYour current update id is " + own + ", and there are new version " + package + " available\r\n";
}

// ---- XML callback -----------------------------------------------------------

ContentNode* QLXiteAcquireCallback4XML::node() {
  // Null before the first sendMessage (index -1), so each node hook is a no-op until a node
  // arrives.
  if (nodeIndex < 0 || static_cast<std::size_t>(nodeIndex) >= nodes.size()) return nullptr;
  return &nodes[static_cast<std::size_t>(nodeIndex)];
}

void QLXiteAcquireCallback4XML::sendMessage(ContentNode delivered, bool last) {
  // The newest node becomes the one the events update, and earlier nodes count as finished; a last
  // delivery writes ac_result.xml at once.
  nodes.push_back(std::move(delivered));
  ++nodeIndex;
  if (last) writeAcquisitionXml(true);
}

void QLXiteAcquireCallback4XML::reset() {
  AcquireProgressCallback::reset();
  machineType.clear();
  os = "NONE";
}

void QLXiteAcquireCallback4XML::onPlatform(const std::string& mt, const std::string& platform) {
  machineType = mt;
  os = platform;
}

void QLXiteAcquireCallback4XML::onItemStarted() {
  if (ContentNode* n = node()) {
    // Each started item advances the node's current package; the XML shows current + 1, so two
    // started items read CURRENT 2.
    ++n->current;
    n->setStatus("Acquiring");
    writeAcquisitionXml(false);
  }
}

void QLXiteAcquireCallback4XML::onItemClosed(bool alreadyHere) {
  if (ContentNode* n = node()) {
    // Called without a size; the tests expect a finished or already-present package to then show
    // its full SIZE as ACQUIREDSIZE.
    n->setAcquiredSize();
    n->setStatus(alreadyHere ? "Already Downloaded" : "Done");
  }
}

void QLXiteAcquireCallback4XML::onPackageAnnounced(bool local) {
  if (ContentNode* n = node()) {
    ++n->current;
    n->setStatus(local ? "Locally available" : "Remotely available");
  }
}

// Errors only append to common_result.properties; ac_result.xml is not rewritten here.
void QLXiteAcquireCallback4XML::onError(const std::string& text) { writeCommonResult(text); }

void QLXiteAcquireCallback4XML::onRunEnd() { writeAcquisitionXml(true); }

void QLXiteAcquireCallback4XML::onFileStart(const std::vector<std::string>& f) {
  // A new update name restarts the totals. A new file name turns the running sum into its base and
  // adds its size from the third field. Example: U:a:10 then U:b:20 gives base 10 and sum 30.
  if (f[0] != lastUpdate) {
    sizeBase = sizeSum = 0;
    lastUpdate = f[0];
  }
  if (f[1] != lastFile) {
    sizeBase = sizeSum;
    lastFile = f[1];
    sizeSum += decimal(f[2]);
  }
}

void QLXiteAcquireCallback4XML::onFileProgress(const std::vector<std::string>& f) {
  if (ContentNode* n = node()) {
    // Here the third field is the amount of this file transferred so far, added to the earlier
    // files: 5 of b after a's 10 shows 15.
    n->setAcquiredSize(decimal(f[2]) + sizeBase);
    writeAcquisitionXml(false);
  }
}

void QLXiteAcquireCallback4XML::onFileEnd() {
  if (ContentNode* n = node()) {
    // At a file's end, the acquired size becomes the sum through that file, even if progress
    // events were skipped.
    n->setAcquiredSize(sizeSum);
    writeAcquisitionXml(false);
  }
}

std::string QLXiteAcquireCallback4XML::checkUpdateText(const std::string& package) const {
  const std::string& own = controller->getOwnUpdateId();
  if (package == own) return "\nYour software is already the latest verion and there is no new version available\r\n";
  return "\nYour current update id is " + own + ", and there are new verion " + package + " available\r\n";
}

std::string QLXiteAcquireCallback4XML::buildContentXml(const ContentNode& n) {
  // "Windows 2000" is written as "Windows". Every text field is XML-escaped, and numbers are
  // written in decimal.
  std::string os = n.getOS() == "Windows 2000" ? "Windows" : n.getOS();
  std::string xml = "\n\t<CONTENT>";
  xml += "\n\t\t<MT>" + NORXZPK20::EscapeXmlText(n.getMT()) + "</MT>";
  xml += "\n\t\t<OS>" + NORXZPK20::EscapeXmlText(os) + "</OS>";
  xml += "\n\t\t<TOTAL>" + std::to_string(n.total) + "</TOTAL>";
  xml += "\n\t\t<CURRENT>" + std::to_string(n.current + 1) + "</CURRENT>";
  for (const ZLTAcquistion::_PACKAGEDATA& p : n.getPkgs()) {
    xml += "\n\t\t<PACKAGE>";
    xml += "\n\t\t\t<UPDATEID>" + NORXZPK20::EscapeXmlText(p.updateId) + "</UPDATEID>";
    xml += "\n\t\t\t<COMPONENT>" + NORXZPK20::EscapeXmlText(p.component) + "</COMPONENT>";
    xml += "\n\t\t\t<SIZE>" + std::to_string(p.size) + "</SIZE>";
    xml += "\n\t\t\t<ACQUIREDSIZE>" + std::to_string(p.acquiredSize) + "</ACQUIREDSIZE>";
    xml += "\n\t\t\t<STATUS>" + NORXZPK20::EscapeXmlText(p.status) + "</STATUS>";
    xml += "\n\t\t</PACKAGE>";
  }
  xml += "\n\t</CONTENT>";
  return xml;
}

void QLXiteAcquireCallback4XML::writeAcquisitionXml(bool force) {
  auto now = std::chrono::steady_clock::now();
  // Progress events call this unforced, so a burst of them writes at most once per interval.
  if (!force && now - lastWrite < kXmlWriteInterval) {
    return;  // the next forced write (node end, run end) brings the file up to date
  }
  lastWrite = now;
  // Only the node in progress (the last delivered) can still change.
  std::size_t finished = nodes.empty() ? 0 : nodes.size() - 1;
  while (finishedXml.size() < finished) finishedXml.push_back(buildContentXml(nodes[finishedXml.size()]));
  // Each write rebuilds the whole document: the cached XML of the finished nodes, then the newest
  // node built fresh, because it can still change.
  std::string text = "<ACQUISITION>";
  for (const std::string& xml : finishedXml) text += xml;
  if (!nodes.empty()) text += buildContentXml(nodes.back());
  text += "\n</ACQUISITION>";
  configurationModel* config = controller->getConfiguration();
  std::string path = config->getLogDir() + "ac_result.xml";
  // A failed write is logged and not rethrown, so a progress event does not fail on it.
  try {
    TOSSpecific::WriteFileAtomic(path, text);
  } catch (const TZPKException& e) {
    config->log(0, "Cannot open " + path + ". And the error message is " + systemErrorText(e));
  }
}

void QLXiteAcquireCallback4XML::writeCommonResult(const std::string& text) {
  // Lower-cases the stored machine type and OS in place. The OS also loses its blanks and
  // collapses to windows, vurdos or vmware when it contains one of them. Example: "Windows 2003
  // x64" gives "windows", and "SLES 10" gives "sles10".
  machineType = NORXZPK20::ToLowerAscii(machineType);
  std::string name = NORXZPK20::ToLowerAscii(os);
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  if (name.find("windows") != std::string::npos) {
    name = "windows";
  } else if (name.find("vurdos") != std::string::npos) {
    name = "vurdos";
  } else if (name.find("vmware") != std::string::npos) {
    name = "vmware";
  }
  os = name;
  std::string value = text;
  // Line breaks become blanks so each error stays on one key=value line: "a:\r\nsecond" gives "a:
  // second".
  std::replace(value.begin(), value.end(), '\r', ' ');
  std::replace(value.begin(), value.end(), '\n', ' ');
  configurationModel* config = controller->getConfiguration();
  std::string path = config->getLogDir() + "common_result.properties";
  try {
    // The key is the machine type and OS run together, as in "7979windows=...".
    TOSSpecific::AppendLine(path, machineType + os + "=" + value);
    config->log(2, "Successfully write " + path);
  } catch (const TZPKException& e) {
    config->log(0, "Cannot open " + path + ". And the error message is " + systemErrorText(e));
  }
}
