// The shipped association templates over the example machine profile and the
// example update pack: the records the comparison and the update step read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "comparison/association_factory.h"
#include "base/template_loader.h"
#include "platform/testing/recording_logger.h"
#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/namespace_populator.h"

namespace {

using namespace NORXZPK20;

std::string ProjectDir() { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/.."; }

TEST(ShippedAssociations, ExampleMachineAndPack) {
  auto ns = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
  for (const char* file : {"10_schema.xml", "20_server.xml"}) {
    TNamespacePopulator::PopulateFromXMLFile(ns, ProjectDir() + "/examples/machine_profile/" + file);
  }
  TNamespacePopulator::PopulateFromXMLFile(ns, ProjectDir() + "/examples/update_pack/qlpk_7979_example.xml",
                                           {{"QL402Mode", TCIMValue::Boolean(true)}});
  RecordingLogger logger;
  AssociationStore store;
  AssociationFactory factory(ns, nullptr, &logger, &store);
  std::vector<Template> templates;
  ASSERT_TRUE(LoadTemplateDirectory(ProjectDir() + "/assoc_templates", IsTemplateFileName,
                                    {"no dir\n", "no templates\n", "cannot read "}, logger, templates));
  for (Template& t : templates) factory.addTemplate(std::move(t));

  std::map<std::string, Association*> records;
  ns->EnumerateInstances("ORXTAM_SystemUpdateElement", [&](const std::shared_ptr<ICIMInstance>& update) {
    Association* record = factory.GenAssociation(update);
    records[record->getProperty("PkgName")] = record;
    return true;
  }, kCIMEnumDeep);

  Association* uefi = records.at("orx_fw_uefi_gge146a-1.16_linux_32-64");
  const std::map<std::string, std::string> expected{
      {"Name", "System UEFI Firmware Update 1.16"},
      {"QLPKVersion", "1.16"},
      {"QLPKBuildID", "GGE146A"},
      {"InvVersion", "1.10"},
      {"InvBuildID", "GGE142AUS"},
      {"Type", "1"},
      {"Severity", "Critical"},
      {"Reboot", "Reboot Required"},
      {"Order", "100"},
      {"Payload", "orx_fw_uefi_gge146a-1.16_linux_32-64.sh"},
      {"RunCommand", "./orx_fw_uefi_gge146a-1.16_linux_32-64.sh -s"},
      {"AltCommand", "./orx_fw_uefi_gge146a-1.16_linux_32-64.sh -s --force"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(uefi->getProperty(name), value) << name;

  Association* nic = records.at("orx_fw_nic_bcm527-5.2.7_linux_32-64");
  EXPECT_EQ(nic->getProperty("InvVersion"), "5.2.7");
  EXPECT_EQ(nic->getProperty("InvBuildID"), "BCM527");

  // A driver update: the installed driver of the same name, no force command.
  Association* netdrv = records.at("orx_dd_netdrv-2.2.0_rhel5_32-64");
  // (The pack lists the driver once per OS and architecture; the query step
  // keeps the entries of this system, here all are read.)
  const MultiValueRecord* files = netdrv->getDriverFiles();
  ASSERT_NE(files, nullptr);
  ASSERT_GE(files->size(), 1u);
  for (std::size_t i = 0; i < files->size(); ++i) {
    EXPECT_EQ(files->getEntry(i), std::make_pair(std::string("netdrv"), std::string("2.2.0")));
    EXPECT_EQ(files->getInstalled(i), "2.0");
  }
  EXPECT_EQ(netdrv->getProperty("Reboot"), "Not Required");
  EXPECT_EQ(netdrv->getProperty("AltCommand"), "");
  EXPECT_FALSE(netdrv->getProperty("RunCommand").empty());

  // Every update gets a record with its update id, whichever template applies.
  for (const auto& [id, record] : records) EXPECT_FALSE(id.empty()) << record->getProperty("uid");
}

}  // namespace
