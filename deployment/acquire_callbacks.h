#pragma once
// The two progress callbacks of a download run. Both turn the acquisition
// library's events into console texts (posted as TextData to the console
// thread); the XML one also keeps the delivered content records, writes their
// state to ac_result.xml in the log directory and appends errors to
// common_result.properties. They run on the main thread, inside
// DownloadManager::startDownload.

#include <chrono>
#include <string>
#include <vector>

#include "platform/zpkfetch/zpkfetch.h"

class AcquisitionController;

// What both callbacks share: the event table and the texts. The XML
// callback adds the node bookkeeping through the hooks.
class AcquireProgressCallback : public ZLTAcquistion::AcquireCallbackIfc {
 public:
  explicit AcquireProgressCallback(AcquisitionController* controller) : controller(controller) {}

  void onProgress(int event, std::string text, int status) override;
  // Before the second download run: item, package, counts and error status cleared.
  virtual void reset();
  int getErrorStatus() const { return errorStatus; }
  void clearErrorStatus() { errorStatus = 0; }
  void postText(const std::string& text);

  static std::string doneText();     // "\r", 79 blanks, "\rDone\r\n"
  static std::string clearText();    // "\r", 79 blanks, "\r"

 protected:
  // Node bookkeeping of the XML callback; the console callback does none.
  virtual void onPlatform(const std::string& mt, const std::string& os) { (void)mt, (void)os; }
  virtual void onItemStarted() {}
  virtual void onItemClosed(bool alreadyHere) { (void)alreadyHere; }
  virtual void onPackageAnnounced(bool local) { (void)local; }
  virtual void onError(const std::string& text) { (void)text; }
  virtual void onRunEnd() {}
  virtual void onHosted(const std::string& entry);
  virtual void onFileStart(const std::vector<std::string>& fields) { (void)fields; }
  virtual void onFileProgress(const std::vector<std::string>& fields) { (void)fields; }
  virtual void onFileEnd() {}
  // The check-update text for the last package.
  virtual std::string checkUpdateText(const std::string& package) const;

  void closeItem();
  void announcePackage();
  void announceLastPackage();

  std::string currentItem;
  bool itemAlreadyHere = false;
  std::string currentPackage;
  bool packageLocal = false;
  int total = 0;
  int count = 0;
  AcquisitionController* controller;
  int errorStatus = 0;
};

class QLXiteAcquireCallback : public AcquireProgressCallback {
 public:
  using AcquireProgressCallback::AcquireProgressCallback;
};

class QLXiteAcquireCallback4XML : public AcquireProgressCallback {
 public:
  using AcquireProgressCallback::AcquireProgressCallback;

  void sendMessage(ZLTAcquistion::ContentNode node, bool last) override;
  void reset() override;
  // Writes ac_result.xml from every node. Unless `force`, at most 4 times a
  // second; the forced writes at node and run ends bring it up to date.
  void writeAcquisitionXml(bool force = true);
  static std::string buildContentXml(const ZLTAcquistion::ContentNode& node);
  void writeCommonResult(const std::string& text);
  const std::vector<ZLTAcquistion::ContentNode>& getNodes() const { return nodes; }

 protected:
  void onPlatform(const std::string& mt, const std::string& os) override;
  void onItemStarted() override;
  void onItemClosed(bool alreadyHere) override;
  void onPackageAnnounced(bool local) override;
  void onError(const std::string& text) override;
  void onRunEnd() override;
  void onHosted(const std::string&) override {}
  void onFileStart(const std::vector<std::string>& fields) override;
  void onFileProgress(const std::vector<std::string>& fields) override;
  void onFileEnd() override;
  std::string checkUpdateText(const std::string& package) const override;

 private:
  ZLTAcquistion::ContentNode* node();

  std::vector<ZLTAcquistion::ContentNode> nodes;
  std::string machineType;
  std::string os = "NONE";
  int nodeIndex = -1;
  // The XML of the nodes before nodeIndex, which no event changes any more.
  std::vector<std::string> finishedXml;
  std::chrono::steady_clock::time_point lastWrite{};
};
