// Timed program (not a test): runs the query's filters over generated update
// packs and reports the CPU time of each filter beside the time of parsing
// and populating the same pack.
//
//   query_filters_bench [--shape=N] [--log=FILE] [--plain-heap] [updates ...]
//                       (default: every shape; 1000 5000 20000)
//
// The heap is set up as qlpki_cli sets it up, reserved and merging freed
// blocks at once; --plain-heap leaves the allocator as it starts.
//
// --log writes the query's log at its most detailed level, and the ids left
// after each run, to FILE: two builds that remove the same updates and log
// the same lines give the same file, apart from the time stamps.
//
// Three shapes of pack: the populate benchmark's (48 machine-type entries,
// 16 driver files, six supersede ids and a long description per update),
// one category of drivers that all differ, and updates that supersede their
// predecessor in pairs. Times are CPU seconds of the calling thread, the
// best of three runs.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/configuration_model.h"
#include "framework/ui_thread.h"
#include "inventory/query_controller.h"
#include "inventory/testing/update_pack_builder.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace {

namespace fs = std::filesystem;
using namespace NORXZPK20;

double Seconds(const std::function<void()>& run) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  double start = now();
  run();
  return now() - start;
}

// The heap set-up qlpki_cli makes at its start (qlpki_main.cc).
constexpr size_t kProgramHeapReserve = size_t{1024} << 20;

std::string Id(int n) { return "orx_fw_sim_" + std::to_string(100000 + n) + "_linux_32-64"; }

// The update of the populate benchmark.
UpdateSpec PopulateShape(int n) {
  UpdateSpec u;
  u.id = Id(n);
  u.type = 1 + 2 * (n % 2);
  u.category = "Network " + std::to_string(n % 40);
  u.name = "Simulated adapter update " + std::to_string(n);
  u.version = std::to_string(n % 9) + "." + std::to_string(n % 17) + ".3";
  u.build = "BLD" + std::to_string(n * 7);
  u.machineTypes.clear();
  u.oses.clear();
  u.arches.clear();
  for (int m = 0; m < 48; ++m) {
    // The last entry is the simulated machine, so every update applies and
    // the later filters have all of them to work on.
    bool machine = m == 47;
    u.machineTypes.push_back(machine ? "7979" : std::to_string(7000 + (n + m * 37) % 2999));
    u.oses.push_back(machine ? "203" : std::to_string(201 + m % 7));
    u.arches.push_back(machine ? "2" : std::to_string(1 + m % 2));
  }
  for (int d = 0; d < 16; ++d) {
    u.driverFiles.push_back({"{drv" + std::to_string(n % 97) + "a,drv" + std::to_string(d) + "b}x-#" +
                                 std::to_string(d) + "." + std::to_string(n % 10) + ".0-" + std::to_string(n),
                             std::to_string(201 + d % 7), std::to_string(1 + d % 2), std::to_string(1 + d % 4)});
  }
  for (int s = 1; s <= 6; ++s) u.supersede.push_back(Id(n - s));
  for (int k = 0; k < 14; ++k) {
    u.description += "Fixes problem " + std::to_string(n * 14 + k) +
                     " &amp; improves &lt;stability&gt; of the adapter firmware under load. ";
  }
  u.selection = n % 5 == 0 ? "never" : "auto";
  return u;
}

// Drivers of one category whose driver names all differ: none is a duplicate.
UpdateSpec OneCategoryShape(int n) {
  UpdateSpec u;
  u.id = Id(n);
  u.type = 3;
  u.category = "Storage";
  u.version = "Release 1." + std::to_string(n % 50) + " (RHEL 5)";
  u.build = std::to_string(n);
  for (int d = 0; d < 4; ++d) u.driverFiles.push_back({"drv" + std::to_string(n) + "_" + std::to_string(d) + "-#1.0"});
  return u;
}

// Every odd update supersedes the even one before it.
UpdateSpec PairwiseShape(int n) {
  UpdateSpec u;
  u.id = Id(n);
  u.category = "Firmware " + std::to_string(n / 2);
  if (n % 2 == 1) u.supersede = {Id(n - 1)};
  return u;
}

struct Shape {
  const char* name;
  UpdateSpec (*make)(int);
};

const char* const kFilters[] = {"idTable",         "filterGkp",        "filter",          "filterIncluded",
                                "filterExcluded", "filterUpdateType", "filterSupersed", "filterDriverFiles",
                                "removeDriverFileEntry", "applyNewOption"};

struct Times {
  double parse = 1e9;
  std::map<std::string, double> filters;
  size_t left = 0;
};

void RunOnce(configurationModel& config, IUIThread& ui, const std::string& path, int updates, Times& best) {
  QueryController query;
  query.setConfigurationModel(&config);
  query.setUIThread(&ui);
  query.setNamespace(TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 1, "root/cimv2"));
  query.readQueryOptions();

  std::map<std::string, double> t;
  double parse = Seconds([&] { query.populateFromFile(path); });
  t["idTable"] = Seconds([&] { query.loadUpdateXmlFiles(true); });
  t["filterGkp"] = Seconds([&] { query.filterGkp(); });
  t["filter"] = Seconds([&] { query.filter("7979", 203, 2); });
  t["filterIncluded"] = Seconds([&] { query.filterIncluded({Id(updates / 2)}); });
  t["filterExcluded"] = Seconds([&] { query.filterExcluded({Id(updates / 3)}); });
  t["filterUpdateType"] = Seconds([&] { query.filterUpdateType(QueryController::kAllUpdates); });
  bool chains = true, duplicates = true;
  t["filterSupersed"] = Seconds([&] { chains = query.filterSupersed(); });
  t["filterDriverFiles"] = Seconds([&] { duplicates = query.filterDriverFiles(); });
  t["removeDriverFileEntry"] = Seconds([&] { query.removeDriverFileEntry(203, 2); });
  t["applyNewOption"] = Seconds([&] { query.applyNewOption(); });
  if (!chains || !duplicates) {
    std::fprintf(stderr, "the supersede or duplicate filter failed\n");
    std::exit(1);
  }
  while (ui.getNextIncomingMessage()) {
  }
  best.parse = std::min(best.parse, parse);
  for (const auto& [name, seconds] : t) {
    auto it = best.filters.find(name);
    if (it == best.filters.end() || seconds < it->second) best.filters[name] = seconds;
  }
  best.left = query.getUpdateElements().size();
  if (TRootObject::GetCoreLogger()->GetLevel() > 0) {
    std::string left = "left:";
    for (const auto& update : query.getUpdateElements()) left += " " + query.getPropertyString(update, "identificationCode");
    TRootObject::GetCoreLogger()->Log(0, left);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  int only = -1;
  std::string logFile;
  bool plainHeap = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--shape=", 0) == 0) {
      only = std::atoi(arg.c_str() + 8);
    } else if (arg == "--plain-heap") {
      plainHeap = true;
    } else if (arg.rfind("--log=", 0) == 0) {
      logFile = arg.substr(6);
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {1000, 5000, 20000};
  if (!plainHeap) {
    (void)TOSSpecific::ReserveHeap(kProgramHeapReserve);
    (void)TOSSpecific::MergeFreedBlocksAtOnce();
  }
  TRootObject::GetCoreLogger()->SetLevel(0);
  if (!logFile.empty()) {
    TRootObject::GetCoreLogger()->SetLevel(4);
    TRootObject::GetCoreLogger()->SetOutputFile(fs::absolute(logFile).string());
  }
  std::string dir = (fs::temp_directory_path() / ("query_filters_bench_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  TOSSpecific::SetCurrentDir(dir);
  std::ofstream(dir + "/exceptions.upd") << "[sas]\nUapplicableMachineType: 7979\nUcategory: SAS\nUidentificationCode: orx_dd_sas\n";

  const char* args[] = {"qlpki_cli", "compare", "--new"};
  configurationModel config(3, args);
  config.processControllerArguments(QueryController::getCommandOptions());
  config.setMTM("7979AC1");
  IUIThread ui;

  const Shape shapes[] = {{"populate shape", PopulateShape},
                          {"one category, distinct drivers", OneCategoryShape},
                          {"pairwise supersedes", PairwiseShape}};
  for (int index = 0; index < 3; ++index) {
    if (only >= 0 && only != index) continue;
    const Shape& shape = shapes[index];
    std::printf("%s\n", shape.name);
    std::printf("  %8s %9s %9s %7s", "updates", "parse s", "filters s", "ratio");
    for (const char* f : kFilters) std::printf(" %s", f);
    std::printf("\n");
    double previous = 0;
    for (int updates : sizes) {
      std::string path = dir + "/pack.xml";
      {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
               "<DECLARATION>\n<DECLGROUP>\n";
        for (int n = 0; n < updates; ++n) out << UpdateInstanceXml(shape.make(n));
        out << "</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
      }
      Times best;
      for (int run = 0; run < 3; ++run) RunOnce(config, ui, path, updates, best);
      double total = 0;
      for (const auto& [name, seconds] : best.filters) total += seconds;
      std::printf("  %8d %9.3f %9.3f %7.2f", updates, best.parse, total, total / best.parse);
      for (const char* f : kFilters) std::printf(" %.4f", best.filters[f]);
      std::printf("  (left %zu", best.left);
      if (previous > 0) std::printf(", filters %.2fx the previous size", total / previous);
      std::printf(")\n");
      previous = total;
      fs::remove(path);
    }
  }
  fs::remove_all(dir);
  return 0;
}
