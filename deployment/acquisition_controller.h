#pragma once
// Controller 0: the acquire command. Takes the machine types, operating
// systems, update ids and proxy settings from the command line or from
// console menus, checks them, runs the acquisition library (zpkfetch) with
// one of the two progress callbacks, and posts the outcome.
//
// The proxy settings and tests are in acquisition_proxy.cc, the download
// drive in acquisition_download.cc, the callbacks in acquire_callbacks.*.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deployment/acquire_callbacks.h"
#include "deployment/acquisition_environment.h"
#include "framework/controller_lists.h"
#include "framework/display_data.h"
#include "platform/tables/platform_names.h"
#include "framework/qlx_controller.h"
#include "platform/zpkfetch/zpkfetch.h"

using ZLTAcquistion::HTTPProxyInfo;

class AcquisitionController : public QLXController {
 public:
  using OSPair = std::pair<OSTypeEnum, ArchTypeEnum>;

  explicit AcquisitionController(std::shared_ptr<AcquisitionEnvironment> environment = nullptr);

  int Start() override;
  void onInput(Menu* menu) override;
  static ControllerOptionList getCommandOptions();
  // The steps of the acquire command: the acquisition alone.
  static ControllerStepList acquireCommandSteps();

  // ---- options (acquire step) -------------------------------------------
  bool isOptionSet(const std::string& name) const;
  std::vector<std::string> getOptionValues(const std::string& name) const;
  // The OS words of the command line as pairs, architecture 1 each.
  static std::vector<OSPair> mapOperatingSystemNames(const std::vector<std::string>& words);
  int getParameterValue();
  int checkParameterValue();
  bool checkMachineTypes();
  void applySystemDefaults();
  int runAcquisition();
  void logReturnCode(int code);

  // ---- menus -------------------------------------------------------------
  void showOperationMenu();
  void showMachineTypeMenu(const std::string& prompt);
  void showOperatingSystemMenu();
  void showProxyMenu(const std::string& title);
  void onOperationChosen(Menu* menu);
  void onMachineTypeEntered(Menu* menu, bool showOsMenuNext);
  void onOperatingSystemsChosen(Menu* menu);
  void onProxyCredentials(Menu* menu);

  // ---- proxy (acquisition_proxy.cc) ---------------------------------------
  int checkProxy();
  // False (and an error text) when the stored secure password cannot be decoded.
  bool readProxyFile(std::string& error);
  // Says that the proxy file is neither read nor rewritten, and why.
  void refuseProxyFile(const std::string& reason);
  int checkProxyAuthentication();
  bool checkIntranetAccess();
  std::string proxyFilePath() const;

  // ---- download drive (acquisition_download.cc) ---------------------------
  int acquireUpdates();
  int queryGkpFixIds(std::vector<std::string>& ids);
  static int mapAcquireReturnCode(int libraryResult);
  // This installer's own package ids for one OS id.
  static std::vector<std::string> ownPackageIds(int osId);
  // Appends an entry "id;address" (AcquireEvent::kHostedElsewhere of the console callback).
  void addHostedEntry(const std::string& entry) { hostedList.push_back(entry); }
  const std::vector<std::string>& getHostedList() const { return hostedList; }
  void printHostedList();

  // ---- read by the callbacks ---------------------------------------------
  bool isCheckUpdate() const { return checkUpdate; }
  const std::string& getOwnUpdateId() const { return ownUpdateId; }
  configurationModel* getConfiguration() const { return config; }
  // Posts `text` as a TextData (kind 1, target 0).
  void postText(const std::string& text);

  // ---- state, visible to tests -------------------------------------------
  const std::string& getLocalDirectory() const { return localDirectory; }
  const std::vector<std::string>& getMachineTypes() const { return machineTypes; }
  const std::vector<OSPair>& getOperatingSystems() const { return operatingSystems; }
  const std::vector<std::string>& getFixIds() const { return fixIds; }
  bool isLatest() const { return latest; }
  bool isMetaOnly() const { return metaOnly; }
  bool isReport() const { return report; }
  bool isXml() const { return xml; }
  const HTTPProxyInfo& getProxy() const { return proxy; }
  QLXiteAcquireCallback& getConsoleCallback() { return consoleCallback; }
  QLXiteAcquireCallback4XML& getXmlCallback() { return xmlCallback; }

 private:
  // Posts an error end of the step and logs its code; returns it.
  int failStep(int code, const std::string& text = "");
  // The decoded password of a secure text, at most 255 characters, cut at
  // its first zero byte; false when it cannot be decoded.
  static bool decodeSecurePassword(const std::string& secureText, std::string& password);
  std::string systemMachineType() const;

  QLXiteAcquireCallback consoleCallback;
  QLXiteAcquireCallback4XML xmlCallback;
  std::string localDirectory = ".";
  std::vector<std::string> machineTypes;
  std::vector<OSPair> operatingSystems;
  bool latest = false;
  bool metaOnly = false;
  bool checkUpdate = false;
  std::string ownUpdateId;
  std::vector<std::string> fixIds;
  bool report = false;
  HTTPProxyInfo proxy;
  bool credentialsEntered = false;
  // The proxy credentials are asked at most this often; then the step fails.
  static constexpr int kProxyMenuTries = 3;
  int proxyMenuShown = 0;
  bool machineTypePromptFromStart = false;
  bool xml = false;

  std::string proxySecureText;
  bool proxyFileRefused = false;  // the proxy file is not ours: left alone
  std::vector<std::string> hostedList;
  std::shared_ptr<AcquisitionEnvironment> environment;
};
