/*
 * Builds update-pack CIM-XML as plain strings for tests. Property and ArrayProperty append one
 * property each, and UpdateInstanceXml turns an UpdateSpec into an update instance, leaving out
 * some properties when their fields are empty. PackDescriptorXml puts the default product instance
 * first, then each update, and CimDocument wraps the result in the CIM declaration. Values are
 * inserted as given, with no escaping.
 */
#include "inventory/testing/update_pack_builder.h"

namespace {

void Property(std::string& out, const std::string& name, const std::string& type, const std::string& value) {
  // Each tag gets a line of its own. For example, ("Version", "string", "1.00") gives the PROPERTY
  // line, then "<VALUE>1.00</VALUE>", then the closing line.
  out += "<PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\">\n<VALUE>" + value + "</VALUE>\n</PROPERTY>\n";
}

void ArrayProperty(std::string& out, const std::string& name, const std::string& type,
                   const std::vector<std::string>& items) {
  // An empty list still writes the array property, holding no VALUE lines.
  out += "<PROPERTY.ARRAY NAME=\"" + name + "\" TYPE=\"" + type + "\">\n<VALUE.ARRAY>\n";
  for (const std::string& item : items) out += "<VALUE>" + item + "</VALUE>\n";
  out += "</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n";
}

}  // namespace

std::string UpdateInstanceXml(const UpdateSpec& u) {
  std::string out = "<VALUE.OBJECT>\n<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n";
  Property(out, "identificationCode", "string", u.id);
  Property(out, "type", "uint16", std::to_string(u.type));
  Property(out, "category", "string", u.category);
  // An update without a name takes its id as its Name.
  Property(out, "Name", "string", u.name.empty() ? u.id : u.name);
  Property(out, "Version", "string", u.version);
  Property(out, "buildNumber", "string", u.build);
  ArrayProperty(out, "orderedMachineTypeList", "string", u.machineTypes);
  ArrayProperty(out, "orderedOSList", "uint32", u.oses);
  ArrayProperty(out, "orderedOSArchitectureList", "uint32", u.arches);
  ArrayProperty(out, "supersede", "string", u.supersede);
  // Each driver file becomes entry i of four parallel arrays. With no driver files, none of the
  // four properties is written.
  if (!u.driverFiles.empty()) {
    std::vector<std::string> entries, oses, arches, classes;
    for (const DriverFileSpec& d : u.driverFiles) {
      entries.push_back(d.entry);
      oses.push_back(d.os);
      arches.push_back(d.arch);
      classes.push_back(d.classification);
    }
    ArrayProperty(out, "driverFiles", "string", entries);
    ArrayProperty(out, "driverFilesOS", "uint32", oses);
    ArrayProperty(out, "driverFilesOSArchitecture", "uint32", arches);
    ArrayProperty(out, "driverFilesClassification", "uint32", classes);
  }
  // Left out when empty, so a test can build an update with no updateSelection property and one
  // with it set to a value.
  if (!u.selection.empty()) Property(out, "updateSelection", "string", u.selection);
  if (!u.description.empty()) Property(out, "description", "string", u.description);
  // Every update gets a payload named after its id, for example "orx_a.sh".
  Property(out, "payload", "string", u.id + ".sh");
  return out + "</INSTANCE>\n</VALUE.OBJECT>\n";
}

std::string ProductInstanceXml(const std::vector<std::string>& machineTypes,
                               const std::vector<std::string>& oses) {
  std::string out = "<VALUE.OBJECT>\n<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n";
  // Every descriptor built here carries the same product id and version, and only its machine
  // types and OS ids vary.
  Property(out, "IdentifyingNumber", "string", "orx_qlpk_lnx_test100a-1.00_anyos");
  Property(out, "Version", "string", "1.00");
  ArrayProperty(out, "applicableMachineTypes", "string", machineTypes);
  ArrayProperty(out, "applicableOperatingSystems", "uint16", oses);
  return out + "</INSTANCE>\n</VALUE.OBJECT>\n";
}

std::string UpdateClassXml() {
  // The class declares only identificationCode.
  return "<VALUE.OBJECT>\n<CLASS NAME=\"ORXTAM_SystemUpdateElement\">\n"
         "<PROPERTY NAME=\"identificationCode\" TYPE=\"string\"></PROPERTY>\n"
         "</CLASS>\n</VALUE.OBJECT>\n";
}

std::string CimDocument(const std::string& instances) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
         "<DECLARATION>\n<DECLGROUP>\n" +
         instances + "</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
}

std::string PackDescriptorXml(const std::vector<UpdateSpec>& updates) {
  // The default arguments give a product for machine type 7979 and OS 203, the same values an
  // UpdateSpec starts with.
  std::string instances = ProductInstanceXml();
  for (const UpdateSpec& u : updates) instances += UpdateInstanceXml(u);
  return CimDocument(instances);
}
