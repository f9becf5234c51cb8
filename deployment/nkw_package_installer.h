#pragma once
// Installer of NKW packages: self-extracting executables that carry a
// cabinet after their start. The cabinet is copied out (its stored directory
// names masked), extracted beside the package and flattened; the package's
// sub-type is recognised from the extracted files, and the command that the
// wrapper configuration names runs in the extraction directory instead of
// the package itself.

#include <cstdint>
#include <string>
#include <vector>

#include "deployment/update_process.h"

class configurationModel;

class NKWPackageInstaller {
 public:
  // install() and runConfiguredCommand() results that mean nothing was run,
  // so the caller runs the package as a plain process instead. Commands
  // that ran give their exit code (0..255).
  static constexpr int kCommandNotFound = -1;  // no configuration file or no command line in it
  static constexpr int kNotSupported = -2;     // a sub-type the managed approach does not run

  static constexpr std::int64_t kChunkSize = 131072;
  static constexpr char kSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};

  // For the type test: the path is kept as given.
  explicit NKWPackageInstaller(const std::string& path);
  // For an install: the path is trimmed of blanks and tabs at both ends.
  NKWPackageInstaller(const std::string& path, const std::vector<std::string>& params,
                      configurationModel* config, ChildEnvironment environment = {});
  virtual ~NKWPackageInstaller() = default;

  // The signature is found at an offset greater than 0 (a plain cabinet file
  // is no package).
  bool isNKWPackage() const;
  // Offset of the first occurrence of the pattern, read in 128 KiB chunks;
  // -1 when absent or the length is not positive, -2 when the file cannot be
  // opened ("Failed to open file: %s\n" on standard output).
  static std::int64_t findPattern(const std::string& path, const char* pattern, int length);

  // Removes a leftover `dir`, then copies out, extracts and flattens the
  // cabinet; true when the extraction succeeded.
  bool extract(const std::string& dir);
  // 0 on success, -1 when a file cannot be opened or created, else the
  // extraction's failure status (1).
  int extractCabinet(const std::string& packagePath, const std::string& dir, std::int64_t offset);
  // Masks the stored directory names of a chunk that starts at the cabinet
  // header; other chunks stay as they are.
  static void maskCabinetNames(char* chunk, std::int64_t length);
  // Replaces everything between the leading "\" and the last "\" of the
  // name at `position` by "A" (names with fewer than two "\" stay).
  static void maskCabinetName(char* chunk, const std::string& name, std::int64_t position);
  // Moves every file below `root` up into it and removes the sub-directories.
  void flattenDirectory(const std::string& dir, const std::string& root);

  // 1 ("xd.bat" and "x.bat"), 2 (32- and 64-bit wrapper), 3 (32-bit wrapper
  // only) or -1, from the files of the extraction directory.
  int getSubtype() const;
  // The configured command's exit code, kNotSupported for a sub-type or
  // architecture it does not run, kCommandNotFound.
  int install(std::string& output);
  int runConfiguredCommand(std::string& output, const std::string& configFile);
  // Removes the extraction directory and the cabinet copy.
  void cleanup();

  const std::string& getPath() const { return path; }
  const std::string& getDirectory() const { return directory; }

 private:
  std::string path;
  std::vector<std::string> params;
  std::string directory;
  configurationModel* config = nullptr;
  ChildEnvironment environment;
};
