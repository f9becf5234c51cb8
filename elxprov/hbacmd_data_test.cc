/*
 * Tests THbaCmdData at two levels. Table-driven cases feed literal tool output to ParseListHBAs
 * and ParseHBAAttrib and compare the records they append. Fixture tests run FindHbaCmd and Collect
 * against the tool and registry that TFakeHbaCmd writes. They check the records, the raw output,
 * the commands that fake_.Calls() records in order, and the log entries. TimeLimitSeconds is
 * driven through a scoped environment of variables.
 */
#include "elxprov/hbacmd_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/testing/recording_logger.h"
#include "elxprov/fake_hbacmd.h"
#include "platform/zpkos/variables_env.h"

namespace elxprov {
namespace {

using testing::TFakeHbaCmd;
using ::testing::HasSubstr;

using TRecordingLogger = ::RecordingLogger;

// One ListHBAs output, with the port records ParseListHBAs must append for it; the name labels a
// failing case.
struct TListCase {
  const char* name;
  std::string output;
  THbaRecordList ports;
};

// ParseListHBAs pushes the open record at the end in every case, so both an empty output and one
// without any colon give one empty record, not none.
TEST(ParseListHBAs, OutputTable) {
  const TListCase cases[] = {
      {"header lines before the first port belong to it",
       "Manageable HBA List\nHost: srv01\nPort WWN: 1\nNode WWN: n1\nPort WWN: 2\n",
       {{{"Host", "srv01"}, {"Port WWN", "1"}, {"Node WWN", "n1"}}, {{"Port WWN", "2"}}}},
      {"last line without a line feed is read", "Port WWN: 1\nNode WWN: n1",
       {{{"Port WWN", "1"}, {"Node WWN", "n1"}}}},
      {"repeated keys keep the first value", "Port WWN: 1\nFlags: a\nFlags: b\n",
       {{{"Port WWN", "1"}, {"Flags", "a"}}}},
      {"blanks and carriage returns around keys and values",
       " \tPort WWN \t: \v10:00:00:01 \r\n\fNode WWN:\r\n",
       {{{"Port WWN", "10:00:00:01"}, {"Node WWN", ""}}}},
      {"empty output gives one empty port", "", {{}}},
      {"lines without a colon carry nothing", "no entries\n\n", {{}}},
  };
  // A fresh object per case is needed because ParseListHBAs appends to the port list rather than
  // replacing it.
  for (const TListCase& c : cases) {
    THbaCmdData data;
    data.ParseListHBAs(c.output);
    EXPECT_EQ(data.GetPorts(), c.ports) << c.name;
  }
}

struct TAttribCase {
  const char* name;
  std::string output;
  THbaRecord attributes;
};

// ParseHBAAttrib reads entries only after the first line that contains the port's WWN text. So
// "Model: before" is dropped, and an output with no such line still appends an empty record and
// returns 0.
TEST(ParseHBAAttrib, OutputTable) {
  const THbaRecord port = {{"Port WWN", "10:00:01"}};
  const TAttribCase cases[] = {
      {"entries after the line with the WWN",
       "Model: before\nHBA Attributes for 10:00:01\nModel : LP11002\r\nNode WWN: 20:01\n",
       {{"Model", "LP11002"}, {"Node WWN", "20:01"}}},
      {"the WWN line itself is skipped, the last line is read",
       "Port WWN: 10:00:01\nModel: LP11002", {{"Model", "LP11002"}}},
      {"repeated keys keep the first value", "10:00:01\nModel: a\nModel: b\n", {{"Model", "a"}}},
      {"no line holds the WWN", "Model: LP11002\nNode WWN: 20:01\n", {}},
  };
  for (const TAttribCase& c : cases) {
    THbaCmdData data;
    // Every case must return 0 and append exactly one record, even the empty one.
    EXPECT_EQ(data.ParseHBAAttrib(c.output, port), 0) << c.name;
    ASSERT_EQ(data.GetAttributes().size(), 1u) << c.name;
    EXPECT_EQ(data.GetAttributes()[0], c.attributes) << c.name;
  }
  // A port record without "Port WWN" returns -1 and appends nothing, although the output holds
  // entries.
  THbaCmdData data;
  EXPECT_EQ(data.ParseHBAAttrib("Port WWN: 1\nModel: a\n", {{"Node WWN", "n"}}), -1);
  EXPECT_TRUE(data.GetAttributes().empty());
}

// Registry builds the text that fake_.WriteRegistry takes: the key in brackets, then the
// install-directory value line.
class HbaCmdTool : public ::testing::Test {
 protected:
  std::string Registry(const std::string& value, const char* key = THbaCmdData::kRegistryKey) {
    return "[" + std::string(key) + "]\n" + THbaCmdData::kRegistryValue + "=" + value + "\n";
  }

  TFakeHbaCmd fake_;
  TRecordingLogger logger_;
};

// The tool path is the registry directory joined directly to the tool name, so fake_.Dir() must
// end with a separator. The top directory is tried before the HBAnyware subdirectory.
TEST_F(HbaCmdTool, FoundThroughTheRegistry) {
  fake_.WriteTool("exit 0\n");
  THbaCmdData data(logger_);
  EXPECT_EQ(data.FindHbaCmd(), 0);
  EXPECT_EQ(data.GetToolPath(), fake_.Dir() + "HbaCmd.exe");

  // With the top tool removed the search fails until a tool exists under HBAnyware/.
  std::filesystem::remove(fake_.Dir() + "HbaCmd.exe");
  EXPECT_EQ(data.FindHbaCmd(), -1);
  fake_.WriteTool("exit 0\n", "HBAnyware/");
  EXPECT_EQ(data.FindHbaCmd(), 0);
  EXPECT_EQ(data.GetToolPath(), fake_.Dir() + "HBAnyware/HbaCmd.exe");

  // The registry text now names only the Wow64 key, and OpenToolKey's fallback still finds the
  // tool.
  fake_.WriteRegistry(Registry(fake_.Dir(), THbaCmdData::kRegistryKeyWow64));
  EXPECT_EQ(data.FindHbaCmd(), 0);
}

// Each value must fail FindHbaCmd and Collect without starting the tool. Without a separator, the
// path becomes the directory name with "HbaCmd.exe" glued on. An empty or relative value fails the
// leading '/' check.
TEST_F(HbaCmdTool, UnusableRegistryValuesFindNothing) {
  fake_.WriteTool("exit 0\n");
  fake_.WriteTool("exit 0\n", "tool/");
  // The values are tried with the current directory at the fixture, where
  // a relative path would find a tool.
  const std::string cwd = std::filesystem::current_path();
  // Working from the fixture directory, where tools exist both at the top and under tool/, shows
  // that a relative value would otherwise have found one.
  ASSERT_EQ(chdir(fake_.Dir().c_str()), 0);
  std::string dirWithoutSeparator = fake_.Dir();
  dirWithoutSeparator.pop_back();
  const std::pair<const char*, std::string> cases[] = {
      {"no trailing separator", Registry(dirWithoutSeparator)},
      {"empty value", Registry("")},
      {"relative directory", Registry("tool/")},
      {"no value", "[" + std::string(THbaCmdData::kRegistryKey) + "]\nOther=/\n"},
      {"no key", Registry(fake_.Dir(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Emulex")},
  };
  for (const auto& [name, text] : cases) {
    fake_.WriteRegistry(text);
    THbaCmdData data(logger_);
    EXPECT_EQ(data.FindHbaCmd(), -1) << name;
    EXPECT_FALSE(data.Collect()) << name;
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // An empty call record proves that no case ran the tool, not even through Collect.
  EXPECT_EQ(fake_.Calls(), "");
}

// Collect runs ListHBAs once, then per port HBAAttrib followed by PortAttrib, PortStat and
// TargetMapping, each with the port's WWN. A clean run logs nothing.
TEST_F(HbaCmdTool, CollectsTwoPorts) {
  fake_.WriteTwoPortTool();
  THbaCmdData data(logger_);
  std::optional<THbaPortData> result = data.Collect();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->ports.size(), 2u);
  EXPECT_EQ(result->ports[1].at("Port WWN"), TFakeHbaCmd::kPort2);
  ASSERT_EQ(result->attributes.size(), 2u);
  EXPECT_EQ(result->attributes[0].at("Serial Number"), "VM61080357");
  EXPECT_EQ(result->attributes[1].at("Serial Number"), "BT94510422");
  EXPECT_EQ(result->attributes[0].count("Host Name"), 1u);
  EXPECT_EQ(result->attributes[0].count("Flags"), 0u);

  // The expected raw data and call record are built in the same order as Collect's loop, so any
  // reordering fails the test.
  std::string raw = TFakeHbaCmd::ListOutput();
  std::string calls = "ListHBAs\n";
  for (int port : {1, 2}) {
    const std::string wwn = port == 1 ? TFakeHbaCmd::kPort1 : TFakeHbaCmd::kPort2;
    raw += TFakeHbaCmd::AttribOutput(port);
    calls += "HBAAttrib " + wwn + "\n";
    for (const char* command : {"PortAttrib", "PortStat", "TargetMapping"}) {
      raw += TFakeHbaCmd::PortOutput(command, wwn);
      calls += std::string(command) + " " + wwn + "\n";
    }
  }
  EXPECT_EQ(data.GetRawData(), raw);
  EXPECT_EQ(fake_.Calls(), calls);
  EXPECT_TRUE(logger_.entries.empty());
}

// The only record has a Node WWN but no Port WWN, so Collect stops before any per-port run and
// only ListHBAs is recorded.
TEST_F(HbaCmdTool, PortWithoutWWNEndsTheCollection) {
  fake_.WriteTool("echo 'Manageable HBA List'\necho 'Node WWN: 20:01'\n");
  THbaCmdData data(logger_);
  EXPECT_FALSE(data.Collect());
  EXPECT_EQ(fake_.Calls(), "ListHBAs\n");
}

// A time limit of 1 s lets the sleeping tool be ended quickly. Every failure must give exactly one
// entry at level 0, with Run's prefix.
TEST_F(HbaCmdTool, FailingToolGivesNothingAndALogEntry) {
  NORXZPK20::TVariablesEnv variables;
  variables.Set(THbaCmdData::kTimeLimitSetting, "1");
  NORXZPK20::TScopedOSEnv scope(&variables);
  // The HBAAttrib message reads "HBAAttrib 1" because Run appends the first extra argument, the
  // WWN "1" echoed by the list run. A run killed by signal 9 is expected to be logged as exit code
  // 137.
  const std::pair<std::string, std::string> cases[] = {
      {"[ \"$1\" = ListHBAs ] && exit 3\n", "failed with exit code 3"},
      {"[ \"$1\" = HBAAttrib ] && exit 1\n" + std::string("echo 'Port WWN: 1'\n"),
       "HBAAttrib 1 failed with exit code 1"},
      {"sleep 30\n", "was ended after the time limit of 1 s"},
      {"kill -9 $$\n", "failed with exit code 137"},
  };
  for (const auto& [body, logged] : cases) {
    fake_.WriteTool(body);
    TRecordingLogger logger;
    THbaCmdData data(logger);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(data.Collect()) << body;
    // Finishing well under 10 s shows that the limit, not the 30 s sleep, ended the run.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << body;
    ASSERT_EQ(logger.entries.size(), 1u) << body;
    EXPECT_EQ(logger.entries[0].first, 0) << body;
    EXPECT_THAT(logger.entries[0].second, HasSubstr(logged));
    EXPECT_THAT(logger.entries[0].second, ::testing::StartsWith("THbaCmdData::RunHbaCmd() : "));
  }
}

// When one raw-only command fails (exit code 3), the ports and attributes survive and only that
// command's outputs are missing from the raw data.
TEST_F(HbaCmdTool, AFailingRawDataCommandKeepsThePortsAndLeavesItsPartOut) {
  for (const std::string failing : {"PortAttrib", "PortStat", "TargetMapping"}) {
    SCOPED_TRACE(failing);
    fake_.WriteTwoPortTool(failing);
    TRecordingLogger logger;
    THbaCmdData data(logger);
    std::optional<THbaPortData> result = data.Collect();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->ports.size(), 2u);
    ASSERT_EQ(result->attributes.size(), 2u);
    EXPECT_EQ(result->attributes[1].at("Serial Number"), "BT94510422");

    std::string raw = TFakeHbaCmd::ListOutput();
    for (int port : {1, 2}) {
      const std::string wwn = port == 1 ? TFakeHbaCmd::kPort1 : TFakeHbaCmd::kPort2;
      raw += TFakeHbaCmd::AttribOutput(port);
      for (const std::string command : {"PortAttrib", "PortStat", "TargetMapping"}) {
        if (command != failing) raw += TFakeHbaCmd::PortOutput(command, wwn);
      }
    }
    EXPECT_EQ(data.GetRawData(), raw);
    // The failing command runs once per port, so there are two entries, and the second names port
    // 2.
    ASSERT_EQ(logger.entries.size(), 2u);
    EXPECT_THAT(logger.entries[1].second, HasSubstr(failing + " " + TFakeHbaCmd::kPort2 + " failed with exit code 3"));
  }
}

// strtol must consume the whole text and give 1..86400. "7x" fails the end check, "0" and "-2"
// fail the range, and "" or a hidden variable fall back to 300.
TEST(HbaCmdTimeLimit, SettingOrThreeHundredSeconds) {
  const std::pair<const char*, int> cases[] = {
      {"5", 5}, {"", 300}, {"0", 300}, {"-2", 300}, {"abc", 300}, {"7x", 300}};
  NORXZPK20::TVariablesEnv variables;
  NORXZPK20::TScopedOSEnv scope(&variables);
  for (const auto& [text, seconds] : cases) {
    variables.Set(THbaCmdData::kTimeLimitSetting, text);
    EXPECT_EQ(THbaCmdData::TimeLimitSeconds(), seconds) << text;
  }
  variables.Hide(THbaCmdData::kTimeLimitSetting);
  EXPECT_EQ(THbaCmdData::TimeLimitSeconds(), 300);
}

}  // namespace
}  // namespace elxprov
