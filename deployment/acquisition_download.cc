// The download drive of the acquire step: the acquisition library's runs,
// the result mapping, the second run for this installer's own packages and
// the enablement packages that gkptool names, and the list of updates hosted
// on other sites.
#include <iostream>

#include "deployment/acquisition_controller.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "platform/cipher/password_cipher.h"
#include "platform/tables/return_code.h"
#include "platform/tables/return_codes.h"
#include "framework/ui_message.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

// Ten minutes, handed to RunProcess as the time limit of the gkptool run in queryGkpFixIds.
constexpr int kGkpToolTimeLimitSeconds = 600;
// gkptool reads the proxy password here, so that it never stands in an argv.
const char kGkpProxyPasswordVariable[] = "GKPTOOL_PROXY_PASSWORD";

// Comma-joins the values into the single argument that a gkptool option takes, so -m given as 7979
// and 8480 becomes "7979,8480". The separator is skipped while out is still empty, so it only goes
// between items, and an empty vector gives "".
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : ",") + v;
  return out;
}

std::string trimmed(const std::string& text) { return NORXZPK20::Trim(text); }

}  // namespace

// Both download runs of acquireUpdates go through this one lookup, so a library result and a
// callback error status are mapped the same way.
int AcquisitionController::mapAcquireReturnCode(int libraryResult) {
  return acquisitionReturnCode(libraryResult);
}

// Maps an operating system id of the request to this installer's own package ids for the second
// download run. The switch lists each id it knows, ids 101 through 109 fall through to the single
// winsrvr package, and any other id yields an empty list, which adds nothing to that run.
std::vector<std::string> AcquisitionController::ownPackageIds(int osId) {
  const std::string winsrvr = "orx_utl_qlpki_2.01_winsrvr_32-64", rhel3 = "orx_utl_qlpki_2.01_rhel3_32-64",
                    rhel4 = "orx_utl_qlpki_2.01_rhel4_32-64", rhel5 = "orx_utl_qlpki_2.01_rhel5_32-64",
                    sles8 = "orx_utl_qlpki_2.01_sles8_32-64", sles9 = "orx_utl_qlpki_2.01_sles9_32-64",
                    sles10 = "orx_utl_qlpki_2.01_sles10_32-64", sles11 = "orx_utl_qlpki_3.01_sles11_32-64";
  switch (osId) {
    case 1: case 301: case 302: case 303: case 304: return {rhel3, rhel5};
    case 201: return {rhel3};
    case 202: return {rhel4};
    case 203: return {rhel5};
    case 204: return {sles8};
    case 205: return {sles9};
    case 206: return {sles10};
    case 207: return {sles11};
    case 999: return {winsrvr, rhel3, rhel4, rhel5, sles9, sles10, sles11};
    default: break;
  }
  if (osId >= 101 && osId <= 109) return {winsrvr};
  return {};
}

int AcquisitionController::acquireUpdates() {
  // A parameter error returns before any state is cleared or any download starts.
  int r = checkParameterValue();
  if (r != 0) return r;
  // Both callbacks and hostedList are cleared first, so errors and hosted entries from an earlier
  // run cannot show up in this one.
  consoleCallback.clearErrorStatus();
  xmlCallback.clearErrorStatus();
  hostedList.clear();

  ZLTAcquistion::DownloadManager manager;
  manager.setRootDir(config->getLogDir());
  manager.setDownloadPath(localDirectory);
  manager.setMachineTypes(machineTypes);
  manager.setOperatingSystems(operatingSystems);
  manager.setIsLatest(latest);
  manager.setFixIds(fixIds);
  manager.setIsReport(report);
  // The flag is inverted: a metadata-only request means no package data.
  manager.setIncludeData(!metaOnly);
  manager.setProxy(proxy);

  std::vector<std::string> users = getOptionValues("--preview-user");
  std::vector<std::string> passwords = getOptionValues("--preview-password");
  // The plain --preview-password stays in use. The notice masks it and offers the secure form
  // instead. If that form cannot be made, the failure is only logged and the run goes on.
  if (!passwords.empty()) {
    try {
      std::string secure = secureTextOfPassword(passwords[0]);
      std::cout << "Your plain text password is --preview-password=" << "***"
                << ", you can instead use secure password --preview-password-secure=" << secure << "\n"
                << std::flush;
    } catch (const PasswordCipherError& e) {
      config->log(1, std::string("AcquisitionController::acquireUpdates() the secure form of --preview-password "
                                 "cannot be made: ") + e.what());
    }
  }
  // A secure password, when given, replaces any plain one, so with both options the decoded value
  // is used. A value that cannot be decoded ends the run as an invalid command line before any
  // download.
  std::vector<std::string> secure = getOptionValues("--preview-password-secure");
  if (!secure.empty()) {
    std::string password;
    if (!decodeSecurePassword(secure[0], password)) {
      config->log(1, "AcquisitionController::acquireUpdates() the value of --preview-password-secure cannot be decoded");
      postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint,
                    "The value of --preview-password-secure cannot be decoded.\n");
      return ReturnCode::kInvalidCommandLine;
    }
    passwords = {password};
  }
  // The preview credentials reach the manager only when both a user and a password exist, and only
  // after the intranet check passes. A user given alone is passed over without a message.
  if (!users.empty() && !passwords.empty()) {
    if (!checkIntranetAccess()) {
      std::cout << "This preview function is restricted into Orx Intranet only.\n " << "\n" << std::flush;
      config->log(2, "This preview function is restricted into Orx Intranet only.");
      return ReturnCode::kUnknownFailure;
    }
    manager.setPreviewUser(users[0]);
    manager.setPreviewPassword(passwords[0]);
  }

  // The xml flag picks one callback. It reports progress for both runs and, at the end, writes the
  // XML.
  AcquireProgressCallback& callback =
      xml ? static_cast<AcquireProgressCallback&>(xmlCallback) : static_cast<AcquireProgressCallback&>(consoleCallback);
  int d = environment->startDownload(manager, callback);
  // A non-zero error status recorded by the callback overrides the library's own return value
  // before mapping.
  if (callback.getErrorStatus() != 0) d = callback.getErrorStatus();
  int result = mapAcquireReturnCode(d);

  // The second run reuses the configured manager. It swaps in this installer's ids plus gkptool's,
  // forces latest and drops the preview credentials. Only the first run's code is returned; a
  // failing second run is only logged.
  if (fixIds.empty() && !latest) {
    std::vector<std::string> own;
    for (const OSPair& pair : operatingSystems) {
      for (const std::string& id : ownPackageIds(pair.first)) own.push_back(id);
    }
    queryGkpFixIds(own);
    manager.setFixIds(own);
    manager.setIsLatest(true);
    manager.setPreviewUser("");
    manager.setPreviewPassword("");
    postText("\r\nAcquiring list of QLPKI(s) for specified Operating System(s)\r\n");
    // The reset keeps the first run's error status from being read as the second run's.
    callback.reset();
    int second = environment->startDownload(manager, callback);
    if (callback.getErrorStatus() != 0) second = callback.getErrorStatus();
    int secondCode = mapAcquireReturnCode(second);
    if (secondCode != 0) logReturnCode(secondCode);
  }
  if (xml) xmlCallback.writeAcquisitionXml(true);
  return result;
}

// Appends to ids the enablement package ids that gkptool reports. The machine types and OSes come
// from the short option, or from the long one as a fallback. Without either, it returns -1 and
// appends nothing.
int AcquisitionController::queryGkpFixIds(std::vector<std::string>& ids) {
  std::vector<std::string> m = getOptionValues("-m");
  if (m.empty()) m = getOptionValues("--machine-type");
  std::vector<std::string> o = getOptionValues("-o");
  if (o.empty()) o = getOptionValues("--os");
  if (m.empty() || o.empty()) return -1;

  NORXZPK20::TProcessRequest request;
  request.program = TOSSpecific::GetCurrentDir() + "/gkptool";
  request.args = {"acquire", "-l", "temp", "-m", joined(m), "-o", joined(o), "-a", "32,64", "--latest", "--report"};
  if (proxy.use) {
    request.args.push_back("--proxy-address=" + proxy.address);
    request.args.push_back("--proxy-port=" + std::to_string(proxy.port));
    // The proxy user is passed only when one is set, and the password travels alongside it in the
    // environment.
    if (!proxy.user.empty()) {
      request.args.push_back("--proxy-user=" + proxy.user);
      request.environment.emplace_back(kGkpProxyPasswordVariable, proxy.password);
    }
  }
  request.environment.emplace_back("GKPTOOL_LOG_DIR", config->getLogDir());
  request.timeLimitSeconds = kGkpToolTimeLimitSeconds;
  // gkptool's standard output goes to gkpidtemp.txt, a path relative to the working directory, and
  // the parse below reads that same file back.
  request.outputFile = "gkpidtemp.txt";
  request.stdoutOnly = true;
  NORXZPK20::TProcessResult result = TOSSpecific::RunProcess(request);
  // A run that timed out or never started is only logged, and whatever output file exists is still
  // parsed.
  if (result.outcome != NORXZPK20::TProcessResult::Outcome::kExited) {
    config->log(1, "AcquisitionController::queryGkpFixIds() gkptool did not run to its end: " + result.error);
  }
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader("gkpidtemp.txt", false);
  } catch (const TZPKException&) {
    return 0;
  }
  // Goes through the text line by line. Each line that contains "fixIds" and an "=" adds its
  // trimmed text after the first "=", so "fixIds[1] = abc" adds "abc". The last line needs no
  // trailing newline.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find("fixIds") == std::string::npos) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string id = trimmed(line.substr(equals + 1));
    if (!id.empty()) ids.push_back(id);
  }
  return 0;
}

// Prints nothing when no entries were collected. Each entry is "id;address", split at the first
// ";", and an entry without one prints with an empty address.
void AcquisitionController::printHostedList() {
  if (hostedList.empty()) return;
  postText(
      "\nSome of the update packages are hosted on non-Orx web sites. Such web sites are independent of Orx and Orx "
      "has no control over the operation of these non-Orx web sites.\nThe following update packages are not hosted "
      "on the following web sites:\n");
  for (const std::string& entry : hostedList) {
    std::size_t semicolon = entry.find(';');
    std::string id = entry.substr(0, semicolon);
    std::string address = semicolon == std::string::npos ? "" : entry.substr(semicolon + 1);
    postText(id + " hosted on " + address + "\n");
  }
}
