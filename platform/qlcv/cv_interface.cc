#include <sstream>

#include "platform/qlcv/cv_protocol.h"
#include "platform/qlcv/cv_status.h"
#include "platform/qlcv/qlcv.h"
#include "platform/sshsession/ssh_address.h"
#include "platform/sshsession/ssh_session.h"
#include "platform/text/peer_lines.h"
#include "platform/text/text.h"
#include "platform/urltext/url_credentials.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using sshsession::SshEndpoint;
using sshsession::SshSession;
using sshsession::SshStatus;

namespace qlcv {
namespace {

constexpr char kKnownHostsVariable[] = "QLCV_KNOWN_HOSTS";

int statusOfSession(SshStatus status) {
  switch (status) {
    case SshStatus::kOk: return kOk;
    case SshStatus::kHostKeyUnknown: return kHostKeyUnknown;
    case SshStatus::kHostKeyChanged:
    case SshStatus::kHostKeyOther: return kHostKeyChanged;
    case SshStatus::kKnownHostsError: return kKnownHostsUnusable;
    case SshStatus::kAuthDenied: return kLoginRefused;
    case SshStatus::kChannelFailed: return kCommandFailed;
    case SshStatus::kNoExitStatus:
    case SshStatus::kTimedOut: return kConnectionLost;
    case SshStatus::kConnectFailed:
    case SshStatus::kNotConnected: break;
  }
  return kConnectFailed;
}

bool isUrl(const std::string& path) {
  return NORXZPK20::StartsWithNoCase(path, "tftp://") || NORXZPK20::StartsWithNoCase(path, "ftp://");
}

// The whole file, or false when it cannot be read, is no regular file or is
// larger than kMaxImageBytes (its size is checked before it is read).
bool readImage(const std::string& path, std::string& content) {
  static_assert(kMaxImageBytes == NORXZPK20::TOSSpecific::kMaxCapturedFileSize);
  try {
    content = NORXZPK20::TOSSpecific::CaptureFileLoader(path, false);
    return true;
  } catch (const NORXZPK20::TZPKException&) {
    return false;
  }
}

struct CommandResult {
  int status = kOk;
  std::vector<CVReplyLine> records;  // the mm and module lines
};

class ModuleCommand {
 public:
  ModuleCommand(CVOutputInterface& output, int timeLimitSeconds)
      : output_(output),
        timeLimitSeconds_(timeLimitSeconds),
        lines_([this](const std::string& line) { takeLine(line); },
               [this](std::uint64_t lines, std::uint64_t bytes) {
                 output_.logError(std::to_string(lines) + " reply lines (" + std::to_string(bytes) +
                                  " bytes) of the management module were left out");
               }),
        errorLines_([this](const std::string& line) { takeErrorLine(line); }) {}

  CommandResult run(const std::string& verb, const std::string& user, const std::string& address,
                    const std::string& password, const CVFields& fields, const std::vector<std::string>& payloads) {
    SshEndpoint endpoint;
    if (user.empty() || !sshsession::parseSshAddress(address, kDefaultModulePort, endpoint.host, endpoint.port)) {
      output_.logError("the management module address or user is missing or invalid: \"" + address + "\"");
      result_.status = kInvalidParameters;
      return result_;
    }
    std::optional<std::string> input = encodeRequestInput(fields, payloads);
    if (!input) {
      output_.logError("a parameter of the " + verb + " command holds a line end");
      result_.status = kInvalidParameters;
      return result_;
    }
    endpoint.user = user;
    endpoint.commandTimeLimitSeconds = timeLimitSeconds_;
    endpoint.knownHostsFile = sshsession::knownHostsFileFrom(kKnownHostsVariable);

    output_.log(2, "connecting to the management module " + endpoint.host + " port " +
                       std::to_string(endpoint.port) + " as " + user);
    SshSession session;
    SshStatus opened = session.open(endpoint, password);
    if (opened != SshStatus::kOk) {
      output_.logError(session.lastError());
      result_.status = statusOfSession(opened);
      return result_;
    }
    output_.log(3, "running " + std::string(kProtocolPrefix) + verb);
    int exitStatus = -1;
    SshStatus ran = session.exec(
        kProtocolPrefix + verb, *input,
        [&](const std::string& data, bool isError) { (isError ? errorLines_ : lines_).Add(data); }, exitStatus);
    lines_.Finish();
    errorLines_.Finish();
    reportRepeats();
    if (!errors_.empty()) output_.logError("the management module reported: " + errors_);
    if (errorLinesLeftOut_ > 0) {
      output_.logError(std::to_string(errorLinesLeftOut_) + " more error lines of the management module were left out");
    }
    if (std::uint64_t cut = lines_.cutLines() + errorLines_.cutLines(); cut > 0) {
      output_.logError(std::to_string(cut) + " lines of the management module were longer than " +
                       std::to_string(NORXZPK20::PeerLineLimits{}.maxLineBytes) + " bytes and were cut");
    }
    if (ran != SshStatus::kOk) {
      output_.logError(session.lastError());
      result_.status = statusOfSession(ran);
      return result_;
    }
    output_.log(2, verb + " ended with status " + std::to_string(exitStatus));
    result_.status = exitStatus;
    if (result_.status == kOk && badLines_ > 0) result_.status = kBadReply;
    return result_;
  }

 private:
  // The largest error text kept of one command; more is counted only.
  static constexpr size_t kMaxErrorText = 64u << 10;

  void takeLine(const std::string& line) {
    CVReplyLine reply = parseReplyLine(line);
    switch (reply.kind) {
      case CVReplyLine::Kind::kPrint:
        output_.printLine(reply.text + "\n");
        break;
      case CVReplyLine::Kind::kLog:
        output_.log(reply.level, reply.text);
        break;
      case CVReplyLine::Kind::kMm:
      case CVReplyLine::Kind::kModule:
        result_.records.push_back(reply);
        break;
      case CVReplyLine::Kind::kUnknown:
        takeBadLine(line);
        break;
    }
  }
  // A bad line the module repeats is logged once, with the count of its
  // repeats when another line follows or the command ends.
  void takeBadLine(const std::string& line) {
    ++badLines_;
    std::string shown = line.substr(0, 200);
    if (badLines_ > 1 && shown == lastBadLine_) {
      ++repeats_;
      return;
    }
    reportRepeats();
    lastBadLine_ = shown;
    output_.logError("unexpected reply of the management module: " + shown);
  }
  void reportRepeats() {
    if (repeats_ == 0) return;
    output_.logError("the unexpected reply before was repeated " + std::to_string(repeats_) + " times");
    repeats_ = 0;
  }
  void takeErrorLine(const std::string& line) {
    if (errors_.size() + line.size() + 1 > kMaxErrorText) {
      ++errorLinesLeftOut_;
      return;
    }
    errors_ += line + "\n";
  }

  CVOutputInterface& output_;
  int timeLimitSeconds_;
  CommandResult result_;
  NORXZPK20::PeerLineSplitter lines_;
  NORXZPK20::PeerLineSplitter errorLines_;
  std::string errors_;
  std::uint64_t errorLinesLeftOut_ = 0;
  std::uint64_t badLines_ = 0;
  std::uint64_t repeats_ = 0;
  std::string lastBadLine_;
};

// Adds the image at `path` as a payload, or as a URL the module fetches.
int addImage(const std::string& path, const std::string& name, int missingStatus, CVFields& fields,
             std::vector<std::string>& payloads, CVOutputInterface& output) {
  if (isUrl(path)) {
    fields[name + "-url"] = path;
    output.log(2, name + " from " + urltext::MaskURLCredentials(path));
    return kOk;
  }
  std::string content;
  if (!readImage(path, content)) {
    output.logError("cannot read the image file " + path);
    return missingStatus;
  }
  payloads.push_back(std::move(content));
  fields[name + "-payload"] = std::to_string(payloads.size());
  output.log(2, name + " from " + path);
  return kOk;
}

}  // namespace
}  // namespace qlcv

using namespace qlcv;

CVInterface::CVInterface(CVOutputInterface* output) : output_(output) {}

int CVInterface::inventory(std::string mmUser, std::string mmAddress, std::string mmPassword) {
  CommandResult result =
      ModuleCommand(*output_, commandTimeLimitSeconds_).run("inventory", mmUser, mmAddress, mmPassword, {}, {});
  if (result.status != kOk) return result.status;
  for (const CVReplyLine& record : result.records) {
    const std::vector<std::string>& f = record.fields;
    if (record.kind == CVReplyLine::Kind::kMm) {
      output_->printFormat("\nManagement Module %s\n", mmAddress.c_str());
      output_->printFormat("  Main application firmware: %s\n", f[0].c_str());
      output_->printFormat("  Boot ROM firmware:         %s\n", f[1].c_str());
    } else if (f[1].empty()) {
      output_->printFormat("  I/O bay %2s: empty\n", f[0].c_str());
    } else {
      output_->printFormat("  I/O bay %2s: %s, firmware %s\n", f[0].c_str(), f[1].c_str(), f[2].c_str());
    }
  }
  return kOk;
}

int CVInterface::updateManageModel(std::string mmUser, std::string mmAddress, std::string mmPassword,
                                   std::string file, std::string file2, bool all, bool force) {
  CVFields fields{{"all", all ? "1" : "0"}, {"force", force ? "1" : "0"}};
  std::vector<std::string> payloads;
  if (file.empty()) {
    output_->logError("no management-module image file is given");
    return kMmFileNotFound;
  }
  // The module reads its images from this connection only.
  for (const auto& [path, name] : {std::pair{file, "image1"}, std::pair{file2, "image2"}}) {
    if (path.empty()) continue;
    if (isUrl(path) || !readImage(path, payloads.emplace_back())) {
      output_->logError("cannot read the management-module image file " + path);
      return kMmFileNotFound;
    }
    fields[std::string(name) + "-payload"] = std::to_string(payloads.size());
    output_->log(2, std::string(name) + " from " + path);
  }
  return ModuleCommand(*output_, commandTimeLimitSeconds_)
      .run("update-mm", mmUser, mmAddress, mmPassword, fields, payloads)
      .status;
}

int CVInterface::updateSwitch(std::string mmUser, std::string mmAddress, std::string mmPassword, int bay,
                              std::string ioUser, std::string file, std::string file2, std::string ioPassword,
                              bool all, std::vector<std::string> options) {
  CVFields fields{{"bay", std::to_string(bay)}, {"io-user", ioUser}, {"io-password", ioPassword},
                  {"all", all ? "1" : "0"}};
  std::string joined;
  for (const std::string& option : options) joined += (joined.empty() ? "" : " ") + option;
  fields["options"] = joined;
  std::vector<std::string> payloads;
  if (file.empty()) {
    output_->logError("no I/O image file is given");
    return kIoImageNotFound;
  }
  int status = addImage(file, "image1", kIoImageNotFound, fields, payloads, *output_);
  if (status == kOk && !file2.empty()) status = addImage(file2, "image2", kIoImageNotFound, fields, payloads, *output_);
  if (status != kOk) return status;
  return ModuleCommand(*output_, commandTimeLimitSeconds_)
      .run("update-io", mmUser, mmAddress, mmPassword, fields, payloads)
      .status;
}
