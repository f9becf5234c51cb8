// Collection: the host facts, the files each option writes, and the views
// of the collected instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/zpkcimdata/cim_sources.h"
#include "platform/zpkcimdata/cimdata_helper.h"
#include "platform/zpkcimdata/collected_namespace.h"
#include "platform/zpkcimdata/collector.h"
#include "platform/gziptext/gzip_text.h"
#include "platform/zpkcimdata/host_facts.h"
#include "platform/zpkcimdata/html_pages.h"
#include "platform/zpkcimdata/test_support.h"
#include "platform/zpkcore/cim_compare.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_schema_helper.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace NORXZPK20 {
namespace {

// Runs every host-fact source directly on the fixture tree, without a namespace, and joins their
// facts in source order.
TCollectedData CollectFixture() {
  TCollectedData data;
  for (const auto& plugin : HostFactSources(Fixture("host"))) {
    TCollectedData found = plugin.run();
    data.insert(data.end(), found.begin(), found.end());
  }
  return data;
}

// Returns a property of the index-th instance of cls, zero-based and counting only that class; the
// postfix decrement skips index matches first. "<absent>" means that instance lacks the property,
// and "<no instance>" means the class has too few instances.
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

// Values read from the fixture host tree; a property whose source file lacks it is left out rather
// than given an empty value.
TEST(HostFacts, ReadTheMachineFilesOfAFixtureTree) {
  TCollectedData data = CollectFixture();
  EXPECT_EQ(Value(data, "ORXSG_HostComputerSystem", "Name"), "testhost");
  EXPECT_EQ(Value(data, "ORXSG_HostComputerSystem", "Manufacturer"), "Maker & Sons");
  EXPECT_EQ(Value(data, "ORXSG_HostComputerSystem", "BIOSVersion"), "<absent>");
  EXPECT_EQ(Value(data, "ORXSG_HostOperatingSystem", "Name"), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(Value(data, "ORXSG_HostOperatingSystem", "Version"), "12");
  EXPECT_EQ(Value(data, "ORXSG_HostOperatingSystem", "KernelRelease"), "6.1.0-test");
  EXPECT_EQ(Value(data, "ORXSG_HostProcessor", "DeviceID", 1), "CPU1");
  EXPECT_EQ(Value(data, "ORXSG_HostProcessor", "CurrentClockSpeed", 0), "1999");
  EXPECT_EQ(Value(data, "ORXSG_HostProcessor", "CurrentClockSpeed", 1), "<absent>");  // "unknown"
  EXPECT_EQ(Value(data, "ORXSG_HostMemory", "TotalPhysicalMemory"), "16705761280");
  EXPECT_EQ(Value(data, "ORXSG_HostDiskDrive", "Size"), "1000204886016");
  EXPECT_EQ(Value(data, "ORXSG_HostDiskDrive", "Vendor"), "ATA");
  EXPECT_EQ(Value(data, "ORXSG_HostDiskDrive", "Removable"), "false");
  EXPECT_EQ(Value(data, "ORXSG_HostNetworkAdapter", "MACAddress"), "52:54:00:12:34:56");
  // Loop devices and the loopback interface are no hardware.
  EXPECT_EQ(std::count_if(data.begin(), data.end(),
                          [](const auto& i) { return i.className == "ORXSG_HostDiskDrive"; }), 1);
  EXPECT_EQ(std::count_if(data.begin(), data.end(),
                          [](const auto& i) { return i.className == "ORXSG_HostNetworkAdapter"; }), 1);
}

// Each source must tolerate a missing root by returning no facts instead of throwing; the plugin
// name identifies any source that does not.
TEST(HostFacts, AMissingTreeGivesNoInstancesButNoFailure) {
  for (const auto& plugin : HostFactSources("/nonexistent/root")) {
    EXPECT_TRUE(plugin.run().empty()) << plugin.name;
  }
}

// True when xmllint reads the text as a well-formed document.
bool WellFormed(const std::string& xml, const TTempDir& dir) {
  // Needs xmllint on the path; the check file is overwritten on each call, and success means exit
  // status 0.
  const std::string path = dir / "check.xml";
  TOSSpecific::WriteFileAtomic(path, xml);
  std::string output;
  return TOSSpecific::SpawnProcess("xmllint", {"--noout", path}, output, 60) == 0;
}

class Collection : public ::testing::Test {
 protected:
  // helper_ is declared after out_ and console_, so both already exist when Settings() reads out_
  // and the console is attached.
  Collection() : helper_(Settings()) { helper_.SetConsole(console_); }
  TCIMDataSettings Settings() {
    TCIMDataSettings settings = TCIMDataSettings::Defaults("/nonexistent");
    settings.outputDir = out_ / "collected";
    return settings;
  }
  // Cuts "ZPK_" + machine type + "_" and the 14-character stamp from each name: with machine type
  // "m" the first 20 characters go, leaving for example ".xml.gz" or "_html".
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

// The instances of a CIM-XML document, read back by the project's parser.
TCollectedData ReadBack(const std::string& xml) {
  // Parses into a fresh namespace and takes its text view, so tests check what the written
  // document holds and not the collector's own namespace.
  auto ns = NewCollectionNamespace();
  TCIMXMLParser(ns).Parse(xml);
  return InstancesOf(ns);
}

// One plain collection must leave exactly one file with the machine prefix, well-formed once
// decompressed, holding the host facts and a collection instance.
TEST_F(Collection, WritesTheMachineAsGzipCIMXML) {
  ASSERT_EQ(helper_.Collect({}), 0) << console_.str();
  std::vector<std::string> files = TOSSpecific::ListDir(out_ / "collected");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("ZPK_" + TOSSpecific::GetMachineType() + "_", 0), 0u);
  const std::string xml = GzipDecompress(ReadFile(out_ / "collected/" + files[0]));
  EXPECT_TRUE(WellFormed(xml, out_));
  TCollectedData data = ReadBack(xml);
  EXPECT_EQ(Value(data, "ORXSG_HostOperatingSystem", "KernelName"), "Linux");
  // Dropping the 7 characters of ".xml.gz" leaves the base, which the collection instance stores
  // as its Name.
  EXPECT_EQ(Value(data, "ORXSG_ZPKCollection", "Name"), files[0].substr(0, files[0].size() - 7));
  EXPECT_EQ(Value(data, "ORXSG_ZPKCollection", "Plugins"),
            "plugin,cmpi,system,os,processor,memory,disk,network");
  EXPECT_NE(console_.str().find("  os: 1 instance(s)\n"), std::string::npos);
  EXPECT_NE(console_.str().find("System information collected.\n"), std::string::npos);

  // A second collection in the same second keeps the first file.
  ASSERT_EQ(helper_.Collect({}), 0);
  // If the stamp repeats, UnusedBase gives the second run a _2 name; either way two files must now
  // exist.
  EXPECT_EQ(TOSSpecific::ListDir(out_ / "collected").size(), 2u);
}

// Each row lists the suffixes a set of option words must produce; the unknown word in the last row
// is ignored and writes nothing.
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
    // Cleared for each row, so Written() sees only this row's results.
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
    // With x set, the main file is the only name here ending in ".xml", so it yields the base.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) base = name.substr(0, name.size() - 4);
  }
  ASSERT_FALSE(base.empty());
  EXPECT_TRUE(WellFormed(ReadFile(dir + "/" + base + ".xml"), out_));

  std::vector<std::string> dumps = TOSSpecific::ListDir(dir + "/" + base + "_dump");
  // Two-digit numbers in plugin order, and ".xml" because x also applies to the dumps.
  EXPECT_EQ(dumps, (std::vector<std::string>{"01_plugin.xml", "02_cmpi.xml", "03_system.xml",
                                             "04_os.xml", "05_processor.xml", "06_memory.xml",
                                             "07_disk.xml", "08_network.xml"}));
  // After each plugin: the system dump has the system alone, the next adds the OS.
  TCollectedData system = ReadBack(ReadFile(dir + "/" + base + "_dump/03_system.xml"));
  // Dumps accumulate: the third dump holds only the system instance, so the first two plugins
  // added nothing here, and the OS dump then holds two.
  ASSERT_EQ(system.size(), 1u);
  EXPECT_EQ(system[0].className, "ORXSG_HostComputerSystem");
  EXPECT_EQ(ReadBack(ReadFile(dir + "/" + base + "_dump/04_os.xml")).size(), 2u);

  const std::string index = ReadFile(dir + "/" + base + "_html/index.html");
  // The index links each class page and shows its instance count in parentheses.
  EXPECT_NE(index.find("<a href=\"ORXSG_HostMemory.html\">ORXSG_HostMemory</a> (1)"), std::string::npos);
  EXPECT_NE(ReadFile(dir + "/" + base + "_html/ORXSG_HostMemory.html").find("<th>TotalPhysicalMemory</th>"),
            std::string::npos);
  const std::string log = ReadFile(dir + "/" + base + "_debug.log");
  // The options appear in the fixed order Text() uses.
  EXPECT_NE(log.find("options: x,v,dumpxml,debug"), std::string::npos);
  EXPECT_NE(log.find("plugin processor: "), std::string::npos);
}

// Page names must stay in the HTML folder: in "../../x" each '.' and '/' becomes '_', so six
// characters give "______x.html", while '-' is kept.
TEST(HTMLPages, PageNamesOfAnyClassNameStayInTheirDirectory) {
  TCollectedData data(2);
  data[0].className = "../../x";
  data[1].className = "ORXSG_Host-1";
  std::vector<std::string> names;
  for (const auto& [name, page] : HTMLPages(data)) names.push_back(name);
  // The expected order is the byte order of the names: 'O' sorts before '_', which sorts before
  // 'i'.
  EXPECT_EQ(names, (std::vector<std::string>{"ORXSG_Host-1.html", "______x.html", "index.html"}));
  // The link target is the safe name, but the link text is the class name unchanged.
  EXPECT_NE(HTMLPages(data)["index.html"].find("<a href=\"______x.html\">../../x</a>"), std::string::npos);
}

// A regular file where a folder is needed makes the output directory impossible; Collect then
// returns 1 and prints the reason.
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
  EXPECT_NE(helper_.GetHTMLPage("index").find("ORXSG_HostOperatingSystem.html"), std::string::npos);
  // GetHTMLPage accepts a page name with or without ".html" and answers a name that is no page
  // with a message.
  EXPECT_EQ(helper_.GetHTMLPage("ORXSG_HostOperatingSystem"), helper_.GetHTMLPage("ORXSG_HostOperatingSystem.html"));
  EXPECT_NE(helper_.GetHTMLPage("ORXSG_HostOperatingSystem").find("<td>Linux</td>"), std::string::npos);
  EXPECT_EQ(helper_.GetHTMLPage("../etc/passwd"), "No page named ../etc/passwd");

  // Clears the captured console so each check sees only the next call's output.
  console_.str("");
  helper_.ZPKei("ORXSG_HostOperatingSystem");
  EXPECT_NE(console_.str().find("ORXSG_HostOperatingSystem\n"), std::string::npos);
  EXPECT_NE(console_.str().find("  KernelName = Linux\n"), std::string::npos);
  console_.str("");
  helper_.ZPKei("ORXSG_NoSuchClass");
  EXPECT_EQ(console_.str(), "No instances of class ORXSG_NoSuchClass\n");
  console_.str("");
  helper_.ZPKeiHttp();
  EXPECT_NE(console_.str().find("<h2>ORXSG_HostMemory</h2>"), std::string::npos);
  // Only the part from "<html>" on is checked, so text printed before it does not count.
  EXPECT_TRUE(WellFormed(console_.str().substr(console_.str().find("<html>")), out_));
}

TEST(CollectedNamespace, FactsBecomeTypedInstances) {
  auto ns = NewCollectionNamespace();
  TCollectedInstance memory{"ORXSG_HostMemory", {}};
  memory.Add("TotalPhysicalMemory", "16705761280", "uint64");
  TCollectedInstance disk{"ORXSG_HostDiskDrive", {}};
  disk.Add("Name", "sda");
  disk.Add("Removable", "false", "boolean");
  TCollectedInstance second{"ORXSG_HostDiskDrive", {}};
  second.Add("Name", "sdb");
  // Each class is declared from the facts that carry it, and the third Add argument gives the
  // property's CIM type, as the two checks below confirm.
  EXPECT_EQ(AddCollectedInstances(ns, {memory, disk, second}), 3u);
  EXPECT_EQ(ns->GetClass("ORXSG_HostMemory")->GetPropertyDecl("TotalPhysicalMemory")->GetType(),
            kCIMUint64);
  EXPECT_EQ(ns->GetClass("ORXSG_HostDiskDrive")->GetPropertyDecl("Removable")->GetType(), kCIMBoolean);
  TCollectedData view = InstancesOf(ns);
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(Value(view, "ORXSG_HostDiskDrive", "Name", 1), "sdb");
  EXPECT_EQ(Value(view, "ORXSG_HostDiskDrive", "Removable", 1), "<absent>");  // null stays out
  // A boolean given as "false" comes back in the view as upper-case text.
  EXPECT_EQ(Value(view, "ORXSG_HostDiskDrive", "Removable", 0), "FALSE");
}

// The provider modules beside the programs: the machine-profile module
// serves the example server, and a collection carries it beside the host.
TEST(CIMSources, CollectTheDataOfTheProviderModules) {
  // Module files are looked for in the directory QLPKI_PROGRAM_DIR names, or else the current one;
  // the profile variable is overwritten so the machine-profile module reads it.
  const std::string programDir = TOSSpecific::GetEnv("QLPKI_PROGRAM_DIR").value_or(".");
  setenv("QLPKI_MACHINE_PROFILE", (programDir + "/machine_profile").c_str(), 1);
  TTempDir out;
  std::ostringstream console;
  TCollectOutcome outcome = CollectSystemInformation(MachinePlugins(Fixture("host"), programDir),
                                                     TCollectOptions{}, out / "c", console);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_NE(console.str().find("  plugin: "), std::string::npos);
  // The module plugin must report instances, not merely succeed.
  EXPECT_EQ(console.str().find("  plugin: 0 instance(s)"), std::string::npos) << console.str();

  auto back = NewCollectionNamespace();
  TCIMXMLParser(back).Parse(GzipDecompress(ReadFile(outcome.dataFile)));
  EXPECT_EQ(TCIMSchemaHelper::GetMTM(back), "7979AC1");  // the profile's server
  EXPECT_EQ(Value(InstancesOf(back), "ORXSG_HostComputerSystem", "Name"), "testhost");
  std::string difference;
  // The document read back must equal the namespace the collection kept; otherwise the first
  // difference is printed.
  EXPECT_TRUE(TCIMCompare::Equal(*outcome.collected, *back, &difference)) << difference;
}

TEST(Gzip, RoundTripsAndRefusesDamage) {
  std::string text(200000, 'a');
  text += "tail";
  std::string packed = GzipCompress(text);
  // 200000 repeated characters must compress below a tenth of their size, and the output must
  // start with the gzip magic bytes.
  EXPECT_LT(packed.size(), text.size() / 10);
  EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(GzipDecompress(packed), text);
  // Half a compressed stream must raise TZPKException rather than return partial text.
  EXPECT_THROW(GzipDecompress(packed.substr(0, packed.size() / 2)), TZPKException);
}

}  // namespace
}  // namespace NORXZPK20
