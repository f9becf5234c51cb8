// Timed program (not a test): the whole compare command on a generated
// machine beside expat alone over the same bytes (the inventory file and the
// pack), timed in the same rounds.
//
//   compare_bench [program directory] [--devices=N] [--rounds=N] [--big=MiB]
//                 [--reference=program directory] [keep] [updates ...]
//
// The machine is an inventory file (QLPKI_INVFILE) of the example schema
// with N adapters (default 10,000), each with its firmware, its driver and
// the two links between them: five instances per adapter, 50,000 by
// default. Update packs of the given sizes (default 1,000, 5,000 and 20,000
// updates: UEFI and adapter firmware, drivers by name and adapter drivers
// through the links) are compared with `qlpki_cli compare -x`. The machine
// is shared, so every round times each size and its reference in turn, and
// the report gives the median of the per-round ratios (wall seconds).
// --big also compares a pack of about that many MiB in two rounds, beside
// expat (and the reference).
// --reference also times another build's program directory (an earlier
// state) in the same rounds, beside the first one.
// With "keep" the generated files and logs stay for a look.

#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// Expat with no handlers over the files, read in pieces as the programs read them.
double ExpatSeconds(const std::vector<std::string>& files) {
  return Seconds([&] {
    std::vector<char> buffer(256 * 1024);
    for (const std::string& file : files) {
      XML_Parser parser = XML_ParserCreate(nullptr);
      std::FILE* in = std::fopen(file.c_str(), "rb");
      if (in == nullptr) throw std::runtime_error("cannot read " + file);
      for (;;) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (XML_Parse(parser, buffer.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
          throw std::runtime_error("expat: " + file);
        }
        if (n == 0) break;
      }
      std::fclose(in);
      XML_ParserFree(parser);
    }
  });
}

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  TProcessRequest request;
  request.program = program + "/qlpki_cli";
  request.args = args;
  request.timeLimitSeconds = 3600;
  request.environment = env;
  TProcessResult result = TOSSpecific::RunProcess(request);
  if (result.outcome != TProcessResult::Outcome::kExited || result.exitCode != 0) {
    throw std::runtime_error("qlpki_cli failed (" + std::to_string(result.exitCode) + "):\n" + result.output);
  }
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Total(const std::string& result) {
  size_t total = result.find("<TOTAL>");
  return total == std::string::npos ? "no TOTAL" : result.substr(total, result.find('<', total + 1) - total + 8);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string source = QLPKI_BENCH_PROGRAM_DIR, referenceSource;
    int devices = 10000, rounds = 3, bigMiB = 0;
    bool keep = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (a.rfind("--devices=", 0) == 0) devices = std::atoi(a.c_str() + 10);
      else if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
      else if (a.rfind("--big=", 0) == 0) bigMiB = std::atoi(a.c_str() + 6);
      else if (a.rfind("--reference=", 0) == 0) referenceSource = a.substr(12);
      else if (a == "keep") keep = true;
      else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0]))) sizes.push_back(std::atoi(a.c_str()));
      else source = a;
    }
    if (sizes.empty()) sizes = {1000, 5000, 20000};
    fs::path work = fs::temp_directory_path() / ("compare_bench." + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string program = (work / "program").string();
    fs::copy(source, program, fs::copy_options::recursive);
    const std::string reference = (work / "reference").string();
    if (!referenceSource.empty()) fs::copy(referenceSource, reference, fs::copy_options::recursive);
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
    std::printf("inventory: %d instances, %.1f MB; %d rounds\n", devices * 5, fs::file_size(inventory) / 1e6, rounds);

    auto compareWith = [&](const std::string& with, const std::string& pack) {
      fs::remove(logs + "co_result.xml");
      std::string output = RunProgram(with, {"compare", "-x", "-l", pack}, env).output;
      if (!fs::exists(logs + "co_result.xml")) throw std::runtime_error("no co_result.xml:\n" + output);
    };
    auto compare = [&](const std::string& pack) { compareWith(program, pack); };

    std::vector<std::string> packs, packFiles;
    for (int size : sizes) {
      packs.push_back((work / ("pack_" + std::to_string(size))).string());
      packFiles.push_back(WritePack(packs.back(), descriptor, size, devices));
    }
    std::vector<std::vector<double>> ratios(sizes.size()), times(sizes.size()), expats(sizes.size());
    std::vector<std::vector<double>> referenceRatios(sizes.size()), againstReference(sizes.size());
    std::vector<std::string> totals(sizes.size());
    for (int round = 0; round < rounds; ++round) {
      for (size_t k = 0; k < sizes.size(); ++k) {
        double expat = ExpatSeconds({inventory, packFiles[k]});
        // The reference goes first in every other round, so neither gains
        // from the order.
        double before = 0;
        const bool referenceFirst = !referenceSource.empty() && round % 2 == 1;
        if (referenceFirst) before = Seconds([&] { compareWith(reference, packs[k]); });
        double took = Seconds([&] { compare(packs[k]); });
        totals[k] = Total(ReadAll(logs + "co_result.xml"));
        expats[k].push_back(expat);
        times[k].push_back(took);
        ratios[k].push_back(took / expat);
        if (!referenceSource.empty()) {
          if (!referenceFirst) before = Seconds([&] { compareWith(reference, packs[k]); });
          referenceRatios[k].push_back(before / expat);
          againstReference[k].push_back(took / before);
        }
      }
    }
    std::printf("%8s %10s %12s %10s %12s  %s\n", "updates", "pack MB", "compare -x", "expat", "ratio(med)", "result");
    for (size_t k = 0; k < sizes.size(); ++k) {
      std::printf("%8d %10.1f %11.3fs %9.3fs %11.2fx  %s\n", sizes[k], fs::file_size(packFiles[k]) / 1e6,
                  Median(times[k]), Median(expats[k]), Median(ratios[k]), totals[k].c_str());
    }
    for (size_t k = 0; k < sizes.size() && !referenceSource.empty(); ++k) {
      std::printf("%8d reference: %.2fx expat; this program %.2fx the reference (medians of rounds)\n", sizes[k],
                  Median(referenceRatios[k]), Median(againstReference[k]));
    }
    for (size_t k = 1; k < sizes.size(); ++k) {
      std::vector<double> growth;
      for (int round = 0; round < rounds; ++round) growth.push_back(times[k][round] / times[k - 1][round]);
      std::printf("%d -> %d updates (%.2fx the pack bytes): %.2fx the compare time (median of rounds)\n",
                  sizes[k - 1], sizes[k],
                  static_cast<double>(fs::file_size(packFiles[k])) / fs::file_size(packFiles[k - 1]), Median(growth));
    }
    if (bigMiB > 0) {
      // About 1.2 KB per update: enough of them for the size asked.
      const size_t perUpdate = fs::file_size(packFiles.back()) / static_cast<size_t>(sizes.back());
      const int count = static_cast<int>((static_cast<size_t>(bigMiB) << 20) / std::max<size_t>(perUpdate, 1));
      const std::string pack = (work / "pack_big").string();
      std::string packFile = WritePack(pack, descriptor, count, devices);
      // The 200 MiB just written would otherwise go to disk during the
      // first timing.
      ::sync();
      // Two rounds, the reference first in the second one, as above.
      std::vector<double> bigRatios, bigTimes, bigExpats, bigAgainstReference;
      for (int round = 0; round < 2; ++round) {
        double expat = ExpatSeconds({inventory, packFile});
        double before = 0;
        const bool referenceFirst = !referenceSource.empty() && round == 1;
        if (referenceFirst) before = Seconds([&] { compareWith(reference, pack); });
        double took = Seconds([&] { compare(pack); });
        if (!referenceSource.empty() && !referenceFirst) before = Seconds([&] { compareWith(reference, pack); });
        bigExpats.push_back(expat);
        bigTimes.push_back(took);
        bigRatios.push_back(took / expat);
        if (!referenceSource.empty()) bigAgainstReference.push_back(took / before);
      }
      std::printf("big pack: %d updates, %.1f MiB: compare -x %.3f s, expat %.3f s, %.2fx, %s\n", count,
                  fs::file_size(packFile) / 1048576.0, Median(bigTimes), Median(bigExpats), Median(bigRatios),
                  Total(ReadAll(logs + "co_result.xml")).c_str());
      if (!referenceSource.empty()) {
        std::printf("big pack: this program %.2fx the reference (median of 2 rounds)\n", Median(bigAgainstReference));
      }
    }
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
