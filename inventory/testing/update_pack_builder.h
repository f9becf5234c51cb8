#pragma once
// Writes update-pack CIM-XML for tests and benchmarks: a pack descriptor
// (the product instance first) and update instances, each value on a line of
// its own as the line scans of the validator and the query expect.

#include <string>
#include <vector>

struct DriverFileSpec {
  std::string entry;
  std::string os = "203";
  std::string arch = "2";
  std::string classification = "2";
};

struct UpdateSpec {
  std::string id;
  int type = 1;
  std::string category;
  std::string name;
  std::string version = "1.00";
  std::string build = "1";
  // Ordered lists: entry i of each goes together.
  std::vector<std::string> machineTypes = {"7979"};
  std::vector<std::string> oses = {"203"};
  std::vector<std::string> arches = {"2"};
  std::vector<std::string> supersede;
  std::vector<DriverFileSpec> driverFiles;  // none: no driver-file properties at all
  std::string selection;                    // "": no updateSelection property
  std::string description;                  // "": no description property
};

// One update instance inside its VALUE.OBJECT.
std::string UpdateInstanceXml(const UpdateSpec& update);
// The product instance of a descriptor for the machine types and OS ids.
std::string ProductInstanceXml(const std::vector<std::string>& machineTypes = {"7979"},
                               const std::vector<std::string>& oses = {"203"});
// The declaration of the update class, as a header.xml of a pack without
// descriptor gives it.
std::string UpdateClassXml();
// A whole CIM document around the given instances.
std::string CimDocument(const std::string& instances);
// A descriptor: the product instance, then the updates.
std::string PackDescriptorXml(const std::vector<UpdateSpec>& updates);
