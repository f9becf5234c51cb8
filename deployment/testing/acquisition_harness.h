#pragma once
// Test harness of the acquire step: a configuration from a command line, a
// working directory with the shipped data files (the step reads and writes
// there as in the program directory), a log directory, a console that only
// collects what is posted, and an environment that records the download
// runs and answers the probes as a test says.

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deployment/acquisition_controller.h"
#include "framework/configuration_model.h"
#include "framework/testing/controller_harness.h"
#include "platform/testing/temp_dir.h"
#include "framework/ui_thread.h"

// One download run as the library saw its settings.
struct RecordedRun {
  std::vector<std::string> machineTypes;
  std::vector<AcquisitionController::OSPair> operatingSystems;
  std::vector<std::string> fixIds;
  bool latest = false;
  bool report = false;
  bool includeData = true;
  ZLTAcquistion::HTTPProxyInfo proxy;
  std::string previewUser, previewPassword, rootDir, downloadPath;
};

class RecordingEnvironment : public AcquisitionEnvironment {
 public:
  int startDownload(ZLTAcquistion::DownloadManager& m, ZLTAcquistion::AcquireCallbackIfc& callback) override {
    runs.push_back({m.getMachineTypes(), m.getOperatingSystems(), m.getFixIds(), m.isLatest(), m.isReport(),
                    m.isIncludeData(), m.getProxy(), m.getPreviewUser(), m.getPreviewPassword(), m.getRootDir(),
                    m.getDownloadPath()});
    if (script) script(runs.size(), callback);
    return results.size() >= runs.size() ? results[runs.size() - 1] : 0;
  }
  inetprobe::ProxyTestResult testProxy(const updaterepo::TransferSettings& s, const std::string& url) override {
    proxyTests.push_back(s);
    proxyUrls.push_back(url);
    return proxyAnswer;
  }
  inetprobe::CertificateNames probeServerCertificate(const updaterepo::TransferSettings& s,
                                                     const std::string&) override {
    certificateProbes.push_back(s);
    return certificate;
  }

  std::vector<RecordedRun> runs;
  std::vector<int> results;  // library result of run 1, 2, ...
  std::function<void(std::size_t run, ZLTAcquistion::AcquireCallbackIfc&)> script;
  inetprobe::ProxyTestResult proxyAnswer{true, 200, ""};
  std::vector<updaterepo::TransferSettings> proxyTests;
  std::vector<std::string> proxyUrls;
  inetprobe::CertificateNames certificate;
  std::vector<updaterepo::TransferSettings> certificateProbes;
};

// What the console received, in order.
struct Posted {
  int kind;
  std::string text;  // kind 0/4/6 text, kind 1 TextData detail
  int code;
  Menu* menu;
};

class AcquisitionHarness {
 public:
  explicit AcquisitionHarness(std::vector<std::string> args) {
    namespace fs = std::filesystem;
    const std::string program = std::getenv("QLPKI_PROGRAM_DIR");
    for (const char* name : {"zltBase.properties", "zltConnect.properties", "wsTrace.properties",
                             "serviceProviderORX.xml", "TrustList.pem", "blacklist.dat", "QLXite_UPDATEID.dat"}) {
      fs::copy_file(program + "/" + name, work.path() + "/" + name);
    }
    fs::create_directories(work.path() + "/logs");
    harness_.Enter();
    args.insert(args.begin(), "acquire");
    config = ControllerHarness::Configuration(args, {AcquisitionController::getCommandOptions()});
    config->setLogDir(logDir());
    config->setMTM("7979AC1");
    config->setOSId(203);
    config->setArchitecture(1);
    ui = std::make_unique<IUIThread>();
    environment = std::make_shared<RecordingEnvironment>();
    controller = std::make_unique<AcquisitionController>(environment);
    controller->setUIThread(ui.get());
    controller->setConfigurationModel(config.get());
  }

  std::string logDir() const { return work.path() + "/logs/"; }

  // Everything posted since the last call.
  std::vector<Posted> drain() {
    std::vector<Posted> out;
    for (const auto& m : ControllerHarness::TakeMessages(*ui)) {
      std::string text = m->getText();
      if (auto* data = dynamic_cast<TextData*>(m->getData())) text = data->getDetail();
      out.push_back({m->getKind(), text, m->getReturnCode(), m->getArg()});
    }
    return out;
  }
  // The texts of every kind-0 and kind-1 message, joined.
  static std::string texts(const std::vector<Posted>& posted) {
    std::string all;
    for (const Posted& p : posted) {
      if (p.kind == 0 || p.kind == 1) all += p.text;
    }
    return all;
  }
  // The last step end (kind 4 or 6); kind -1 when there is none.
  static Posted end(const std::vector<Posted>& posted) {
    for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
      if (it->kind == 4 || it->kind == 6) return *it;
    }
    return {-1, "", 0, nullptr};
  }

  ControllerHarness harness_{"acquire"};
  TempDir& work = harness_.work;
  std::unique_ptr<configurationModel> config;
  std::unique_ptr<IUIThread> ui;
  std::shared_ptr<RecordingEnvironment> environment;
  std::unique_ptr<AcquisitionController> controller;
};
