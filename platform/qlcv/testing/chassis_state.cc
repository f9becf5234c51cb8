/*
 * Reads and writes the simulated chassis's state file. load resets the state to its defaults and
 * then applies each known key=value line. text renders the module and bay keys back as lines, and
 * save writes that text atomically. vendorOf and decodeEscapes serve the bay types and the hostile
 * reply.
 */
#include "platform/qlcv/testing/chassis_state.h"

#include <fstream>

#include "platform/text/text.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace qlcv {

// With no blank the whole type is the vendor, since find gives npos and substr takes everything.
std::string vendorOf(const std::string& type) { return type.substr(0, type.find(' ')); }

namespace {

std::string decodeEscapes(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash that is the last character is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    char next = value[++i];
    // Any other escaped character stands for itself, so two backslashes give one.
    text += next == 'n' ? '\n' : next == 'e' ? '\x1b' : next == 'a' ? '\a' : next;
  }
  return text;
}

}  // namespace

// The state is reset only after the file has opened, so a failed load leaves it unchanged. Keys
// absent from the file keep the defaults (10 bays, reply repeated once).
bool ChassisState::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  *this = ChassisState();
  std::string line;
  while (NORXZPK20::GetLine(in, line)) {
    // Comment lines, lines without '=' and unknown keys are skipped silently; atoi and atol give 0
    // for a non-numeric value.
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "mm.user") mmUser = value;
    else if (key == "mm.password") mmPassword = value;
    else if (key == "mm.main.version") mmMainVersion = value;
    else if (key == "mm.boot.version") mmBootVersion = value;
    else if (key == "bays") bays = std::atoi(value.c_str());
    else if (key == "mm.reply") reply = decodeEscapes(value);
    else if (key == "mm.reply.repeat") replyRepeat = std::atol(value.c_str());
    else if (key == "mm.reply.trickle") replyTrickle = std::atoi(value.c_str());
    else if (key.rfind("bay.", 0) == 0) {
      // The bay number runs from index 4 to the next dot, and the field is everything after it, so
      // "bay.3.boot.version" gives 3 and "boot.version".
      size_t dot = key.find('.', 4);
      if (dot == std::string::npos) continue;
      int number = std::atoi(key.substr(4, dot - 4).c_str());
      std::string field = key.substr(dot + 1);
      // operator[] creates the bay even when the field is unknown, and a non-numeric number
      // becomes bay 0.
      ChassisBay& b = bay[number];
      if (field == "type") b.type = value;
      else if (field == "user") b.user = value;
      else if (field == "password") b.password = value;
      else if (field == "version") b.version = value;
      else if (field == "boot.version") b.bootVersion = value;
      else if (field == "options") b.options = value;
    }
  }
  return true;
}

std::string ChassisState::text() const {
  // Only the module and bay keys are written; reply, replyRepeat and replyTrickle are not part of
  // the text.
  std::string t = "mm.user=" + mmUser + "\nmm.password=" + mmPassword + "\nmm.main.version=" + mmMainVersion +
                  "\nmm.boot.version=" + mmBootVersion + "\nbays=" + std::to_string(bays) + "\n";
  for (const auto& [number, b] : bay) {
    const std::string prefix = "bay." + std::to_string(number) + ".";
    // Every field of every bay is written, empty ones too, so loading the text gives back the same
    // bays.
    t += prefix + "type=" + b.type + "\n" + prefix + "user=" + b.user + "\n" + prefix + "password=" + b.password +
         "\n" + prefix + "version=" + b.version + "\n" + prefix + "boot.version=" + b.bootVersion + "\n" + prefix +
         "options=" + b.options + "\n";
  }
  return t;
}

bool ChassisState::save(const std::string& path) const {
  try {
    // A TZPKException from the write becomes false.
    NORXZPK20::TOSSpecific::WriteFileAtomic(path, text());
    return true;
  } catch (const NORXZPK20::TZPKException&) {
    return false;
  }
}

}  // namespace qlcv
