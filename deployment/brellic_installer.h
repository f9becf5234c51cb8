#pragma once
// Installer of Brellic packages. A package is recognised by the table of
// 32-bit sizes at its very end (the trailer), whose sum with the trailer's
// own length equals the file size: four sizes for generation 1 (type 4),
// five for generation 2 (type 5). The package is not run itself: one of the
// system's four installer programs, chosen by generation and architecture,
// is started with the package path first and the update's parameters after.

#include <string>
#include <vector>

#include "deployment/update_process.h"

class configurationModel;

class BrellicInstaller {
 public:
  // For the type test.
  explicit BrellicInstaller(const std::string& path);
  BrellicInstaller(const std::string& path, const std::vector<std::string>& params,
                   configurationModel* config, ChildEnvironment environment = {});
  virtual ~BrellicInstaller() = default;

  bool isBrellicPackage() const;
  // 1 for type 4, 2 for type 5, -1 otherwise.
  int getVersion() const;
  // The installer program's exit code; -1 when it could not be started (no
  // program for this generation and architecture, or none installed).
  int install(std::string& output);
  // The installer program for a generation (1, 2) and architecture (1 32-bit,
  // 2 64-bit); "" for any other combination.
  static std::string installerProgram(int generation, int architecture);

 private:
  std::string path;
  std::vector<std::string> params;
  configurationModel* config = nullptr;
  ChildEnvironment environment;
};

// `type` (4 or 5) when the file's trailer is of that type, else 0 (a message
// on standard output says why when the file cannot be read).
int getBrellicPkgTypeID(const std::string& path, int type);
// 4 when the trailer is of type 4, else 5 or 0.
int getBrellicPackageType(const std::string& path);
