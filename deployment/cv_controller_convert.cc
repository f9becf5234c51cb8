// The chassis command's convert mode: a response file becomes a script with
// one chassis command line per firmware update.
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "deployment/cv_controller.h"
#include "framework/configuration_model.h"
#include "platform/cipher/password_cipher.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace {

constexpr int kRspNotRead = 100;
constexpr int kRspBadName = 101;
constexpr int kScriptNotWritten = 102;

// A value that would change the script's commands rather than be one
// argument of them.
class UnsafeScriptValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value as one argument of a script line: quoted when it holds a blank
// or a character a shell would expand; refused when it holds one that even
// quoting does not make literal (in a POSIX shell or the Windows one).
std::string scriptValue(const std::string& value, const char* what) {
  // A double quote is refused because values are wrapped in double quotes, and one inside would
  // end the quoting.
  static const std::string refused = ";&|<>$`\"%\\";
  static const std::string needsQuotes = " \t'()*?[]#~{}!^";
  for (unsigned char c : value) {
    // Control characters and DEL are refused as well. "a;b" throws instead of producing two
    // commands.
    if (c < 0x20 || c == 0x7f || refused.find(static_cast<char>(c)) != std::string::npos) {
      throw UnsafeScriptValue(std::string("the response value of ") + what +
                              " holds a character that would change the script's commands");
    }
  }
  // "my file.bin" becomes "\"my file.bin\"". A value without blanks or expandable characters is
  // used as given.
  if (value.find_first_of(needsQuotes) != std::string::npos) return "\"" + value + "\"";
  return value;
}

}  // namespace

int CVController::convertResponseFile(const std::string& responsePath, const std::string& scriptPath) {
  // The name is checked before the file is read, so a bad name gives 101 even for an unreadable
  // file.
  if (!isResponseFile(responsePath)) return kRspBadName;
  if (!readResponseFile(responsePath)) return kRspNotRead;
  int rc = writeScriptFile(scriptPath);
  std::cout << (rc != 0 ? "\nConvert rsp file failed" : "\nConvert rsp file to script file successfully")
            << std::endl;
  return rc;
}

bool CVController::readResponseFile(const std::string& path) {
  std::string text;
  try {
    text = NORXZPK20::TOSSpecific::CaptureFileLoader(path, false);
  } catch (const NORXZPK20::TZPKException& e) {
    // A file that opened but could not be read to its end.
    const bool opened = e.GetStatus() != NORXZPK20::TZPKStatusCode::kFileNotFound &&
                        e.GetStatus() != NORXZPK20::TZPKStatusCode::kAccessDenied;
    // The message is printed only when the failure was neither a missing file nor a refused
    // access.
    if (opened) std::cout << "ERROR 127:  Unable to close <" << path << "> after reading.\n";
    return false;
  }
  std::istringstream in(text);
  std::string line;
  while (NORXZPK20::GetLine(in, line)) {
    applyResponseLine(line, response);
  }
  return true;
}

std::string CVController::getScriptProgramName(const std::string& programPath) {
  std::string name = programPath;
  // The search starts at index 1, so "_cli" at the very start is kept. "_64" is removed only when
  // "_cli" was found: "run_cli_64" gives "run cv".
  size_t cli = name.find("_cli", 1);
  if (cli != std::string::npos) {
    name.erase(cli, 4);
    size_t bits = name.find("_64", 1);
    if (bits != std::string::npos) name.erase(bits, 3);
  }
  return scriptValue(name, "the program path") + " cv";
}

std::string CVController::buildMmArguments(bool withFiles) const {
  std::string text;
  if (!response.mmuser.empty()) text += " --mm-user=" + scriptValue(response.mmuser, "mmuser");
  // Passwords appear only in secure form, so the script never holds the plain MM password.
  if (!response.mmpass.empty()) text += " --mm-password-secure=" + secureTextOfPassword(response.mmpass);
  if (!response.mmipaddr.empty()) text += " --mm-address=" + scriptValue(response.mmipaddr, "mmipaddr");
  // The I/O lines pass false because MM files belong to the MM update only.
  if (withFiles) {
    if (!response.mmFile1.empty()) text += " --mm-file=" + scriptValue(response.mmFile1, "mmFilename1");
    if (!response.mmFile2.empty()) text += " --mm-file2=" + scriptValue(response.mmFile2, "mmFilename3");
  }
  return text;
}

std::string CVController::buildIoUserArguments(int bay) const {
  // Called only with bays taken from response.modules, so at finds the entry.
  const ResponseModule& module = response.modules.at(bay);
  std::string text;
  if (!module.user.empty()) text += " --io-user=" + scriptValue(module.user, "an I/O module user");
  text += " --io-bay=" + std::to_string(bay);
  if (!module.pass.empty()) text += " --io-password-secure=" + secureTextOfPassword(module.pass);
  return text;
}

std::string CVController::buildIoFileArguments(int bay, const std::string& scheme) const {
  const ResponseModule& module = response.modules.at(bay);
  auto source = [&](const std::string& file) {
    if (scheme == "ftp://") {
      // The FTP user and password go into the source URL. That URL then passes scriptValue whole,
      // so a refused character in the password stops the script.
      return scheme + response.ftpuser + ":" + response.ftppassword + "@" + response.ftpipaddr + "/" + file;
    }
    if (scheme == "tftp://") return scheme + response.tftpipaddr + "/" + file;
    // Any other scheme, such as "null", keeps the file name as it is.
    return file;
  };
  std::string text;
  if (!module.Filename1.empty()) text += " --io-file=" + scriptValue(source(module.Filename1), "an I/O file");
  if (!module.Filename2.empty()) text += " --io-file2=" + scriptValue(source(module.Filename2), "an I/O file");
  return text;
}

int CVController::writeScriptFile(const std::string& scriptPath) {
  if (scriptPath.empty()) return kScriptNotWritten;
  std::string script;
  try {
    const std::string program = getScriptProgramName(config->getProgramPath());
    // The MM line comes first, and only when mmdisable is not "yes". Every line ends in CR LF.
    if (response.mmdisable != "yes") script += program + " -m" + buildMmArguments(true) + "\r\n";

    const bool tftp = !response.tftpipaddr.empty();
    const bool ftp = !response.ftpipaddr.empty() || !response.ftpuser.empty() || !response.ftppassword.empty();
    auto ioLines = [&](int vendorClass, const std::string& scheme) {
      for (const auto& [bay, module] : response.modules) {
        if (module.Type.empty() || module.disable == "yes") continue;
        // With vendor class 0 every typed and enabled module gets a line. Otherwise only modules
        // of that class do.
        if (vendorClass != 0 && switchVendorClass(module.Type) != vendorClass) continue;
        script += program + " -i" + buildMmArguments(false) + buildIoUserArguments(bay) +
                  buildIoFileArguments(bay, scheme) + "\r\n";
      }
    };
    if (tftp) ioLines(1, "tftp://");
    if (ftp) ioLines(2, "ftp://");
    // When both TFTP and FTP are configured, both passes run, and a module of neither class gets
    // no line.
    if (!tftp && !ftp) ioLines(0, "null");
  } catch (const UnsafeScriptValue& e) {
    config->log(1, std::string("CVController::writeScriptFile() : ") + e.what());
    // The script is built fully before writing, so a refused value leaves no file behind.
    return kScriptNotWritten;
  } catch (const PasswordCipherError& e) {
    config->log(1, std::string("CVController::writeScriptFile() : no secure password text: ") + e.what());
    return kScriptNotWritten;
  }

  try {
    // The script holds secure texts and FTP passwords: complete or absent,
    // and readable by its owner only.
    NORXZPK20::TOSSpecific::WriteFileAtomic(scriptPath, script, 0600);
  } catch (const NORXZPK20::TZPKException& e) {
    config->log(1, std::string("CVController::writeScriptFile() : ") + e.what());
    return kScriptNotWritten;
  }
  return 0;
}
