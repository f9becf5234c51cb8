#pragma once
// The chassis library: inventory and firmware updates of a blade chassis's
// management module (MM) and I/O modules, spoken to the MM over SSH with
// the command protocol of cv_protocol.h. Each operation connects, logs in
// as the MM user, runs one command and disconnects; it returns 0 or a
// status of cv_status.h, and reports what it does through the caller's
// output sink while it runs (on the calling thread).
//
// Settings: the MM address is "host", "host:port", "[address]:port" or a
// bare IPv6 address (ssh_address.h; port 6090 when none is given); the
// module's host key must be in the known-hosts file named by
// QLCV_KNOWN_HOSTS, else in the user's or the system's (ssh_session.h). Passwords are used for the login or sent on
// the command's input, never logged.

#include <string>
#include <vector>

// What the library shows and logs; implemented by its caller. `format` of
// printFormat is always one of the library's own texts.
class CVOutputInterface {
 public:
  virtual void print(std::string text) = 0;
  virtual void printLine(std::string text) = 0;
  virtual void logInfo(std::string text) = 0;
  virtual void log(int level, std::string text) = 0;
  virtual void logError(std::string text) = 0;
  virtual void printFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual ~CVOutputInterface() = default;
  virtual void printText(std::string text) = 0;
};

class CVInterface {
 public:
  // `output` must outlive this object.
  explicit CVInterface(CVOutputInterface* output);

  // Lists the MM firmware and the module of every I/O bay.
  int inventory(std::string mmUser, std::string mmAddress, std::string mmPassword);

  // Flashes the MM from local image files: `file` the main application,
  // `file2` (may be empty) the boot ROM. Only newer images are flashed;
  // `all` flashes every given image once one is newer, `force` flashes them
  // whatever their version.
  int updateManageModel(std::string mmUser, std::string mmAddress, std::string mmPassword, std::string file,
                        std::string file2, bool all, bool force);

  // Flashes the I/O module in `bay` from a local image file or a tftp:// or
  // ftp:// URL (fetched by the module); `file2` (may be empty) is its boot
  // image. `all` also flashes every other bay with a module of the same
  // vendor and the same login; `options` (-NSSM, -RSSM, -DSS_1, -DSS_2) are
  // handed to the module.
  int updateSwitch(std::string mmUser, std::string mmAddress, std::string mmPassword, int bay, std::string ioUser,
                   std::string file, std::string file2, std::string ioPassword, bool all,
                   std::vector<std::string> options);

  // The longest run of one module command, in seconds (default one hour);
  // a command still running then is given up and ended on the module.
  void setCommandTimeLimit(int seconds) { commandTimeLimitSeconds_ = seconds; }

 private:
  CVOutputInterface* output_;
  int commandTimeLimitSeconds_ = 3600;
};
