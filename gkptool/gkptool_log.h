#pragma once
// GKPToolLog: the run log of one gkptool run, a file of its own named by the
// start time. Every entry is opened, appended in one write and closed, so the
// file is complete at any moment.

#include <string>

namespace gkptool {

class GKPToolLog {
 public:
  // The default log directory: SYSTEMDRIVE + "/ORX_Support/gkp/".
  GKPToolLog();
  // The log in `directory` (created with its parents when missing).
  explicit GKPToolLog(const std::string& directory);
  // Appends the closing banner.
  ~GKPToolLog();
  GKPToolLog(const GKPToolLog&) = delete;
  GKPToolLog& operator=(const GKPToolLog&) = delete;

  // Appends one entry: the time prefix and `text`. 0 on success; -1 when the
  // file cannot be written, after a message on standard error.
  int logMessage(const std::string& text);

  const std::string& getDirectory() const { return directory_; }
  const std::string& getFileName() const { return fileName_; }
  const std::string& getPath() const { return path_; }

  static std::string defaultDirectory();

 private:
  void setUp(const std::string& directory);

  std::string directory_;
  std::string fileName_;
  std::string path_;
};

}  // namespace gkptool
