#pragma once
// Test helpers: a temporary directory removed with its contents, and
// whole-file reads. Test code only; it may use the OS directly.

// The standard headers that includers of the former helper relied on.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
 public:
  // Creates "<tmp>/<prefix>.XXXXXX"; a directory that cannot be created
  // ends the test program with a message (a test must not run in "").
  explicit TempDir(const std::string& prefix = "qlpki_test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `content` to `name` in the directory; returns its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
