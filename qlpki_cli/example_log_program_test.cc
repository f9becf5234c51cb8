// The log of the example machine's compare and update runs, at the most
// detailed level and with the time stamps cut, against the log kept in
// testdata/example_run.log: work that makes these runs faster must neither
// lose nor change a line. The runs use a snapshot of the example's pack,
// templates and machine profile (testdata/example_snapshot), so changes of
// the shipped example do not change this log; its payloads are recorder
// scripts. After a deliberate change of what these runs log, replace
// example_run.log by the text this test prints when it fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/testing/program_copy.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The test's source folder, from the test environment.
std::string SourceDir() {
  const char* dir = std::getenv("QLPKI_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

// Each line without its time stamp, the test's own directory as "<dir>" and
// the host name in the log file's name as "<host>".
std::string Normalized(const std::string& log, const std::string& dir) {
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string logName = "QLPKI_" + std::string(host) + "_";
  std::string out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    line = std::regex_replace(line, stamp, "");
    for (size_t at = line.find(dir); at != std::string::npos; at = line.find(dir, at)) line.replace(at, dir.size(), "<dir>");
    for (size_t at = line.find(logName); at != std::string::npos; at = line.find(logName, at)) {
      line.replace(at, logName.size(), "QLPKI_<host>_");
    }
    out += line + "\n";
  }
  return out;
}

// The program copy with the snapshot in place of the example.
void InstallSnapshot(const ProgramCopy& copy) {
  const std::string program = copy.programDir();
  const std::string kSnapshot = SourceDir() + "/testdata/example_snapshot";
  for (const char* dir : {"assoc_templates", "machine_profile"}) {
    fs::remove_all(program + "/" + dir);
    fs::copy(kSnapshot + "/" + dir, program + "/" + dir);
  }
  fs::copy_file(kSnapshot + "/qlpk_7979_example.xml", program + "/qlpk_7979_example.xml",
                fs::copy_options::overwrite_existing);
  // Every payload the pack names: a script that notes its run and succeeds.
  static const std::regex payload(R"(<PROPERTY NAME="payload" TYPE="string">\s*<VALUE>([^<]+)</VALUE>)");
  const std::string pack = ReadFile(kSnapshot + "/qlpk_7979_example.xml");
  std::set<std::string> names;
  for (std::sregex_iterator it(pack.begin(), pack.end(), payload), end; it != end; ++it) names.insert((*it)[1]);
  for (const std::string& name : names) {
    const std::string path = program + "/" + name;
    fs::remove(path);
    std::ofstream(path) << "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" << copy.dir() << "/ran.txt\"\nexit 0\n";
    chmod(path.c_str(), 0755);
  }
}

TEST(ExampleRunLog, CompareAndUpdateLogWhatTheKeptLogHolds) {
  ProgramCopy copy{"example_log"};
  InstallSnapshot(copy);
  const ProgramCopy::Env env{{"ZPK_LOGLEVEL", "4"},
                             {"QLPKI_MACHINE_PROFILE", copy.programDir() + "/machine_profile"}};
  std::string actual;
  int run = 0;
  for (const ProgramCopy::Args& args : {ProgramCopy::Args{"compare", "-x"}, ProgramCopy::Args{"update", "-u", "-x"}}) {
    // One log file per run, under a name of the test's choice.
    ProgramCopy::Env runEnv = env;
    runEnv.emplace_back("ORX_QLPKI_GUI_T", "run" + std::to_string(++run));
    NORXZPK20::TProcessResult result = copy.run("qlpki_cli", args, runEnv, 120);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::string name;
    for (const auto& entry : fs::directory_iterator(copy.logDir)) {
      const std::string file = entry.path().filename().string();
      if (file.find("run" + std::to_string(run)) != std::string::npos && entry.path().extension() == ".log") name = file;
    }
    ASSERT_FALSE(name.empty()) << "no log of run " << run;
    actual += "=== qlpki_cli";
    for (const std::string& arg : args) actual += " " + arg;
    actual += "\n" + Normalized(copy.logFile(name), copy.dir());
  }
  const std::string expected = ReadFile(SourceDir() + "/testdata/example_run.log");
  EXPECT_EQ(actual, expected) << "the log of these runs, to keep after a deliberate change:\n"
                              << actual << "=== end of the log\n";
}

}  // namespace
