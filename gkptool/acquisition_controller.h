#pragma once
// gkptool's acquisition: the collect pass lists the enablement packages of
// every machine type and platform of the run (keeping the latest package per
// platform), the download pass fetches them or, with --report, prints their
// fix ids. The results map to gkptool's codes through GKPTool.

#include <string>
#include <utility>
#include <vector>

#include "gkptool/download_manager.h"

namespace gkptool {

class GKPTool;
class GKPToolLog;
class AcquisitionController;

// Receives the download manager's events: keeps the error status and
// collects the fix ids of the enablement packages of the collect pass.
class QLXiteAcquireCallback : public ZLTAcquistion::AcquireCallbackIfc {
 public:
  explicit QLXiteAcquireCallback(AcquisitionController& controller) : controller_(controller) {}
  void onProgress(int event, const std::string& text, int value) override;

  int getErrorStatus() const { return errorStatus_; }
  void clearErrorStatus() { errorStatus_ = 0; }

 private:
  // A package file of the collect pass: `id` an enablement-package id.
  void collectFixId(const std::string& id, const std::string& file);

  AcquisitionController& controller_;
  int errorStatus_ = 0;
  std::vector<std::string> lastFiles_;  // files seen of the last collected package
};

class AcquisitionController {
 public:
  explicit AcquisitionController(GKPTool& tool);
  virtual ~AcquisitionController() = default;

  int runCollectPass();
  int runDownloadPass(bool metadataOnly);
  // Prepares the property files, then starts the acquisition.
  virtual int run();
  int startAcquisition();
  int initFromTool();
  static std::vector<ZLTAcquistion::OSArchPair> buildOSList(const std::vector<std::string>& words,
                                                           const std::vector<int>& archs);
  static int mapDownloadResult(int result);

  std::vector<std::string>& fixIds() { return fixIds_; }
  GKPToolLog& log() { return log_; }
  const HTTPProxyInfo& getProxy() const { return proxy_; }
  const std::vector<std::string>& getMachineTypes() const { return machineTypes_; }
  const std::vector<ZLTAcquistion::OSArchPair>& getOperatingSystems() const {
    return operatingSystems_;
  }

 private:
  QLXiteAcquireCallback callback_;
  std::string downloadDir_;
  std::vector<std::string> machineTypes_;
  std::vector<ZLTAcquistion::OSArchPair> operatingSystems_;
  bool latest_ = false, report_ = false, metadataOnly_ = false;
  std::vector<std::string> fixIds_;
  bool collectPass_ = false;
  HTTPProxyInfo proxy_;
  GKPTool& tool_;
  GKPToolLog& log_;
};

}  // namespace gkptool
