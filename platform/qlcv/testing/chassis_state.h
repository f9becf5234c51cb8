#pragma once
// The state of the simulated chassis, kept in a text file of "key=value"
// lines ("#" starts a comment):
//   mm.user=USERID            mm.password=PASSW0RD
//   mm.main.version=50        mm.boot.version=16
//   bays=10
//   bay.<n>.type=<module type; the first word names the vendor>
//   bay.<n>.user=...  bay.<n>.password=...
//   bay.<n>.version=...  bay.<n>.boot.version=...  bay.<n>.options=...
// A bay without a type is empty. Saving rewrites the whole file atomically.
// A hostile module, for tests of the library's bounds:
//   mm.reply=<text>          sent instead of the reply of every command
//                            ("\n", "\e" and "\a" stand for line feed, ESC, BEL)
//   mm.reply.repeat=<n>      that many times; 0: until the client closes the channel
//   mm.reply.trickle=<s>     first one "." every 100 ms for that many seconds
//                            (or until the client closes the channel)

#include <map>
#include <string>

namespace qlcv {

struct ChassisBay {
  std::string type, user, password, version, bootVersion, options;
};

struct ChassisState {
  std::string mmUser, mmPassword, mmMainVersion, mmBootVersion;
  int bays = 10;
  std::map<int, ChassisBay> bay;  // by bay number, 1..bays
  std::string reply;              // the hostile module's reply, escapes decoded
  long replyRepeat = 1;
  int replyTrickle = 0;

  // False when the file cannot be read.
  bool load(const std::string& path);
  // The file text of this state.
  std::string text() const;
  // Writes text() atomically; false on failure.
  bool save(const std::string& path) const;
};

// The vendor word of a module type: the text up to its first blank.
std::string vendorOf(const std::string& type);

}  // namespace qlcv
