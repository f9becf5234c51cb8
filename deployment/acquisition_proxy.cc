// Proxy settings of the acquire step: the command line and the proxy file
// wrenchbay_proxy.dat, the proxy credentials menu, the proxy test and the
// intranet probe that guards preview downloads.
#include <iostream>

#include "deployment/acquisition_controller.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "platform/cipher/password_cipher.h"
#include "platform/property_files/property_files.h"
#include "framework/ui_message.h"
#include "platform/tables/return_code.h"
#include "platform/text/text.h"
#include "platform/urltext/url_credentials.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

// Each key ends in '=' so that readProxyFile can match a line by prefix and checkProxy can write a
// line by plain concatenation of key and value.
const char kAddressKey[] = "ORX_PROXY_ADDRESS=";
const char kPortKey[] = "ORX_PROXY_PORT=";
const char kUserKey[] = "ORX_PROXY_USERNAME=";
const char kSecureKey[] = "ORX_PROXY_PASSWORD_SECURE=";
const char kDefaultProbeUrl[] = "http://www.orx.example/";
// A decoded password longer than this is cut to 255 characters, not refused.
constexpr std::size_t kMaxPasswordLength = 255;

// Text that std::stoi rejects, such as "abc" or an out-of-range "99999999999", gives port 0; a
// leading number is kept, so "8080x" gives 8080.
int decimalPort(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

std::string trimmed(const std::string& text) { return NORXZPK20::Trim(text, " \t"); }

// Reads one key of zltConnect.properties in the property directory of the log directory; a missing
// key gives an empty string, which every caller here treats as not set.
std::string connectSetting(configurationModel* config, const char* key) {
  return readPropertyValue(propertyDirectory(config->getLogDir()) + "zltConnect.properties", key).value_or("");
}

}  // namespace

// Returns false only when the cipher throws PasswordCipherError, and then password keeps whatever
// it held before, because the assignment never happens.
bool AcquisitionController::decodeSecurePassword(const std::string& secureText, std::string& password) {
  try {
    password = passwordOfSecureText(secureText);
  } catch (const PasswordCipherError&) {
    return false;
  }
  if (password.size() > kMaxPasswordLength) password.resize(kMaxPasswordLength);
  return true;
}

std::string AcquisitionController::proxyFilePath() const {
  // Backslashes become forward slashes, so a log directory "C:\logs\" gives
  // "C:/logs/wrenchbay_proxy.dat".
  std::string path = config->getLogDir() + "wrenchbay_proxy.dat";
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

int AcquisitionController::checkProxy() {
  // Only use and the secure text are reset here; address, port, user and password keep earlier
  // values unless an option or the file sets them again.
  proxy.use = false;
  proxySecureText.clear();
  // --proxy-password-secure is not in this list, so it may appear with --no-proxy without this
  // error.
  if (isOptionSet("--no-proxy") && (isOptionSet("--proxy-address") || isOptionSet("--proxy-port") ||
                                    isOptionSet("--proxy-user") || isOptionSet("--proxy-password"))) {
    config->log(2, "AcquisitionController::checkProxy()  noProxy option specified as well as one of the following "
                   "options: proxy-address, proxy-user, proxy-port, proxy-password");
    postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint,
                  "--no-proxy option can not be used with any of the set proxy arguments (--proxy-address, "
                  "--proxy-port, --proxy-user, --proxy-password)");
    return ReturnCode::kInvalidCommandLine;
  }
  // Only the first value of each option is used.
  std::vector<std::string> address = getOptionValues("--proxy-address");
  if (!address.empty()) {
    proxy.use = true;
    // A user and password inside the address are taken apart like the other
    // passwords, so that the address reaches files, logs and gkptool's
    // arguments without them; --proxy-user and its password win.
    urltext::URLWithoutCredentials inAddress = urltext::SplitURLCredentials(address[0]);
    proxy.address = inAddress.url;
    std::vector<std::string> port = getOptionValues("--proxy-port");
    // Without --proxy-port the port keeps its earlier value.
    if (!port.empty()) proxy.port = decimalPort(port[0]);
    std::vector<std::string> user = getOptionValues("--proxy-user");
    if (!user.empty()) {
      proxy.user = user[0];
      std::vector<std::string> plain = getOptionValues("--proxy-password");
      std::vector<std::string> secure = getOptionValues("--proxy-password-secure");
      // The secure form is made so that it can be printed as a hint and written to the proxy file;
      // if making it fails, that is only logged and the plain password is still used.
      if (!plain.empty()) {
        try {
          proxySecureText = secureTextOfPassword(plain[0]);
          std::cout << "Your plain text password is --proxy-password=" << "***"
                    << ", you can instead use secure password --proxy-password-secure=" << proxySecureText
                    << "\n" << std::flush;
        } catch (const PasswordCipherError& e) {
          config->log(1, std::string("AcquisitionController::checkProxy()  the secure form of --proxy-password "
                                     "cannot be made: ") + e.what());
        }
        proxy.password = plain[0];
      }
      // Given both, the secure form decides, as for the remote password.
      if (!secure.empty()) {
        proxySecureText = secure[0];
        if (!decodeSecurePassword(secure[0], proxy.password)) {
          config->log(1, "AcquisitionController::checkProxy()  the value of --proxy-password-secure cannot be decoded");
          postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint,
                        "The value of --proxy-password-secure cannot be decoded.\n");
          return ReturnCode::kInvalidCommandLine;
        }
      }
    } else if (inAddress.hadCredentials) {
      proxy.user = inAddress.user;
      proxy.password = inAddress.password;
      try {
        if (!proxy.password.empty()) proxySecureText = secureTextOfPassword(proxy.password);
      } catch (const PasswordCipherError& e) {
        config->log(1, std::string("AcquisitionController::checkProxy()  the secure form of the password in "
                                   "--proxy-address cannot be made: ") + e.what());
      }
    }
  }
  // With --no-proxy the check at the start guarantees no address was given, so proxy.use is false
  // and the file is neither read nor written.
  if (isOptionSet("--no-proxy")) return 0;
  // A command-line proxy ignores the file's content; the file is read only to find out whether it
  // is ours, and access denied sets proxyFileRefused, which blocks the write below.
  if (proxy.use) {
    // Only a proxy file of ours is replaced by the command line's settings.
    try {
      (void)TOSSpecific::ReadOwnFile(proxyFilePath());
    } catch (const TZPKException& e) {
      if (e.GetStatus() == NORXZPK20::TZPKStatusCode::kAccessDenied) refuseProxyFile(e.GetDetail());
    }
  } else {
    std::string error;
    if (!readProxyFile(error)) {
      config->log(1, "AcquisitionController::checkProxy()  " + error);
      postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint, error + "\n");
      return ReturnCode::kInvalidCommandLine;
    }
    // A file without an address line leaves use false, so nothing is rewritten.
    if (!proxy.use) return 0;
  }
  // "NULL" is written for an empty user, and for the password whenever no secure text exists, so a
  // plain password whose secure form failed never reaches the file; readProxyFile skips "NULL"
  // values.
  if (!proxy.address.empty() && !proxyFileRefused) {
    std::string content = std::string(kAddressKey) + proxy.address + "\n" + kPortKey + std::to_string(proxy.port) +
                          "\n" + kUserKey + (proxy.user.empty() ? "NULL" : proxy.user) + "\n" + kSecureKey +
                          (proxy.password.empty() || proxySecureText.empty() ? "NULL" : proxySecureText) + "\n";
    try {
      // Mode 0600 limits the file to its owner; a failed write is only logged and the step still
      // returns 0.
      TOSSpecific::WriteFileAtomic(proxyFilePath(), content, 0600);
    } catch (const TZPKException& e) {
      config->log(1, "AcquisitionController::checkProxy()  cannot write " + proxyFilePath() + ": " + e.GetDetail());
    }
  }
  return 0;
}

// Fails only when a secure password cannot be decoded; a missing or refused file is success with
// no proxy from it.
bool AcquisitionController::readProxyFile(std::string& error) {
  std::string text;
  try {
    // The log directory may be shared: a proxy file another user planted
    // there must not steer the downloads.
    text = TOSSpecific::ReadOwnFile(proxyFilePath());
  } catch (const TZPKException& e) {
    // No file: no proxy from it. One that is not ours is said and left alone.
    if (e.GetStatus() == NORXZPK20::TZPKStatusCode::kAccessDenied) refuseProxyFile(e.GetDetail());
    return true;
  }
  // A later line with the same key overrides an earlier one, and lines with unknown keys are
  // ignored.
  for (const std::string& line : NORXZPK20::SplitLines(text)) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = trimmed(line.substr(equals + 1));
    // Empty and "NULL" values count as unset, mirroring what checkProxy writes.
    if (value.empty() || value == "NULL") continue;
    // rfind(key, 0) == 0 is a starts-with test, so a line with whitespace before its key never
    // matches; only the address line turns the proxy on.
    if (line.rfind(kAddressKey, 0) == 0) {
      proxy.use = true;
      proxy.address = value;
    } else if (line.rfind(kPortKey, 0) == 0) {
      proxy.port = decimalPort(value);
    } else if (line.rfind(kUserKey, 0) == 0) {
      proxy.user = value;
    } else if (line.rfind(kSecureKey, 0) == 0) {
      proxySecureText = value;
      if (!decodeSecurePassword(value, proxy.password)) {
        error = "The secure proxy password of " + proxyFilePath() + " cannot be decoded.";
        return false;
      }
    }
  }
  return true;
}

void AcquisitionController::refuseProxyFile(const std::string& reason) {
  proxyFileRefused = true;
  config->log(1, "AcquisitionController::checkProxy()  the proxy file is not used: " + reason);
  postUIMessage(ControllerId::kAcquisition, UIMessage::kPrint,
                "The proxy file " + proxyFilePath() + " is not used: it is not a file of this user's own that "
                "only it may write.\n");
}

int AcquisitionController::checkProxyAuthentication() {
  const std::string log = "AcquisitionController::checkProxyAuthentication()  ";
  // Used only in the failure log.
  std::string proxyText = proxy.address + ":" + std::to_string(proxy.port);
  updaterepo::TransferSettings settings;
  settings.proxy = {true, proxy.address, proxy.port, proxy.user, proxy.password};
  settings.userAgent = "QLXITE";
  std::string url = connectSetting(config, "PROXY_PROBE_URL");
  if (url.empty()) {
    std::string location = connectSetting(config, kServiceLocationKey);
    bool onServer = location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
    url = onServer ? updaterepo::locationToUrl(location, "") + "/repository.txt" : kDefaultProbeUrl;
  }
  inetprobe::ProxyTestResult result = environment->testProxy(settings, url);
  if (!result.answered) {
    config->log(2, log + "HttpSendRequest FAILed; LastError() " + result.error + " (proxy " + proxyText + ")");
    // Returns 2 when the request got no answer, 0 when the proxy answered 407 (proxy
    // authentication required), and 1 for any other answered status.
    return 2;
  }
  return result.status == 407 ? 0 : 1;
}

void AcquisitionController::showProxyMenu(const std::string& title) {
  // Counts how many times the credentials menu has been posted.
  ++proxyMenuShown;
  std::string shown = title;
  // The title is dropped when no user is known yet, or on OS id 103 when user and password are
  // both the literal "empty", so such a prompt appears without a failure title.
  if (proxy.user.empty() || (config->getOSId() == 103 && proxy.user == "empty" && proxy.password == "empty")) {
    shown.clear();
  }
  auto menu = createMenu(Menu::kAuthentication, shown, "");
  // The prompt order matches onProxyCredentials, which reads entry 0 as the user and entry 1 as
  // the password.
  static_cast<EntryMenu*>(menu.get())->setPrompts({"Please input proxy user name:", "Please input proxy password:"});
  menu->setResult("proxy_menu");
  postMenu(ControllerId::kAcquisition, std::move(menu));
}

void AcquisitionController::onProxyCredentials(Menu* menu) {
  auto* entries = dynamic_cast<EntryMenu*>(menu);
  // No user name (also at end of input) ends the step as an unattended run does.
  if (entries == nullptr || entries->getEntryCount() < 2 || entries->getEntry(0).second.empty()) {
    config->log(2, std::string("AcquisitionController::onProxyCredentials() ") + "Invalid username or password.\n");
    failStep(ReturnCode::kRepositoryUnreachable, "Invalid username or password.\n");
    return;
  }
  proxy.user = entries->getEntry(0).second;
  proxy.password = entries->getEntry(1).second;
  credentialsEntered = true;
  // Start runs the step again with the entered credentials and credentialsEntered set.
  Start();
}

bool AcquisitionController::checkIntranetAccess() {
  std::string url = connectSetting(config, "INTRANET_PROBE_URL");
  std::string host = connectSetting(config, "INTRANET_HOST");
  std::string issuer = connectSetting(config, "INTRANET_ISSUER");
  // Without an https probe URL, a host and an issuer, the probe is not attempted and access counts
  // as absent.
  if (url.rfind("https://", 0) != 0 || host.empty() || issuer.empty()) {
    config->log(2, "AcquisitionController::checkIntranetAccess() the intranet probe is not set up");
    return false;
  }
  updaterepo::TransferSettings settings;
  settings.userAgent = "Test Certificate Info";
  settings.caFile = connectSetting(config, "INTRANET_CA_FILE");
  if (!proxy.address.empty()) {
    settings.proxy.use = true;
    settings.proxy.host = proxy.address;
    // Port 0, from an unset or unparseable port, becomes 80 here, while checkProxyAuthentication
    // passes the port unchanged.
    settings.proxy.port = proxy.port > 0 ? proxy.port : 80;
    settings.proxy.user = proxy.user;
    settings.proxy.password = proxy.password;
  }
  inetprobe::CertificateNames names = environment->probeServerCertificate(settings, url);
  if (!names.ok) {
    config->log(2, "AcquisitionController::checkIntranetAccess() " + names.error);
    return false;
  }
  // Access is granted only when the third issuer name equals INTRANET_ISSUER and the fifth subject
  // name equals INTRANET_HOST exactly; a certificate with fewer names gives false.
  return names.issuer.size() >= 3 && names.issuer[2] == issuer && names.subject.size() >= 5 &&
         names.subject[4] == host;
}
