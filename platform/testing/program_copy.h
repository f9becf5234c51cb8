#pragma once
// A temporary copy of the built program directory ($QLPKI_PROGRAM_DIR) for
// tests that run the real programs as a user would start them: the copy sits
// in "<dir>/program", the log directory defaults to "<dir>/logs", and every
// run gets QLPKI_LOGDIR. Test code only.

#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_specific.h"

class ProgramCopy {
 public:
  using Args = std::vector<std::string>;
  using Env = std::vector<std::pair<std::string, std::string>>;

  // Copies the program directory; the directory is made readable to every
  // user so that a run as an unprivileged user can reach the programs.
  explicit ProgramCopy(const std::string& prefix = "qlpki_run");
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& dir() const { return tmp_.path(); }
  std::string programDir() const { return dir() + "/program"; }

  // The request that runs `program` of the copy in dir() with `args`; `env`
  // is added to the environment, followed by QLPKI_LOGDIR=logDir.
  NORXZPK20::TProcessRequest request(const std::string& program, const Args& args, Env env = {},
                                     int timeLimitSeconds = 60) const;
  NORXZPK20::TProcessResult run(const std::string& program, const Args& args, Env env = {},
                                int timeLimitSeconds = 60) const;

  // Writes `content` to `name` below dir(); returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    return tmp_.Write(name, content);
  }
  // The file `name` of the log directory, "" when it cannot be read.
  std::string logFile(const std::string& name) const { return ReadFile(logDir + "/" + name); }
  // The text of every *.log file of the log directory, "" when it is absent.
  std::string logs() const;

  // Where the runs write their logs; a test may point it elsewhere.
  std::string logDir;

 private:
  TempDir tmp_;
};
