// The plug-in as the inventory sees it: through the core library's "cmpi"
// namespace, which loads the providers of a provider list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "elxprov/fake_hbacmd.h"
#include "platform/cmpi/cmpi_provider_module.h"
#include "platform/zpkcore/zpkcore.h"

namespace elxprov {
namespace {

namespace fs = std::filesystem;
using namespace NORXZPK20;

// Registers the cmpi namespace provider and adds every module loaded from dir's provider list. It
// then creates an in-memory "root/cimv2" namespace and hands it to the cmpi namespace as its
// repository. That repository is returned through the out-parameter so tests can inspect the
// classes the providers declared in it. dir must have no trailing separator.
std::shared_ptr<ICIMNamespace> OpenCmpiNamespace(const std::string& dir,
                                                 std::shared_ptr<ICIMNamespace>& repository) {
  cmpi::RegisterNamespaceProvider();
  TNamespaceProviderManager* manager = TRootObject::GetNamespaceProviderManager();
  for (auto& module : cmpi::LoadProviderList(dir)) manager->AddProviderModule("cmpi", module);
  repository = manager->GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
  return manager->GetProvider("cmpi")->CreateNamespace(
      {{"repository", TCIMValue::Namespace(repository)}}, 0, "root/cimv2");
}

// Only non-null properties appear, so two maps compare equal exactly when the same properties are
// set to the same text.
std::map<std::string, std::string> Strings(const ICIMInstance& instance) {
  std::map<std::string, std::string> values;
  instance.ForEachProperty([&](const ICIMPropertyDecl& decl, const TCIMValue& value) {
    if (!value.IsNull()) values[decl.GetName()] = value.GetString();
  });
  return values;
}

class CmpiNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library and its list, in a directory of their own.
    fs::copy_file(std::string(getenv("QLPKI_PROGRAM_DIR")) + "/libelxprov.so",
                  fake_.Dir() + "libelxprov.so");
    chmod((fake_.Dir() + "libelxprov.so").c_str(), 0755);
    // The list holds a comment line, a CRLF-ended line naming the library with two of its
    // providers, and a line naming a library that does not exist. Only the two named providers'
    // classes should be served.
    std::ofstream(fake_.Dir() + cmpi::kProviderListFile)
        << "# providers of this machine\n"
        << "libelxprov.so  ELXHBA_BIOSVersion_Provider ELXHBA_Product_Provider\r\n"
        << "libmissing.so\n";
  }
  testing::TFakeHbaCmd fake_;
};

TEST_F(CmpiNamespace, ServesTheListedProvidersClasses) {
  fake_.WriteTwoPortTool();
  std::shared_ptr<ICIMNamespace> repository;
  // Dir() ends with a separator; substr drops it before the directory is passed on.
  auto ns = OpenCmpiNamespace(fake_.Dir().substr(0, fake_.Dir().size() - 1), repository);

  // The classes are declared in the repository, with what they stand on.
  auto bios = repository->GetClass("ELXHBA_BIOSVersion");
  EXPECT_EQ(bios->GetSuperClassName(), "CIM_BIOSElement");
  EXPECT_EQ(bios->GetKeyNames(), (std::vector<std::string>{"Name", "SoftwareElementID",
                                                           "SoftwareElementState",
                                                           "TargetOperatingSystem", "Version"}));
  EXPECT_EQ(repository->GetClass("CIM_SoftwareElement")->GetPropertyDecl("TargetOperatingSystem")->GetType(),
            kCIMUint16);
  // The SCSI controller provider is in the library but not on the list line, so its class is never
  // declared.
  EXPECT_FALSE(repository->FindClass("ELXHBA_SCSIProtocolController"));  // not listed

  std::vector<std::map<std::string, std::string>> found;
  // The deep enumeration over the base class finds only BIOS version instances, because the
  // firmware provider is not listed. The fake tool has two ports, so there are two instances.
  ns->EnumerateInstances("CIM_SoftwareElement", [&](const std::shared_ptr<ICIMInstance>& i) {
    EXPECT_EQ(i->GetClassName(), "ELXHBA_BIOSVersion");
    found.push_back(Strings(*i));
    return true;
  }, kCIMEnumDeep);
  ASSERT_EQ(found.size(), 2u);
  // Only Name, DeviceID and Version appear, because every other property of these instances is
  // null.
  EXPECT_EQ(found[0], (std::map<std::string, std::string>{
                          {"Name", "Emulex LP11002-M4(20:00:00:00:c9:3c:f7:c1)"},
                          {"DeviceID", "20:00:00:00:c9:3c:f7:c1"},
                          {"Version", "1.71a0"}}));
  EXPECT_EQ(found[1].at("Version"), "3.10a3");

  int products = 0;
  ns->EnumerateInstances("ELXHBA_Product", [&](const std::shared_ptr<ICIMInstance>& i) {
    EXPECT_EQ(i->GetProperty("Vendor")->GetValue().GetString(), "Emulex Corporation");
    // The comma expression counts the instance and then returns true, which continues the
    // enumeration.
    return ++products, true;
  }, kCIMEnumShallow);
  EXPECT_EQ(products, 2);
}

// No tool is written here; enumeration still reports success, with zero instances.
TEST_F(CmpiNamespace, NoToolNoInstances) {
  std::shared_ptr<ICIMNamespace> repository;
  auto ns = OpenCmpiNamespace(fake_.Dir().substr(0, fake_.Dir().size() - 1), repository);
  int count = 0;
  EXPECT_TRUE(ns->EnumerateInstances("ELXHBA_Product", [&](auto&) { return ++count, true; },
                                     kCIMEnumShallow));
  EXPECT_EQ(count, 0);
}

TEST(CmpiProviderList, MissingListOrLibraryGivesNoModules) {
  EXPECT_TRUE(cmpi::LoadProviderList("/nonexistent").empty());
  testing::TFakeHbaCmd fake;
  // Neither entry yields a module: one library is missing and the other is named by a path leading
  // out of the directory, so the list gives an empty result.
  std::ofstream(fake.Dir() + cmpi::kProviderListFile) << "libmissing.so\n../libelxprov.so\n";
  EXPECT_TRUE(cmpi::LoadProviderList(fake.Dir().substr(0, fake.Dir().size() - 1)).empty());
}

TEST(CmpiProviderList, ARepeatedFailureIsLoggedOnceWithItsCount) {
  testing::TFakeHbaCmd fake;
  {
    // The inner scope closes the stream so the list is flushed before LoadProviderList reads it.
    std::ofstream list(fake.Dir() + cmpi::kProviderListFile);
    // 50000 identical failing entries should produce one first entry and one summary entry, not
    // 50000 log lines.
    for (int i = 0; i < 50000; ++i) list << "libmissing.so\n";
    list << "../libelxprov.so\n";
  }
  const std::string log = fake.Dir() + "host.log";
  NORXZPK20::ILogger* logger = NORXZPK20::TRootObject::GetCoreLogger();
  const std::string previous = logger->GetOutputFile();
  ASSERT_TRUE(logger->SetOutputFile(log).IsSuccess());
  EXPECT_TRUE(cmpi::LoadProviderList(fake.Dir().substr(0, fake.Dir().size() - 1)).empty());
  // The earlier output file is restored only if one was set.
  if (!previous.empty()) logger->SetOutputFile(previous);
  std::ifstream in(log);
  std::vector<std::string> missing;
  for (std::string line; std::getline(in, line);) {
    // Entries of earlier tests, logged before the file was named, are in it too.
    if (line.find("libmissing.so not loaded: File not found: " + fake.Dir()) != std::string::npos) {
      missing.push_back(line);
    }
  }
  ASSERT_EQ(missing.size(), 2u);
  // 50000 failures give the first entry plus a summary counting the other 49999.
  EXPECT_THAT(missing[1], ::testing::EndsWith(" (49999 more times)"));
}

}  // namespace
}  // namespace elxprov
