#include "gkptool/acquisition_controller.h"

#include <algorithm>
#include <cctype>

#include "platform/property_files/property_files.h"
#include "platform/tables/acquire_event.h"
#include "platform/tables/return_code.h"
#include "platform/tables/return_codes.h"
#include "gkptool/gkp_text.h"
#include "gkptool/gkp_tool.h"
#include "gkptool/gkptool_log.h"
#include "platform/text/text.h"

namespace gkptool {
namespace {

const char kFixIdMarker[] = "orx_utl_gkp_";

std::vector<std::string> splitAtColons(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

}  // namespace

void QLXiteAcquireCallback::onProgress(int event, const std::string& text, int value) {
  std::vector<std::string> fields = splitAtColons(text);
  if (event == AcquireEvent::kError) {
    // The run ends pointing to the log: the reason has to be in it.
    controller_.log().logMessage("QLXiteAcquireCallback::onProgress() : error " + std::to_string(value) + ": " +
                                 text + "\n");
    // 0 (a proxy configuration failure) does not hide an error reported before it.
    if (value != 3 && value != 0) errorStatus_ = value;
    return;
  }
  const bool reported = event == AcquireEvent::kReportFilePresent || event == AcquireEvent::kReportFileMissing;
  if (reported && fields.size() >= 2 && fields[0].find(kFixIdMarker) != std::string::npos)
    collectFixId(fields[0], fields[1]);
}

// Each file of a package arrives as its own event, so a package's files
// arrive in a row. A later package for the same platform (the id from
// position 17 on) with a higher version (positions 12 to 15) replaces the
// package before it, one with a lower version is dropped; the same package
// arriving again replaces its earlier arrival. Packages are grouped by id
// and file name, so any number of files per package is kept once each.
void QLXiteAcquireCallback::collectFixId(const std::string& id, const std::string& file) {
  std::vector<std::string>& list = controller_.fixIds();
  if (list.empty()) {
    list.push_back(id);
    lastFiles_ = {file};
    return;
  }
  const std::string last = list.back();
  if (last == id) {
    if (std::find(lastFiles_.begin(), lastFiles_.end(), file) == lastFiles_.end()) {
      list.push_back(id);  // the next file of the same arrival
      lastFiles_.push_back(file);
      return;
    }
  } else if (safeSubstr(last, 17) != safeSubstr(id, 17)) {
    list.push_back(id);  // another platform
    lastFiles_ = {file};
    return;
  } else if (!(safeSubstr(last, 12, 4) < safeSubstr(id, 12))) {
    return;  // a lower version of the platform's package
  }
  // The same package again, or a higher version: it replaces the last group.
  while (!list.empty() && list.back() == last) list.pop_back();
  list.push_back(id);
  lastFiles_ = {file};
}

AcquisitionController::AcquisitionController(GKPTool& tool)
    : callback_(*this), tool_(tool), log_(tool.getLog()) {
  proxy_.enabled = false;
  proxy_.port = 80;
}

int AcquisitionController::runCollectPass() {
  collectPass_ = true;
  return run();
}

int AcquisitionController::runDownloadPass(bool metadataOnly) {
  metadataOnly_ = metadataOnly;
  collectPass_ = false;
  return run();
}

int AcquisitionController::run() {
  const std::string workDir = tool_.getLogDirectory();
  prepareAcquisitionDataFiles(workDir, [this](int, const std::string& text) {
    log_.logMessage(text + "\n");
  });
  return startAcquisition();
}

int AcquisitionController::initFromTool() {
  downloadDir_ = tool_.getDownloadDirectory();
  machineTypes_ = tool_.getMachineTypes();
  operatingSystems_ = buildOSList(tool_.getOSWords(), tool_.getArchTypes());
  if (machineTypes_.empty() || operatingSystems_.empty()) return ReturnCode::kInvalidMachineType;
  latest_ = tool_.isLatest();
  report_ = tool_.isReport();
  if (!tool_.getProxyAddress().empty()) {
    proxy_.enabled = true;
    proxy_.address = tool_.getProxyAddress();
    const std::string port = tool_.getProxyPort();
    bool numeric = !port.empty() && std::all_of(port.begin(), port.end(), [](unsigned char c) {
      return std::isdigit(c);
    });
    proxy_.port = numeric ? static_cast<int>(leadingInteger(port)) : 0;
    proxy_.user = tool_.getProxyUser();
    proxy_.password = tool_.getProxyPassword();
  }
  std::sort(machineTypes_.begin(), machineTypes_.end());
  machineTypes_.erase(std::unique(machineTypes_.begin(), machineTypes_.end()), machineTypes_.end());
  std::sort(operatingSystems_.begin(), operatingSystems_.end());
  operatingSystems_.erase(std::unique(operatingSystems_.begin(), operatingSystems_.end()),
                          operatingSystems_.end());
  return 0;
}

std::vector<ZLTAcquistion::OSArchPair> AcquisitionController::buildOSList(
    const std::vector<std::string>& words, const std::vector<int>& archs) {
  static const std::pair<const char*, int> kWords[] = {
      {"windows", 102}, {"winpe", 104},  {"rhel3", 201},  {"rhel4", 202}, {"rhel5", 203},
      {"sles9", 205},   {"sles10", 206}, {"sles11", 207}, {"vmware", 1},  {"none", 0},
      {"all", 999}};
  std::vector<ZLTAcquistion::OSArchPair> pairs;
  for (const std::string& given : words) {
    const std::string word = NORXZPK20::ToLowerAscii(given);
    auto it = std::find_if(std::begin(kWords), std::end(kWords),
                           [&](const auto& row) { return word == row.first; });
    if (it == std::end(kWords)) continue;
    for (int arch : archs)
      pairs.emplace_back(static_cast<OSTypeEnum>(it->second), static_cast<ArchTypeEnum>(arch));
    if (it->second == 999) break;
  }
  return pairs;
}

int AcquisitionController::startAcquisition() {
  int r = initFromTool();
  if (r != 0) return r;
  callback_.clearErrorStatus();
  ZLTAcquistion::DownloadManager manager(tool_.getOutput());
  manager.setRootDataDirectory(tool_.getLogDirectory());
  manager.setDownloadPath(downloadDir_);
  manager.setMachineTypes(machineTypes_);
  manager.setOperatingSystems(operatingSystems_);
  manager.setIsLatest(latest_);
  manager.setIsReport(report_);
  manager.setFixIds(fixIds_);
  manager.setCollectOnly(collectPass_);
  manager.setIncludeData(!metadataOnly_);
  manager.setProxy(proxy_);
  int e = manager.startDownload(callback_);
  if (callback_.getErrorStatus() != 0) e = callback_.getErrorStatus();
  return mapDownloadResult(e);
}

int AcquisitionController::mapDownloadResult(int result) { return acquisitionReturnCode(result); }

}  // namespace gkptool
