// Timed program (not a test): the time GenAssociation takes for every update
// of a generated update pack against a generated inventory, beside the time
// that parsing and populating that pack takes.
//
//   association_bench [--direct]
//
// Inventories of 200 and 2,000 PCI devices, each with one driver and one
// device-to-driver link; packs of 100 and 1,000 driver updates with two
// driver files each, half matched through an Ieac template (adapter drivers)
// and half through an Iem template (drivers), shaped like the shipped ones.
// Times are CPU seconds, the best of three runs. --direct also times the
// factory without its instance cache for the packs of 100 updates (slow:
// about two minutes).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "comparison/association_factory.h"
#include "platform/testing/recording_logger.h"
#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/zpkxmlparse.h"

namespace {

using namespace NORXZPK20;

// A logger that keeps nothing, set to the usual level 2.
class QuietLogger : public ILogger {
 public:
  // Every call is dropped and GetLevel reports 2, so the factory's level-4 detail texts are never
  // built and the "values" entries that are the same for every update are evaluated once and
  // reused, as in a run that logs no details.
  void Log(int, const std::string&) override {}
  void LogSecondary(int, const std::string&) override {}
  void Flush() override {}
  int GetLevel() const override { return 2; }
  void SetLevel(int) override {}
  std::string GetOutputFile() const override { return {}; }
  TZPKStatusCode SetOutputFile(const std::string&) override { return {}; }
};

// The smallest CPU time of `runs` calls of `work`, taken with std::clock, which counts processor
// time of the whole process, not wall time; with runs 0 or less it returns 1e30.
double Cpu(const std::function<void()>& work, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    std::clock_t start = std::clock();
    work();
    best = std::min(best, double(std::clock() - start) / CLOCKS_PER_SEC);
  }
  return best;
}

// One scalar CIM-XML property; Prop("Name", "string", "drv7") gives a PROPERTY element whose VALUE
// is drv7. Names and values are pasted in unescaped, so they must hold no markup characters.
std::string Prop(const char* name, const char* type, const std::string& value) {
  return std::string("<PROPERTY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE>" + value +
         "</VALUE></PROPERTY>\n";
}

// An array property: one VALUE element for each item inside VALUE.ARRAY; an empty vector gives an
// empty VALUE.ARRAY.
std::string ArrayProp(const char* name, const char* type, const std::vector<std::string>& items) {
  std::string s = std::string("<PROPERTY.ARRAY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE.ARRAY>";
  for (const auto& item : items) s += "<VALUE>" + item + "</VALUE>";
  return s + "</VALUE.ARRAY></PROPERTY.ARRAY>\n";
}

// A reference property naming one instance of `cls` by a single string key, the form the link
// instances use to point at a driver and a device.
std::string Ref(const char* name, const char* cls, const char* key, const std::string& value) {
  return std::string("<PROPERTY.REFERENCE NAME=\"") + name + "\"><VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"" +
         cls + "\"><KEYBINDING NAME=\"" + key + "\"><KEYVALUE VALUETYPE=\"string\">" + value +
         "</KEYVALUE></KEYBINDING></INSTANCENAME></VALUE.REFERENCE></PROPERTY.REFERENCE>\n";
}

// The Key qualifier set TRUE, placed inside the key property of each declared class; the
// declaration group declares Key and Association with the default FALSE.
const char kKey[] = "<QUALIFIER NAME=\"Key\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>";

// Devices, their drivers and the links between them.
std::string Inventory(int devices) {
  std::string x = "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><DECLARATION><DECLGROUP>\n";
  x += "<QUALIFIER.DECLARATION NAME=\"Key\" TYPE=\"boolean\"><VALUE>FALSE</VALUE></QUALIFIER.DECLARATION>\n";
  x += "<QUALIFIER.DECLARATION NAME=\"Association\" TYPE=\"boolean\"><VALUE>FALSE</VALUE></QUALIFIER.DECLARATION>\n";
  // The device keyed by DeviceID, the driver identity keyed by InstanceID with Name and Version,
  // and the link class, marked as an association, whose two key references point at a driver
  // (Antecedent) and a device (Dependent).
  x += "<VALUE.OBJECT><CLASS NAME=\"ORXSG_PCIDevice\"><PROPERTY NAME=\"DeviceID\" TYPE=\"string\">" +
       std::string(kKey) + "</PROPERTY><PROPERTY NAME=\"Name\" TYPE=\"string\"/></CLASS></VALUE.OBJECT>\n";
  x += "<VALUE.OBJECT><CLASS NAME=\"ORXSG_DriverIdentity\"><PROPERTY NAME=\"InstanceID\" TYPE=\"string\">" +
       std::string(kKey) +
       "</PROPERTY><PROPERTY NAME=\"Name\" TYPE=\"string\"/><PROPERTY NAME=\"Version\" "
       "TYPE=\"string\"/></CLASS></VALUE.OBJECT>\n";
  x += "<VALUE.OBJECT><CLASS NAME=\"ORXSG_ElementSoftwareIdentity\"><QUALIFIER NAME=\"Association\" "
       "TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER><PROPERTY.REFERENCE NAME=\"Antecedent\" "
       "REFERENCECLASS=\"ORXSG_DriverIdentity\">" +
       std::string(kKey) + "</PROPERTY.REFERENCE><PROPERTY.REFERENCE NAME=\"Dependent\" "
       "REFERENCECLASS=\"ORXSG_PCIDevice\">" + kKey + "</PROPERTY.REFERENCE></CLASS></VALUE.OBJECT>\n";
  // Device d gets DeviceID pci-d, driver d gets InstanceID drv-d, Name drvd and Version 1.(d mod
  // 10).0, and one link ties them; for d = 7 that is pci-7, drv-7, drv7 and 1.7.0. The driver Name
  // has the same form as the file names that the pack puts into %DFN%.
  for (int d = 0; d < devices; ++d) {
    std::string n = std::to_string(d);
    x += "<VALUE.OBJECT><INSTANCE CLASSNAME=\"ORXSG_PCIDevice\">" + Prop("DeviceID", "string", "pci-" + n) +
         Prop("Name", "string", "Adapter " + n) + "</INSTANCE></VALUE.OBJECT>\n";
    x += "<VALUE.OBJECT><INSTANCE CLASSNAME=\"ORXSG_DriverIdentity\">" +
         Prop("InstanceID", "string", "drv-" + n) + Prop("Name", "string", "drv" + n) +
         Prop("Version", "string", "1." + std::to_string(d % 10) + ".0") + "</INSTANCE></VALUE.OBJECT>\n";
    x += "<VALUE.OBJECT><INSTANCE CLASSNAME=\"ORXSG_ElementSoftwareIdentity\">" +
         Ref("Antecedent", "ORXSG_DriverIdentity", "InstanceID", "drv-" + n) +
         Ref("Dependent", "ORXSG_PCIDevice", "DeviceID", "pci-" + n) + "</INSTANCE></VALUE.OBJECT>\n";
  }
  return x + "</DECLGROUP></DECLARATION></CIM>\n";
}

// Driver updates as an update pack describes them (QL402: no class declarations).
std::string Pack(int updates, int devices) {
  // Only ORXTAM_SystemUpdateElement instances, in update order.
  std::string x = "<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><DECLARATION><DECLGROUP>\n";
  for (int u = 0; u < updates; ++u) {
    std::string n = std::to_string(u);
    // Even updates are named "Adapter Driver n" and odd ones "Device Driver n"; only the even
    // names hold the word that the adapter template's UName match entry gives.
    bool adapter = u % 2 == 0;
    std::vector<std::string> machineTypes, os, files, classes;
    // 48 machine types per update, each 7000 + (u + 37m) mod 2999, so all lie in 7000..9998; with
    // the seven OS codes and the six-sentence description they add text to parse that neither
    // template shown here reads.
    for (int m = 0; m < 48; ++m) machineTypes.push_back(std::to_string(7000 + (u + m * 37) % 2999));
    for (int o = 201; o <= 207; ++o) os.push_back(std::to_string(o));
    for (int f = 0; f < 2; ++f) {
      // Two files per update, named drv + ((2u + f) mod devices) + "-#2.f.0": with u = 3, f = 1
      // and 200 devices that is drv7-#2.1.0, which the factory splits at "-#" into %DFN% drv7 and
      // %DFV% 2.1.0. With 200 devices, 100 updates name drv0..drv199 once each and 1,000 updates
      // name each driver ten times; with 2,000 devices, 100 updates name only the first 200.
      files.push_back("drv" + std::to_string((u * 2 + f) % devices) + "-#2." + std::to_string(f) + ".0");
      classes.push_back("1");
    }
    std::string description;
    for (int k = 0; k < 6; ++k) description += "Fixes problem " + std::to_string(u * 6 + k) + " under load. ";
    x += "<VALUE.OBJECT><INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n" +
         Prop("identificationCode", "string", "orx_dd_sim" + n + "-2.0_rhel5_32-64") +
         Prop("Name", "string", std::string(adapter ? "Adapter Driver " : "Device Driver ") + n) +
         Prop("Version", "string", "2.0." + n) + Prop("buildNumber", "string", n) +
         Prop("type", "uint16", "3") + Prop("category", "string", "Network") +
         Prop("payload", "string", "orx_dd_sim" + n + ".tgz") + Prop("description", "string", description) +
         ArrayProp("applicableMachineTypes", "string", machineTypes) +
         ArrayProp("applicableOperatingSystems", "uint16", os) + ArrayProp("driverFiles", "string", files) +
         ArrayProp("driverFilesClassification", "uint16", classes) + "</INSTANCE></VALUE.OBJECT>\n";
  }
  return x + "</DECLGROUP></DECLARATION></CIM>\n";
}

// Match section: type 3, driver files and a fuzzy name match on Adapter. Its seven values entries
// are plain U(property) reads, which the factory takes straight from the update without the
// evaluator. Each file's name and offered version come from %DFN% and %DFV%, and its installed
// version from an Ieac query over the device, link and driver classes.
const char kAdapterTemplate[] =
    "[template]\nTName: Adapter drivers\n[match]\nUtype: 3\nCUsesDriverFiles: True\n"
    "CFuzzyNameMatch: True\nUName: Adapter\n[values]\nAPkgName: U(identificationCode)\nAName: U(Name)\n"
    "AQLPKVersion: U(Version)\nAQLPKBuildID: U(buildNumber)\nACategory: U(category)\nAType: U(type)\n"
    "APayload: U(payload)\n[multiple-values]\nVExactMatch: True\nAMultipleName: %DFN%\n"
    "AMultipleUVer: %DFV%\nAMultipleIVer: "
    "Ieac(ORXSG_PCIDevice,ORXSG_ElementSoftwareIdentity,ORXSG_DriverIdentity::Version,Name::%DFN%)\n";
// The same values and file entries as the adapter template, but with no name condition in its
// match section and with the installed version asked through Iem on the driver class alone.
const char kDriverTemplate[] =
    "[template]\nTName: Device drivers\n[match]\nUtype: 3\nCUsesDriverFiles: True\n[values]\n"
    "APkgName: U(identificationCode)\nAName: U(Name)\nAQLPKVersion: U(Version)\n"
    "AQLPKBuildID: U(buildNumber)\nACategory: U(category)\nAType: U(type)\nAPayload: U(payload)\n"
    "[multiple-values]\nVExactMatch: True\nAMultipleName: %DFN%\nAMultipleUVer: %DFV%\n"
    "AMultipleIVer: Iem(ORXSG_DriverIdentity::Version,Name::%DFN%)\n";

// Asks the "inmem" provider for a namespace named root/cimv2.
std::shared_ptr<ICIMNamespace> NewNamespace() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/cimv2");
}

void Populate(const std::shared_ptr<ICIMNamespace>& ns, const std::string& pack) {
  TCIMXMLParser parser(ns);
  // Pack writes instances without class declarations, so the pack is parsed in QL402 mode; the
  // inventory, which declares its own classes, is parsed in main without it.
  parser.SetQL402Mode();
  parser.Parse(pack);
}

std::vector<std::shared_ptr<ICIMInstance>> Updates(ICIMNamespace& ns) {
  std::vector<std::shared_ptr<ICIMInstance>> updates;
  ns.EnumerateInstances("ORXTAM_SystemUpdateElement", [&](const std::shared_ptr<ICIMInstance>& i) {
    updates.push_back(i);
    return true;
  }, kCIMEnumDeep);
  return updates;
}

// GenAssociation for every update with a fresh factory; returns the number
// of driver-file entries found, so that the work cannot be skipped.
std::size_t GenerateAll(const std::shared_ptr<ICIMNamespace>& ns,
                        const std::vector<std::shared_ptr<ICIMInstance>>& updates, bool cache) {
  // Logger, store, factory and its instance cache are all made inside the call, so each timed run
  // starts with no cached instances, no parsed template sections and an empty store, and the
  // parsing of both templates is timed too.
  QuietLogger logger;
  AssociationStore store;
  AssociationFactory factory(ns, nullptr, &logger, &store, cache);
  factory.addTemplate(ParseTemplate(kAdapterTemplate));
  factory.addTemplate(ParseTemplate(kDriverTemplate));
  std::size_t entries = 0;
  for (const auto& update : updates) {
    const MultiValueRecord* files = factory.GenAssociation(update)->getDriverFiles();
    // A record whose template has no multiple-values section has no driver-file record, hence the
    // null check; the sum counts the rows of every record.
    entries += files != nullptr ? files->size() : 0;
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is examined; any other argument runs the default table.
  bool direct = argc > 1 && std::strcmp(argv[1], "--direct") == 0;
  std::printf("%8s %8s %12s %14s %10s %12s\n", "devices", "updates", "pack MB", "populate s",
              "gen s", "gen/populate");
  for (int devices : {200, 2000}) {
    std::string inventory = Inventory(devices);
    // Reset for each inventory so that the growth line compares 1,000 with 100 updates on the same
    // inventory.
    double previous = 0;
    for (int updates : {100, 1000}) {
      std::string pack = Pack(updates, devices);
      // Each run parses the pack into a new namespace that holds nothing else, so neither the
      // inventory nor an earlier run's instances are counted in populate.
      double populate = Cpu([&] {
        auto ns = NewNamespace();
        Populate(ns, pack);
      });
      // The namespace the factory queries, built once outside any timing from the inventory and
      // then the pack; this namespace and the update list serve every timed run.
      auto ns = NewNamespace();
      TCIMXMLParser(ns).Parse(inventory);
      Populate(ns, pack);
      auto list = Updates(*ns);
      std::size_t entries = 0;
      double gen = Cpu([&] { entries = GenerateAll(ns, list, true); });
      // The last column divides one by the other: 0.5 s to generate against 0.25 s to populate
      // prints 2.00.
      std::printf("%8d %8d %12.2f %14.4f %10.4f %12.2f   (%zu entries)\n", devices, updates,
                  pack.size() / 1e6, populate, gen, gen / populate, entries);
      // Printed on the second row of each inventory: the time for 1,000 updates over the time for
      // 100; a value near 10 means generation time grows in step with the number of updates.
      if (previous > 0) std::printf("%8s %8s 10x updates: %.1fx the time\n", "", "", gen / previous);
      previous = gen;
      if (direct && updates == 100) {
        // One run only, and only for the 100-update packs, because without the cache every
        // instance query goes back to the namespace; entries is overwritten, so this line reports
        // the uncached count.
        double slow = Cpu([&] { entries = GenerateAll(ns, list, false); }, 1);
        std::printf("%8s %8s without the cache: %.3f s (%zu entries)\n", "", "", slow, entries);
      }
    }
  }
  return 0;
}
