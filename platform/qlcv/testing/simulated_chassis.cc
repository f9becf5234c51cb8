#include "platform/qlcv/testing/simulated_chassis.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/qlcv/cv_status.h"
#include "platform/qlcv/testing/chassis_state.h"
#include "platform/qlcv/testing/image_fetch.h"

using sshsession::SshCommandOutput;
using sshsession::SshExecRequest;

namespace qlcv {

bool parseImageHeader(const std::string& image, std::string& kind, std::string& version) {
  size_t end = image.find('\n');
  if (end == std::string::npos || end > 200) return false;
  std::string line = image.substr(0, end);
  const std::string magic = "QLCV-IMAGE ";
  if (line.rfind(magic, 0) != 0) return false;
  std::string rest = line.substr(magic.size());
  size_t blank = rest.find(' ');
  if (blank == std::string::npos || blank == 0) return false;
  kind = rest.substr(0, blank);
  version = rest.substr(blank + 1);
  return !version.empty() && version.find(' ') == std::string::npos;
}

int compareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      size_t dot = v.find('.', start);
      out.push_back(v.substr(start, dot - start));
      if (dot == std::string::npos) return out;
      start = dot + 1;
    }
  };
  auto isNumber = [](const std::string& s) {
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  std::vector<std::string> x = parts(a), y = parts(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    std::string p = i < x.size() ? x[i] : "0", q = i < y.size() ? y[i] : "0";
    int order = isNumber(p) && isNumber(q) ? (std::stol(p) > std::stol(q)) - (std::stol(p) < std::stol(q))
                                           : p.compare(q);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

namespace {

class Reply {
 public:
  explicit Reply(SshCommandOutput& out) : out_(out) {}
  void print(const std::string& text) { out_.out(printLine(text) + "\n"); }
  void log(int level, const std::string& text) { out_.out(logLine(level, text) + "\n"); }
  void line(const std::string& text) { out_.out(text + "\n"); }

 private:
  SshCommandOutput& out_;
};

// The payload that `fields[name + "-payload"]` names; false when none.
bool payloadOf(const std::string& name, const CVFields& fields, const std::vector<std::string>& payloads,
               std::string& image) {
  auto it = fields.find(name + "-payload");
  if (it == fields.end()) return false;
  size_t index = static_cast<size_t>(std::atoi(it->second.c_str()));
  if (index < 1 || index > payloads.size()) return false;
  image = payloads[index - 1];
  return true;
}

int inventory(const ChassisState& state, Reply& reply) {
  reply.log(2, "inventory of " + std::to_string(state.bays) + " I/O bays");
  reply.line(mmLine(state.mmMainVersion, state.mmBootVersion));
  for (int number = 1; number <= state.bays; ++number) {
    auto it = state.bay.find(number);
    if (it == state.bay.end()) {
      reply.line(moduleLine(number, "", ""));
    } else {
      reply.line(moduleLine(number, it->second.type, it->second.version));
    }
  }
  return kOk;
}

int updateMm(ChassisState& state, const std::string& statePath, const CVFields& fields,
             const std::vector<std::string>& payloads, Reply& reply) {
  struct Image {
    std::string kind, version;
    std::string* current;
    bool given = false;
  };
  Image images[2] = {{"", "", &state.mmMainVersion}, {"", "", &state.mmBootVersion}};
  const char* names[2] = {"image1", "image2"};
  const char* kinds[2] = {"mm-main", "mm-boot"};
  const int wrongKind[2] = {kMmImageWrongKind, kMmImageWrongSecond};
  for (int i = 0; i < 2; ++i) {
    std::string content;
    if (!payloadOf(names[i], fields, payloads, content)) continue;
    images[i].given = true;
    if (!parseImageHeader(content, images[i].kind, images[i].version)) {
      reply.print("The management module file " + std::to_string(i + 1) + " is no firmware image.");
      return kMmImageInvalid;
    }
    if (images[i].kind != kinds[i]) {
      reply.print("The management module file " + std::to_string(i + 1) + " holds a " + images[i].kind +
                  " image, not a " + kinds[i] + " image.");
      return wrongKind[i];
    }
  }
  if (!images[0].given) return kMmFileNotFound;

  const bool force = fields.count("force") && fields.at("force") == "1";
  const bool all = fields.count("all") && fields.at("all") == "1";
  bool anyNewer = false;
  for (const Image& image : images) {
    if (image.given && compareVersions(image.version, *image.current) > 0) anyNewer = true;
  }
  if (!force && !anyNewer) {
    reply.print("The images are not newer than the installed firmware (main " + state.mmMainVersion + ", boot " +
                state.mmBootVersion + ").");
    return kMmImageNotNewer;
  }
  for (int i = 0; i < 2; ++i) {
    Image& image = images[i];
    if (!image.given) continue;
    if (!force && !all && compareVersions(image.version, *image.current) <= 0) {
      reply.print(std::string("Skipping ") + kinds[i] + " " + image.version + ": installed " + *image.current);
      continue;
    }
    reply.print(std::string("Flashing ") + kinds[i] + " " + *image.current + " -> " + image.version + " ... done");
    *image.current = image.version;
  }
  if (!state.save(statePath)) {
    reply.print("The management module could not store the new firmware.");
    return kMmFlashFailed;
  }
  reply.print("Management module firmware updated.");
  return kOk;
}

// The image of `name`: uploaded, or fetched from its URL.
int ioImage(const std::string& name, const CVFields& fields, const std::vector<std::string>& payloads,
            std::string& image, Reply& reply) {
  if (payloadOf(name, fields, payloads, image)) return kOk;
  auto url = fields.find(name + "-url");
  if (url == fields.end()) return kIoImageNotFound;
  std::string error;
  int status = fetchImage(url->second, image, error);
  if (status != kOk) reply.print("Cannot fetch the I/O image: " + error);
  return status;
}

int updateIo(ChassisState& state, const std::string& statePath, const CVFields& fields,
             const std::vector<std::string>& payloads, Reply& reply) {
  auto field = [&](const std::string& key) {
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
  };
  const std::string bayText = field("bay");
  int number = 0;
  if (!bayText.empty() && bayText.size() < 4 && bayText.find_first_not_of("0123456789") == std::string::npos) {
    number = std::atoi(bayText.c_str());
  }
  if (number < 1 || number > state.bays) {
    reply.print("Bay " + bayText + " is not an I/O bay of this chassis.");
    return kInvalidBay;
  }
  auto found = state.bay.find(number);
  if (found == state.bay.end() || found->second.type.empty()) {
    reply.print("There is no I/O module in bay " + bayText + ".");
    return kIoModuleAbsent;
  }
  ChassisBay& target = found->second;
  if (field("io-user") != target.user || field("io-password") != target.password) {
    reply.print("The I/O module in bay " + bayText + " refused the login.");
    return kIoLoginRefused;
  }
  const std::string vendor = vendorOf(target.type);
  std::string versions[2];
  const char* names[2] = {"image1", "image2"};
  const std::string kinds[2] = {"io-" + vendor, "io-" + vendor + "-boot"};
  for (int i = 0; i < 2; ++i) {
    if (i == 1 && !fields.count("image2-payload") && !fields.count("image2-url")) continue;
    std::string image, kind;
    int status = ioImage(names[i], fields, payloads, image, reply);
    if (status != kOk) return status;
    if (!parseImageHeader(image, kind, versions[i]) || kind != kinds[i]) {
      reply.print("The I/O image " + std::to_string(i + 1) + " is no " + kinds[i] + " image.");
      return kIoImageInvalid;
    }
  }

  for (auto& [other, module] : state.bay) {
    bool same = other == number || (field("all") == "1" && vendorOf(module.type) == vendor &&
                                    module.user == target.user && module.password == target.password);
    if (!same) continue;
    reply.print("Flashing bay " + std::to_string(other) + " (" + module.type + ") " + module.version + " -> " +
                versions[0] + " ... done");
    module.version = versions[0];
    if (!versions[1].empty()) module.bootVersion = versions[1];
    module.options = field("options");
  }
  if (!state.save(statePath)) {
    reply.print("The chassis could not store the new firmware.");
    return kIoGeneralFailure;
  }
  return kOk;
}

}  // namespace

SimulatedChassis::SimulatedChassis(std::string statePath, std::string journalPath)
    : statePath_(std::move(statePath)), journalPath_(std::move(journalPath)) {}

SimulatedChassis::~SimulatedChassis() = default;

bool SimulatedChassis::start(int port) {
  sshsession::SshTestServerOptions options;
  options.port = port;
  options.maxInputBytes = 2 * kMaxImageBytes + 4096;
  server_ = std::make_unique<sshsession::SshTestServer>(
      [this](const std::string& user, const std::string& password) {
        std::lock_guard<std::mutex> lock(mutex_);
        ChassisState state;
        return state.load(statePath_) && !state.mmUser.empty() && user == state.mmUser &&
               password == state.mmPassword;
      },
      [this](const SshExecRequest& request, SshCommandOutput& out) { return handle(request, out); }, options);
  return server_->start();
}

int SimulatedChassis::port() const { return server_ ? server_->port() : 0; }
std::string SimulatedChassis::knownHostsLine() const { return server_->knownHostsLine(); }
std::string SimulatedChassis::otherKnownHostsLine() const { return server_->otherKnownHostsLine(); }

int SimulatedChassis::hostileReply(const ChassisState& state, SshCommandOutput& out) {
  struct Running {
    std::atomic<int>& count;
    explicit Running(std::atomic<int>& c) : count(c) { ++count; }
    ~Running() { --count; }
  } running(running_);
  using Clock = std::chrono::steady_clock;
  const auto trickleEnd = Clock::now() + std::chrono::seconds(state.replyTrickle);
  while (Clock::now() < trickleEnd && out.open()) {
    out.out(".");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (state.reply.empty()) return out.open() ? kOk : -1;
  // Sent in pieces of some size, so a flood is not one write per short line.
  std::string piece;
  long perPiece = std::max<long>(1, static_cast<long>((64u << 10) / state.reply.size()));
  for (long sent = 0; (state.replyRepeat == 0 || sent < state.replyRepeat) && out.open();) {
    long count = state.replyRepeat == 0 ? perPiece : std::min(perPiece, state.replyRepeat - sent);
    piece.clear();
    for (long i = 0; i < count; ++i) piece += state.reply;
    out.out(piece);
    sent += count;
  }
  return out.open() ? kOk : -1;
}

int SimulatedChassis::handle(const SshExecRequest& request, SshCommandOutput& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!journalPath_.empty()) std::ofstream(journalPath_, std::ios::app) << request.user << " " << request.command << "\n";
  Reply reply(out);
  const std::string prefix = kProtocolPrefix;
  if (request.command.rfind(prefix, 0) != 0) return kUnknownCommand;
  const std::string verb = request.command.substr(prefix.size());
  CVFields fields;
  std::vector<std::string> payloads;
  if (!decodeRequestInput(request.input, fields, payloads)) return kBadRequest;
  ChassisState state;
  if (!state.load(statePath_)) {
    reply.print("The chassis state cannot be read.");
    return kMmFlashFailed;
  }
  if (!state.reply.empty() || state.replyTrickle > 0) return hostileReply(state, out);
  if (verb == "inventory") return inventory(state, reply);
  if (verb == "update-mm") return updateMm(state, statePath_, fields, payloads, reply);
  if (verb == "update-io") return updateIo(state, statePath_, fields, payloads, reply);
  return kUnknownCommand;
}

}  // namespace qlcv
