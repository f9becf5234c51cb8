#pragma once
// The inventory controller (id 1). At start-up it prepares the machine and
// builds the graph of CIM namespaces the whole run works in, then reads the
// machine facts into the configuration. As step 1 of compare and update it
// copies the machine's firmware and driver inventory into the container
// namespace, publishes the namespaces in a SystemInfo record and exports
// the inventory when asked.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/association_template.h"
#include "framework/qlx_controller.h"
#include "platform/zpkcore/cim_namespace.h"

class InventoryController : public QLXController {
 public:
  // The operating-system side of the preparation; tests replace it.
  struct Platform {
    std::function<void()> loadSmbios;                          // reads the SMBIOS tables once
    std::function<int()> lowerPriority;                        // 0, else the error number
    std::function<void(const std::string&)> enableCrashWriter;  // report directory
  };

  InventoryController();

  // The inventory step; always 0 (the step reports through its posts).
  int Start() override;

  // ---- preparation and namespace graph
  // The whole preparation: true when the namespace graph is complete. A
  // failure is logged and posted with return code 20.
  bool InitializeZPK();
  bool InitializeNamespaces();
  bool InitializeCmpiNamespaces();
  // Writes lsi_mr.conf into the working directory (failures are ignored).
  void WriteProviderConfigFile();
  // The namespace of that name; null when the graph holds none.
  std::shared_ptr<NORXZPK20::ICIMNamespace> GetNamespace(const std::string& name);

  // ---- machine facts
  // Reads OS id, architecture, node count and machine type into the
  // configuration; true when all four were read.
  bool GatherSystemInfo();
  std::uint16_t GetOperatingSystemType(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns);
  std::uint16_t GetArchitectureType(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns);
  std::uint16_t GetNumNodes(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns);
  // Fills `ns` from a CIM-XML file (plain or gzip); throws TZPKException.
  bool ReadXMLInput(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns, const std::string& file);
  // Copies every instance of the class, as the union namespace sees it
  // from the plug-in and then from the CMPI providers, into the container.
  void EnumerateClassInstances(const std::string& className);

  // ---- inventory step
  // Loads the templates, builds the class list and enumerates the classes.
  void RunQuery();
  bool LoadTemplateFiles();
  void ParseTemplatesToBuildClassList();
  // Writes `ns` as gzip CIM-XML to `path`; failures are logged only.
  void WriteXMLOutput(const std::shared_ptr<NORXZPK20::ICIMNamespace>& ns, const std::string& path);

  const std::vector<std::string>& getClasses() const { return classes; }
  const std::vector<Template>& getTemplates() const { return templates; }
  void setPlatform(Platform platform) { platform_ = std::move(platform); }

 private:
  // Creates one namespace of the graph and stores it under `name`.
  void CreateNamespace(const std::string& name, const std::string& provider,
                       const NORXZPK20::TCIMParams& params, int flag);
  // Runs one creation group of the graph; a TZPKException is logged after
  // `failureText`, posted with the inventory error and gives false.
  bool Guarded(const std::string& failureText, const std::function<void()>& group);
  // True when -l/--local names a ".xml" descriptor file.
  bool LocalDescriptorGiven() const;
  bool IsBlacklisted(const std::string& machineType) const;
  void ExportWhenAsked(const std::string& variable, const std::string& fileName);
  void log(int level, const std::string& text) const;

  // Entries are never erased: the providers hold the namespaces they were
  // given for as long as the run lasts.
  std::map<std::string, std::shared_ptr<NORXZPK20::ICIMNamespace>> namespaces;
  std::vector<Template> templates;
  std::vector<std::string> classes;
  Platform platform_;
};

// The callback of every inventory enumeration: copies one instance into the
// container and always lets the enumeration go on.
class TAddInstanceToOutputRepositoryNamespace {
 public:
  explicit TAddInstanceToOutputRepositoryNamespace(
      std::shared_ptr<NORXZPK20::ICIMNamespace> container)
      : container_(std::move(container)) {}
  bool operator()(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance) const;

 private:
  std::shared_ptr<NORXZPK20::ICIMNamespace> container_;
};
