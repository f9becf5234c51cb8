// The shipped association templates fit the example machine profile: the
// classes the inventory reads from them are the profile's firmware, driver,
// adapter and link classes.

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/template_loader.h"
#include "platform/testing/recording_logger.h"
#include "inventory/template_class_list.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkxmlparse/namespace_populator.h"

namespace {

// Needs QLPKI_SOURCE_DIR set; the shipped files sit in its parent.
std::string ProjectDir() { return std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/.."; }

TEST(ShippedTemplates, NameTheExampleMachinesFirmwareAndDriverClasses) {
  RecordingLogger logger;
  std::vector<Template> templates;
  ASSERT_TRUE(LoadTemplateDirectory(ProjectDir() + "/assoc_templates", IsInventoryTemplateFileName,
                                    {"no dir\n", "no templates\n", "cannot read "}, logger,
                                    templates));
  std::vector<std::string> classes;
  // AddTemplateClasses skips names already collected, so the expectation is the union across all
  // inventory templates without repeats.
  for (const Template& t : templates) AddTemplateClasses(t, classes, logger);
  EXPECT_EQ(classes, (std::vector<std::string>{"ORXSG_PCIDevice", "ORXSG_ElementSoftwareIdentity",
                                               "ORXSG_DriverIdentity", "ORXSG_FirmwareIdentity"}));

  // Only the schema file is loaded into a fresh in-memory namespace, because the check is that the
  // profile declares each class the templates name.
  auto schema = NORXZPK20::TRootObject::GetNamespaceProviderManager()
                    ->GetProvider("inmem")
                    ->CreateNamespace({}, 0, "root/cimv2");
  NORXZPK20::TNamespacePopulator::PopulateFromXMLFile(
      schema, ProjectDir() + "/examples/machine_profile/10_schema.xml");
  // Streaming the name makes a failure show which class is missing.
  for (const std::string& name : classes) EXPECT_NE(schema->FindClass(name), nullptr) << name;
}

TEST(ShippedTemplates, TheFallbackIsShippedButNotInventoried) {
  RecordingLogger logger;
  std::vector<Template> all;
  // IsTemplateFileName keeps the fallback and default files that the inventory filter drops.
  ASSERT_TRUE(LoadTemplateDirectory(ProjectDir() + "/assoc_templates", IsTemplateFileName,
                                    {"", "", ""}, logger, all));
  int fallbacks = 0;
  // The bool comparison adds 0 or 1, so this counts the templates titled exactly Degraded.
  for (const Template& t : all) fallbacks += TemplateTitle(t) == "Degraded";
  EXPECT_EQ(fallbacks, 1);
  EXPECT_TRUE(logger.entries.empty());
}

}  // namespace
