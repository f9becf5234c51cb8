/*
 * Reads chassis response-file lines into ResponseSettings. applyResponseLine splits each line at
 * its first "=" and matches the key by prefix against the fixed server and management-module keys.
 * Keys starting with "io" go to applyIoKey, which parses bay, field and file number and fills that
 * bay's ResponseModule. Password values are unscrambled in place right after they are stored.
 */
#include "deployment/cv_response_file.h"

#include <cctype>
#include <string_view>

#include "platform/zpkos/os_specific.h"

namespace {

// Position j holds the stored form of the character with code 33 + j.
constexpr std::string_view kScrambleTable = R"tbl(y|:Is?WjmQp0hg=t'7Z#*vcE.{J~N)S_-u]3x8ia;XP5$}9D@KqAe/H\lB+Fd&L[Cw<6"OM(%rf>4VkRUoYzn^T1`G,b!2)tbl";
// One entry for each code 33..126, so kScrambleTable[code - 33] in scrambleResponsePassword is
// always in range.
static_assert(kScrambleTable.size() == 94);

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Only the upper-case prefix gives "no": "FALSE" and "FALSEx" give "no", while "false" or "0" give
// "yes".
std::string disableValue(const std::string& value) { return startsWith(value, "FALSE") ? "no" : "yes"; }

// "io" + bay + field (+ a number for Filename): false when the key has
// another form.
bool splitIoKey(const std::string& key, int& bay, std::string& field, int& number) {
  size_t at = 0;
  while (at < key.size() && std::isalpha(static_cast<unsigned char>(key[at]))) ++at;
  if (key.compare(0, at, "io") != 0) return false;
  size_t digits = at;
  while (at < key.size() && std::isdigit(static_cast<unsigned char>(key[at]))) ++at;
  if (at == digits || at - digits > 2) return false;
  bay = std::stoi(key.substr(digits, at - digits));
  size_t letters = at;
  while (at < key.size() && std::isalpha(static_cast<unsigned char>(key[at]))) ++at;
  if (at == letters) return false;
  field = key.substr(letters, at - letters);
  size_t numberStart = at;
  while (at < key.size() && std::isdigit(static_cast<unsigned char>(key[at]))) ++at;
  // number stays -1 when no digits follow the field or when there are three or more.
  number = at > numberStart && at - numberStart < 3 ? std::stoi(key.substr(numberStart, at - numberStart)) : -1;
  return true;
}

void applyIoKey(const std::string& key, const std::string& value, ResponseSettings& settings) {
  int bay = 0, number = -1;
  std::string field;
  // Bays outside 1..10 are dropped, and operator[] creates a module entry only when one of the
  // fields below matches.
  if (!splitIoKey(key, bay, field, number) || bay < 1 || bay > 10) return;
  if (field == "user") {
    settings.modules[bay].user = value;
  } else if (field == "pass") {
    settings.modules[bay].pass = value;
    unscrambleResponsePassword(settings.modules[bay].pass);
  } else if (field == "Filename" && number == 1) {
    settings.modules[bay].Filename1 = value;
  } else if (field == "Filename" && number == 2) {
    settings.modules[bay].Filename2 = value;
  } else if (field == "disable") {
    settings.modules[bay].disable = disableValue(value);
  } else if (field == "Type") {
    settings.modules[bay].Type = value;
  }
}

}  // namespace

bool isResponseFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".rsp") == 0;
}

// Only the word before the first blank is compared, case-sensitively. "CSCO 3012" gives 1 and "TS
// x" gives 2, while a Type with no blank gives 0 even when it is a listed vendor word.
int switchVendorClass(const std::string& type) {
  size_t blank = type.find(' ');
  if (blank == std::string::npos) return 0;
  const std::string vendor = type.substr(0, blank);
  for (const char* tftp : {"NT", "BNT", "CSCO", "DLNK", "ORX", "SLRM"}) {
    if (vendor == tftp) return 1;
  }
  for (const char* ftp : {"MCDT", "Qlgc", "TS"}) {
    if (vendor == ftp) return 2;
  }
  return 0;
}

void unscrambleResponsePassword(std::string& text) {
  // A core file of this run would hold the password in the clear.
  if (!text.empty()) NORXZPK20::TOSSpecific::DisableCoreDumps();
  // A stored character found at table position j becomes the character with code 33 + j;
  // characters not in the table are left as they are.
  for (char& c : text) {
    size_t j = kScrambleTable.find(c);
    if (j != std::string_view::npos) c = static_cast<char>(33 + j);
  }
}

void scrambleResponsePassword(std::string& text) {
  for (char& c : text) {
    unsigned char code = static_cast<unsigned char>(c);
    // Characters outside 33..126, such as a blank, pass through unchanged.
    if (code >= 33 && code <= 126) c = kScrambleTable[code - 33];
  }
}

void applyResponseLine(const std::string& line, ResponseSettings& settings) {
  if (line.empty() || line[0] == '#') return;
  size_t equals = line.find('=');
  // The key is everything before the first "=", so the value may itself contain "="; neither part
  // is trimmed.
  if (equals == std::string::npos || equals + 1 == line.size()) return;
  const std::string key = line.substr(0, equals);
  const std::string value = line.substr(equals + 1);

  // Keys match by prefix in this order, so trailing text after a known key (for example
  // "mmpassword") still selects that key.
  if (startsWith(key, "tftpipaddr")) {
    settings.tftpipaddr = value;
  } else if (startsWith(key, "ftpipaddr")) {
    settings.ftpipaddr = value;
  } else if (startsWith(key, "ftpuser")) {
    settings.ftpuser = value;
  } else if (startsWith(key, "ftppassword")) {
    settings.ftppassword = value;
    unscrambleResponsePassword(settings.ftppassword);
  } else if (startsWith(key, "mmipaddr")) {
    settings.mmipaddr = value;
  } else if (startsWith(key, "mmuser")) {
    settings.mmuser = value;
  } else if (startsWith(key, "mmpass")) {
    settings.mmpass = value;
    unscrambleResponsePassword(settings.mmpass);
  } else if (startsWith(key, "mmFilename1") || startsWith(key, "mmFilename2")) {
    settings.mmFile1 = value;
  } else if (startsWith(key, "mmFilename3")) {
    settings.mmFile2 = value;
  } else if (startsWith(key, "mmdisable")) {
    settings.mmdisable = disableValue(value);
  } else if (startsWith(key, "io")) {
    applyIoKey(key, value, settings);
  }
}
