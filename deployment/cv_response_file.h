#pragma once
// Chassis response files: key=value descriptions of a blade chassis (its
// management module, the TFTP/FTP server of the I/O firmware and the I/O
// modules of bays 1 to 10), read into ResponseSettings.

#include <map>
#include <string>

struct ResponseModule {
  std::string user, pass, Filename1, Filename2;
  std::string disable;  // "no" or "yes"
  std::string Type;     // the first word names the vendor
};

struct ResponseSettings {
  std::string tftpipaddr, ftpipaddr, ftpuser, ftppassword;
  std::string mmipaddr, mmuser, mmpass, mmFile1, mmFile2;
  std::string mmdisable;  // "no" or "yes"
  std::map<int, ResponseModule> modules;  // by bay, 1..10
};

// Longer than four characters and ending with ".rsp" (case-sensitive).
bool isResponseFile(const std::string& name);

// Firmware source of an I/O module by its vendor word: 1 TFTP, 2 FTP, 0 none.
int switchVendorClass(const std::string& type);

// Passwords of response files are stored scrambled with the program's own
// 94-entry substitution table over the codes 33..126; other characters
// stay. unscramble undoes scramble.
void unscrambleResponsePassword(std::string& text);
void scrambleResponsePassword(std::string& text);

// Applies one line of a response file (without its line end) to `settings`:
// comments, lines without a value and keys that do not matter are ignored.
void applyResponseLine(const std::string& line, ResponseSettings& settings);
