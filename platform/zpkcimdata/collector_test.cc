// Collection: the host facts, the files each option writes, and the views
// of the collected instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/zpkcimdata/cimdata_helper.h"
#include "platform/zpkcimdata/collector.h"
#include "platform/zpkcimdata/gzip_text.h"
#include "platform/zpkcimdata/host_facts.h"
#include "platform/zpkcimdata/test_support.h"
#include "platform/zpkcore/zpk_exception.h"

namespace NORXZPK20 {
namespace {

TCollectedData CollectFixture() {
  TCollectedData data;
  for (const auto& plugin : HostFactPlugins(Fixture("host"))) {
    TCollectedData found = plugin.run();
    data.insert(data.end(), found.begin(), found.end());
  }
  return data;
}

std::string Value(const TCollectedData& data, const std::string& cls, const std::string& property,
                  size_t index = 0) {
  for (const auto& instance : data) {
    if (instance.className != cls) continue;
    if (index-- > 0) continue;
    const std::string* value = instance.Find(property);
    return value ? *value : "<absent>";
  }
  return "<no instance>";
}

TEST(HostFacts, ReadTheMachineFilesOfAFixtureTree) {
  TCollectedData data = CollectFixture();
  EXPECT_EQ(Value(data, "ORXSG_ComputerSystem", "Name"), "testhost");
  EXPECT_EQ(Value(data, "ORXSG_ComputerSystem", "Manufacturer"), "Maker & Sons");
  EXPECT_EQ(Value(data, "ORXSG_ComputerSystem", "BIOSVersion"), "<absent>");
  EXPECT_EQ(Value(data, "ORXSG_OperatingSystem", "Name"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(Value(data, "ORXSG_OperatingSystem", "Version"), "12");
  EXPECT_EQ(Value(data, "ORXSG_OperatingSystem", "KernelRelease"), "6.1.0-test");
  EXPECT_EQ(Value(data, "ORXSG_Processor", "DeviceID", 1), "CPU1");
  EXPECT_EQ(Value(data, "ORXSG_Processor", "CurrentClockSpeed", 0), "1999");
  EXPECT_EQ(Value(data, "ORXSG_Processor", "CurrentClockSpeed", 1), "<absent>");  // "unknown"
  EXPECT_EQ(Value(data, "ORXSG_Memory", "TotalPhysicalMemory"), "16705761280");
  EXPECT_EQ(Value(data, "ORXSG_DiskDrive", "Size"), "1000204886016");
  EXPECT_EQ(Value(data, "ORXSG_DiskDrive", "Vendor"), "ATA");
  EXPECT_EQ(Value(data, "ORXSG_DiskDrive", "Removable"), "false");
  EXPECT_EQ(Value(data, "ORXSG_NetworkAdapter", "MACAddress"), "52:54:00:12:34:56");
  // Loop devices and the loopback interface are no hardware.
  EXPECT_EQ(std::count_if(data.begin(), data.end(),
                          [](const auto& i) { return i.className == "ORXSG_DiskDrive"; }), 1);
  EXPECT_EQ(std::count_if(data.begin(), data.end(),
                          [](const auto& i) { return i.className == "ORXSG_NetworkAdapter"; }), 1);
}

TEST(HostFacts, AMissingTreeGivesNoInstancesButNoFailure) {
  for (const auto& plugin : HostFactPlugins("/nonexistent/root")) {
    EXPECT_TRUE(plugin.run().empty()) << plugin.name;
  }
}

// True when xmllint reads the text as a well-formed document.
bool WellFormed(const std::string& xml, const TTempDir& dir) {
  const std::string path = dir / "check.xml";
  TOSSpecific::WriteFileAtomic(path, xml);
  std::string output;
  return TOSSpecific::SpawnProcess("xmllint", {"--noout", path}, output, 60) == 0;
}

class Collection : public ::testing::Test {
 protected:
  Collection() : helper_(Settings()) { helper_.SetConsole(console_); }
  TCIMDataSettings Settings() {
    TCIMDataSettings settings = TCIMDataSettings::Defaults("/nonexistent");
    settings.outputDir = out_ / "collected";
    return settings;
  }
  std::vector<std::string> Written() {
    std::vector<std::string> names = TOSSpecific::ListDir(out_ / "collected");
    const size_t stamp = ("ZPK_" + TOSSpecific::GetMachineType() + "_").size() + 14;
    for (auto& name : names) name = name.substr(stamp);  // what follows the time stamp
    return names;
  }
  TTempDir out_;
  std::ostringstream console_;
  TCIMDataHelper helper_;
};

TEST_F(Collection, WritesTheMachineAsGzipCIMXML) {
  ASSERT_EQ(helper_.Collect({}), 0) << console_.str();
  std::vector<std::string> files = TOSSpecific::ListDir(out_ / "collected");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("ZPK_" + TOSSpecific::GetMachineType() + "_", 0), 0u);
  const std::string xml = GzipDecompress(ReadFile(out_ / "collected/" + files[0]));
  EXPECT_TRUE(WellFormed(xml, out_));
  EXPECT_NE(xml.find("<INSTANCE CLASSNAME=\"ORXSG_OperatingSystem\">"), std::string::npos);
  EXPECT_NE(xml.find("<PROPERTY NAME=\"KernelName\" TYPE=\"string\"><VALUE>Linux</VALUE>"),
            std::string::npos);
  EXPECT_NE(xml.find("<INSTANCE CLASSNAME=\"ORXSG_ZPKCollection\">"), std::string::npos);
  EXPECT_NE(console_.str().find("System information collected.\n"), std::string::npos);

  // A second collection in the same second keeps the first file.
  ASSERT_EQ(helper_.Collect({}), 0);
  EXPECT_EQ(TOSSpecific::ListDir(out_ / "collected").size(), 2u);
}

TEST_F(Collection, EachOptionWritesWhatItsTextSays) {
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> written;  // names after the time stamp, sorted
  } cases[] = {
      {{}, {".xml.gz"}},
      {{"x"}, {".xml"}},
      {{"v"}, {".xml.gz", "_html"}},
      {{"dumpxml"}, {".xml.gz", "_dump"}},
      {{"debug"}, {".xml.gz", "_debug.log"}},
      {{"x", "dumpxml", "unknown"}, {".xml", "_dump"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(out_ / "collected");
    ASSERT_EQ(helper_.Collect(c.options), 0) << console_.str();
    EXPECT_EQ(Written(), c.written) << testing::PrintToString(c.options);
  }
}

TEST_F(Collection, OptionFilesHoldTheirContent) {
  ASSERT_EQ(helper_.Collect({"x", "v", "dumpxml", "debug"}), 0);
  const std::string dir = out_ / "collected";
  std::string base;
  for (const auto& name : TOSSpecific::ListDir(dir)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) base = name.substr(0, name.size() - 4);
  }
  ASSERT_FALSE(base.empty());
  EXPECT_TRUE(WellFormed(ReadFile(dir + "/" + base + ".xml"), out_));

  std::vector<std::string> dumps = TOSSpecific::ListDir(dir + "/" + base + "_dump");
  EXPECT_EQ(dumps, (std::vector<std::string>{"01_system.xml", "02_os.xml", "03_processor.xml",
                                             "04_memory.xml", "05_disk.xml", "06_network.xml"}));
  // After each plugin: the first dump has the system alone, the second adds the OS.
  const std::string first = ReadFile(dir + "/" + base + "_dump/01_system.xml");
  EXPECT_NE(first.find("ORXSG_ComputerSystem"), std::string::npos);
  EXPECT_EQ(first.find("ORXSG_OperatingSystem"), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/" + base + "_dump/02_os.xml").find("ORXSG_OperatingSystem"),
            std::string::npos);

  const std::string index = ReadFile(dir + "/" + base + "_html/index.html");
  EXPECT_NE(index.find("<a href=\"ORXSG_Memory.html\">ORXSG_Memory</a> (1)"), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/" + base + "_html/ORXSG_Memory.html").find("<th>TotalPhysicalMemory</th>"),
            std::string::npos);
  const std::string log = ReadFile(dir + "/" + base + "_debug.log");
  EXPECT_NE(log.find("options: x,v,dumpxml,debug"), std::string::npos);
  EXPECT_NE(log.find("plugin processor: "), std::string::npos);
}

TEST_F(Collection, AnOutputDirectoryThatCannotBeMadeFails) {
  TOSSpecific::WriteFileAtomic(out_ / "file", "x");
  TCIMDataSettings settings = Settings();
  settings.outputDir = out_ / "file/collected";
  TCIMDataHelper helper(settings);
  std::ostringstream console;
  helper.SetConsole(console);
  EXPECT_EQ(helper.Collect({}), 1);
  EXPECT_NE(console.str().find("Collection failed: cannot create the output directory"),
            std::string::npos);
}

TEST_F(Collection, PagesAndInstanceListingsShowTheCollectedInstances) {
  ASSERT_EQ(helper_.Collect({}), 0);
  EXPECT_NE(helper_.GetHTMLPage("index").find("ORXSG_OperatingSystem.html"), std::string::npos);
  EXPECT_EQ(helper_.GetHTMLPage("ORXSG_OperatingSystem"), helper_.GetHTMLPage("ORXSG_OperatingSystem.html"));
  EXPECT_NE(helper_.GetHTMLPage("ORXSG_OperatingSystem").find("<td>Linux</td>"), std::string::npos);
  EXPECT_EQ(helper_.GetHTMLPage("../etc/passwd"), "No page named ../etc/passwd");

  console_.str("");
  helper_.ZPKei("ORXSG_OperatingSystem");
  EXPECT_NE(console_.str().find("ORXSG_OperatingSystem\n"), std::string::npos);
  EXPECT_NE(console_.str().find("  KernelName = Linux\n"), std::string::npos);
  console_.str("");
  helper_.ZPKei("ORXSG_NoSuchClass");
  EXPECT_EQ(console_.str(), "No instances of class ORXSG_NoSuchClass\n");
  console_.str("");
  helper_.ZPKeiHttp();
  EXPECT_NE(console_.str().find("<h2>ORXSG_Memory</h2>"), std::string::npos);
  EXPECT_TRUE(WellFormed(console_.str().substr(console_.str().find("<html>")), out_));
}

TEST(Gzip, RoundTripsAndRefusesDamage) {
  std::string text(200000, 'a');
  text += "tail";
  std::string packed = GzipCompress(text);
  EXPECT_LT(packed.size(), text.size() / 10);
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(GzipDecompress(packed), text);
  EXPECT_THROW(GzipDecompress(packed.substr(0, packed.size() / 2)), TZPKException);
}

}  // namespace
}  // namespace NORXZPK20
