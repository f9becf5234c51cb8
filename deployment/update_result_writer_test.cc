// up_result.xml's writer: few whole-file writes for many changes, each
// change on disk soon after it, the last state at the end, failures told.

#include "deployment/update_result_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/fault_injection_env.h"

namespace {

using namespace std::chrono_literals;
using NORXZPK20::TFaultInjectionEnv;

// Counts the renames that put a new up_result.xml in place.
class CountingEnv : public NORXZPK20::TOSEnvWrapper {
 public:
  CountingEnv() : TOSEnvWrapper(NORXZPK20::TOSEnv::Posix()) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (to.find("up_result.xml") != std::string::npos) ++writes;
    return TOSEnvWrapper::Rename(from, to);
  }
  std::atomic<int> writes{0};
};

std::string Fragment(int i, const std::string& status) {
  return "\n\t\t<PACKAGE>" + std::to_string(i) + " " + status + "</PACKAGE>";
}

class ResultWriter : public ::testing::Test {
 protected:
  TempDir dir{"result_writer"};
  std::string path = dir.path() + "/up_result.xml";
  std::vector<std::string> failures;
  UpdateResultWriter::FailureLog log = [this](const std::string& message) { failures.push_back(message); };
};

TEST_F(ResultWriter, ManyQuickChangesAreFewWritesAndTheEndHoldsTheLastState) {
  CountingEnv env;
  NORXZPK20::TScopedOSEnv scoped(&env);
  const int kPackages = 2000;
  std::vector<std::string> packages(kPackages, Fragment(0, "Not Started"));
  UpdateResultWriter writer(path, "<UPDATE><CURRENT>", packages, log);
  const auto start = std::chrono::steady_clock::now();
  writer.setCurrent(0);
  for (int i = 0; i < kPackages; ++i) {
    writer.setPackage(i, Fragment(i, "Running"), i + 1);
    writer.setPackage(i, Fragment(i, "Done"), i + 1);
  }
  ASSERT_TRUE(writer.finish());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Four writes a second at most, the first at once and the last at the end.
  EXPECT_LE(env.writes.load(), 2 + static_cast<int>(seconds * 4)) << seconds << " s";
  const std::string text = ReadFile(path);
  EXPECT_EQ(text, writer.text());
  EXPECT_EQ(text.rfind("<UPDATE><CURRENT>2000</CURRENT>", 0), 0u);
  EXPECT_NE(text.find(Fragment(kPackages - 1, "Done") + "\n\t</CONTENT>\n</UPDATE>"), std::string::npos);
  EXPECT_EQ(text.find("Running"), std::string::npos);
  EXPECT_TRUE(failures.empty());
  // Finished: later changes and calls write nothing more.
  writer.setCurrent(5);
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(ReadFile(path), text);
}

TEST_F(ResultWriter, AChangeReachesTheFileWithoutAnotherChangeOrTheEnd) {
  UpdateResultWriter writer(path, "<U><CURRENT>", {Fragment(0, "Not Started"), Fragment(1, "Not Started")}, log);
  // Polls until the file holds `part`; the time it took.
  auto waitFor = [&](const std::string& part) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400 && ReadFile(path).find(part) == std::string::npos; ++i) std::this_thread::sleep_for(10ms);
    return std::chrono::steady_clock::now() - start;
  };
  writer.setPackage(0, Fragment(0, "Done"), 1);
  waitFor(Fragment(0, "Done"));
  // Right after a write: this change waits for the interval, then comes alone.
  writer.setPackage(1, Fragment(1, "Running"), 2);
  EXPECT_GE(waitFor(Fragment(1, "Running")), 200ms);
  EXPECT_EQ(ReadFile(path), "<U><CURRENT>2</CURRENT>" + Fragment(0, "Done") + Fragment(1, "Running") +
                                "\n\t</CONTENT>\n</UPDATE>");
}

TEST_F(ResultWriter, AFinalWriteThatFailsIsLoggedAndReported) {
  TFaultInjectionEnv faults;
  NORXZPK20::TScopedOSEnv scoped(&faults);
  faults.Fail(TFaultInjectionEnv::Op::kRename, "up_result.xml", ENOSPC);
  UpdateResultWriter writer(path, "<U><CURRENT>", {Fragment(0, "Not Started")}, log);
  writer.setPackage(0, Fragment(0, "Done"), 1);
  EXPECT_FALSE(writer.finish());
  EXPECT_FALSE(writer.finish());
  EXPECT_NE(writer.firstFailure().find("No space left on device"), std::string::npos) << writer.firstFailure();
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures.back().rfind("Cannot open " + path + ". And the error message is ", 0), 0u) << failures.back();
}

TEST_F(ResultWriter, NothingChangedWritesNothing) {
  {
    UpdateResultWriter writer(path, "<U><CURRENT>", {Fragment(0, "Not Started")}, log);
  }
  EXPECT_EQ(ReadFile(path), "");
}

}  // namespace
