// Timed program (not a test): the whole compare command on a generated
// machine beside the time the update pack's parse and populate takes alone.
//
//   compare_bench [program directory] [devices] [keep]
//
// The machine is an inventory file (QLPKI_INVFILE) of the example schema
// with `devices` adapters (default 10,000), each with its firmware, its
// driver and the two links between them: five instances per adapter, 50,000
// by default. Update packs of 1,000 and 5,000 updates (UEFI and adapter
// firmware, drivers by name and adapter drivers through the links) are
// compared with `qlpki_cli compare -x`; times are wall seconds, best of three.
// With "keep" the generated files and logs stay for a look.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkxmlparse/zpkxmlparse.h"

namespace {

using namespace NORXZPK20;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The text between <DECLGROUP> and </DECLGROUP>.
std::string DeclGroupBody(const std::string& document) {
  size_t start = document.find("<DECLGROUP>");
  size_t end = document.rfind("</DECLGROUP>");
  if (start == std::string::npos || end == std::string::npos) throw std::runtime_error("no DECLGROUP");
  start += 11;
  return document.substr(start, end - start);
}

std::string Prop(const char* name, const char* type, const std::string& value) {
  return std::string("<PROPERTY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE>" + value +
         "</VALUE></PROPERTY>";
}

std::string ArrayProp(const char* name, const char* type, const std::vector<std::string>& items) {
  std::string s = std::string("<PROPERTY.ARRAY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE.ARRAY>";
  for (const std::string& item : items) s += "<VALUE>" + item + "</VALUE>";
  return s + "</VALUE.ARRAY></PROPERTY.ARRAY>";
}

std::string Ref(const char* role, const char* className, const char* key, const std::string& value) {
  return std::string("<PROPERTY.REFERENCE NAME=\"") + role + "\"><VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"" +
         className + "\"><KEYBINDING NAME=\"" + key + "\"><KEYVALUE VALUETYPE=\"string\">" + value +
         "</KEYVALUE></KEYBINDING></INSTANCENAME></VALUE.REFERENCE></PROPERTY.REFERENCE>";
}

std::string Instance(const char* className, const std::string& properties) {
  return std::string("<VALUE.OBJECT><INSTANCE CLASSNAME=\"") + className + "\">" + properties +
         "</INSTANCE></VALUE.OBJECT>\n";
}

// The example machine with `devices` adapters, each with firmware, driver and two links.
std::string Inventory(const std::string& profileDir, int devices) {
  std::string schema = ReadAll(profileDir + "/10_schema.xml");
  std::string body = DeclGroupBody(ReadAll(profileDir + "/20_server.xml"));
  for (int i = 0; i < devices; ++i) {
    const std::string n = std::to_string(i);
    body += Instance("ORXSG_PCIDevice", Prop("DeviceID", "string", "pci-" + n) +
                                            Prop("Name", "string", "Adapter " + n) +
                                            Prop("Slot", "string", std::to_string(i % 8)));
    body += Instance("ORXSG_FirmwareIdentity",
                     Prop("InstanceID", "string", "fw-" + n) + Prop("Name", "string", "Adapter firmware " + n) +
                         Prop("Version", "string", "3." + std::to_string(i % 10)) +
                         Prop("BuildID", "string", "ADF3" + std::to_string(i % 10) + "0") +
                         Prop("FirmwareType", "string", "RAID") + Prop("TargetDevice", "string", "pci-" + n));
    body += Instance("ORXSG_DriverIdentity",
                     Prop("InstanceID", "string", "drv-" + n) + Prop("Name", "string", "drv" + n) +
                         Prop("Version", "string", "1." + std::to_string(i % 10)) +
                         Prop("ModuleName", "string", "drv" + n));
    body += Instance("ORXSG_ElementSoftwareIdentity",
                     Ref("Antecedent", "ORXSG_FirmwareIdentity", "InstanceID", "fw-" + n) +
                         Ref("Dependent", "ORXSG_PCIDevice", "DeviceID", "pci-" + n));
    body += Instance("ORXSG_ElementSoftwareIdentity",
                     Ref("Antecedent", "ORXSG_DriverIdentity", "InstanceID", "drv-" + n) +
                         Ref("Dependent", "ORXSG_PCIDevice", "DeviceID", "pci-" + n));
  }
  size_t end = schema.rfind("</DECLGROUP>");
  return schema.substr(0, end) + body + schema.substr(end);
}

// One update: firmware or drivers of the generated machine, in turn.
std::string UpdateInstance(int i, int devices) {
  const std::string n = std::to_string(i);
  const int kind = i % 4;
  const char* names[] = {"UEFI system firmware ", "Ethernet firmware ", "Driver pack ", "Adapter driver pack "};
  std::string props = Prop("identificationCode", "string", "orx_bench_" + n) +
                      Prop("type", "uint16", kind < 2 ? "1" : "3") +
                      Prop("category", "string", "bench-category-" + n) +
                      Prop("Name", "string", names[kind] + n) +
                      Prop("Version", "string", std::to_string(1 + i % 3) + "." + std::to_string(i % 10)) +
                      Prop("buildNumber", "string", "BNC" + std::to_string(100 + i % 900)) +
                      ArrayProp("orderedMachineTypeList", "string", {"7979"}) +
                      ArrayProp("orderedOSList", "uint32", {"203"}) +
                      ArrayProp("orderedOSArchitectureList", "uint32", {"2"}) +
                      Prop("payload", "string", "orx_bench_" + n + ".tgz");
  if (kind >= 2) {
    std::vector<std::string> files, os, arch, classes;
    for (int d = 0; d < 2; ++d) {
      files.push_back("drv" + std::to_string((i * 2 + d) % devices) + "-#1." + std::to_string((i + d) % 10));
      os.push_back("203");
      arch.push_back("2");
      classes.push_back("1");
    }
    props += ArrayProp("driverFiles", "string", files) + ArrayProp("driverFilesOS", "uint32", os) +
             ArrayProp("driverFilesOSArchitecture", "uint32", arch) +
             ArrayProp("driverFilesClassification", "uint32", classes);
  }
  if (i % 50 == 7) props += Prop("updateSelection", "string", "never");
  return Instance("ORXTAM_SystemUpdateElement", props);
}

// The pack: one descriptor file that holds the pack and all its updates, as
// the example pack does. Returns the file.
std::string WritePack(const std::string& dir, const std::string& descriptor, int updates, int devices) {
  fs::create_directories(dir);
  std::string body;
  for (int i = 0; i < updates; ++i) body += UpdateInstance(i, devices);
  size_t end = descriptor.rfind("</DECLGROUP>");
  std::string file = dir + "/qlpk_7979_bench.xml";
  WriteAll(file, descriptor.substr(0, end) + body + descriptor.substr(end));
  return file;
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Best(const std::function<void()>& work) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) best = std::min(best, Seconds(work));
  return best;
}

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Parses the pack into a namespace that holds the schema, as the query does.
double PopulateSeconds(const std::string& schemaFile, const std::string& packFile) {
  return Best([&] {
    auto ns = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/bench");
    TNamespacePopulator::PopulateFromXMLFile(ns, schemaFile);
    TNamespacePopulator::PopulateFromXMLFile(ns, packFile,
                                             {{TNamespacePopulator::kQL402ModeParam, TCIMValue::Boolean(true)}});
  });
}

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  TProcessRequest request;
  request.program = program + "/qlpki_cli";
  request.args = args;
  request.timeLimitSeconds = 600;
  request.environment = env;
  TProcessResult result = TOSSpecific::RunProcess(request);
  if (result.outcome != TProcessResult::Outcome::kExited || result.exitCode != 0) {
    throw std::runtime_error("qlpki_cli failed (" + std::to_string(result.exitCode) + "):\n" + result.output);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string source = argc > 1 ? argv[1] : QLPKI_BENCH_PROGRAM_DIR;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 10000;
    const bool keep = argc > 3 && std::string(argv[3]) == "keep";
    fs::path work = fs::temp_directory_path() / ("compare_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string program = (work / "program").string();
    fs::copy(source, program, fs::copy_options::recursive);
    const std::string profile = program + "/machine_profile";
    const std::string inventory = (work / "inventory.xml").string();
    WriteAll(inventory, Inventory(profile, devices));
    const std::string logs = (work / "logs").string() + "/";
    // The example pack's descriptor alone, without the example's own updates.
    std::string example = ReadAll(program + "/qlpk_7979_example.xml");
    size_t product = example.find("</VALUE.OBJECT>");
    if (product == std::string::npos) throw std::runtime_error("no pack descriptor in the example pack");
    const std::string descriptor =
        example.substr(0, product + 15) + "\n</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
    const auto env = std::vector<std::pair<std::string, std::string>>{{"QLPKI_INVFILE", inventory},
                                                                       {"QLPKI_LOGDIR", logs}};
    std::printf("inventory: %d instances, %.1f MB\n", devices * 5, fs::file_size(inventory) / 1e6);

    // The bundled sample: wall time beyond the CPU time the run used.
    double cpuBefore = ChildCpuSeconds();
    double sampleWall = Seconds([&] { RunProgram(program, {"compare"}, {{"QLPKI_LOGDIR", logs}}); });
    double sampleCpu = ChildCpuSeconds() - cpuBefore;
    std::printf("bundled sample compare: %.3f s wall, %.3f s CPU, %.3f s beyond its work\n", sampleWall,
                sampleCpu, sampleWall - sampleCpu);

    double startup = Best([&] { RunProgram(program, {"-V"}, env); });
    std::printf("qlpki_cli -V with the inventory file: %.3f s\n", startup);
    double inventoryPopulate = Best([&] {
      auto ns = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 0, "root/inv");
      TNamespacePopulator::PopulateFromXMLFile(ns, inventory);
    });
    std::printf("inventory file parse+populate alone: %.3f s\n", inventoryPopulate);

    double compareTimes[2] = {0, 0};
    int sizes[2] = {1000, 5000};
    for (int k = 0; k < 2; ++k) {
      const std::string pack = (work / ("pack_" + std::to_string(sizes[k]))).string();
      std::string packFile = WritePack(pack, descriptor, sizes[k], devices);
      double populate = PopulateSeconds(profile + "/10_schema.xml", packFile);
      std::string output;
      compareTimes[k] = Best([&] {
        fs::remove(logs + "co_result.xml");
        output = RunProgram(program, {"compare", "-x", "-l", pack}, env).output;
        if (!fs::exists(logs + "co_result.xml")) throw std::runtime_error("no co_result.xml:\n" + output);
      });
      std::string result = ReadAll(logs + "co_result.xml");
      size_t total = result.find("<TOTAL>");
      std::printf("%d updates: pack parse+populate %.3f s, compare -x %.3f s (%.2fx the pack, %.2fx pack and "
                  "inventory), %s\n",
                  sizes[k], populate, compareTimes[k], compareTimes[k] / populate,
                  compareTimes[k] / (populate + inventoryPopulate),
                  total == std::string::npos ? "no TOTAL" : result.substr(total, result.find('<', total + 1) - total + 8).c_str());
    }
    std::printf("5x the updates: %.2fx the compare time\n", compareTimes[1] / compareTimes[0]);
    if (keep) {
      std::printf("kept %s\n", work.c_str());
    } else {
      fs::remove_all(work);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compare_bench: %s\n", e.what());
    return 1;
  }
}
