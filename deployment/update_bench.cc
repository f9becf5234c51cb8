// Timed program (not a test): the update step over generated packs (default
// 1,000, 5,000 and 20,000 updates) whose payloads do nothing, with and
// without -x, beside a shell loop that starts the same payloads one after
// another; and the NKW signature search over a 256 MiB file beside
// `cat file >/dev/null`.
//
//   update_bench [directory] [--rounds=N] [updates ...]
//
// Times are wall-clock seconds (the work is starting programs and file
// I/O). The machine is shared, so the three measurements of a pack run in
// turns, three rounds by default, and the report gives the median of the
// per-round ratios.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "comparison/association_store.h"
#include "deployment/nkw_package_installer.h"
#include "deployment/update_controller.h"
#include "framework/configuration_model.h"
#include "framework/ui_thread.h"
#include "inventory/system_info.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;

// Runs `run` three times and keeps the fastest wall-clock time, so one slow run caused by other
// load on the machine does not count.
double BestOfThree(const std::function<void()>& run) {
  double best = 1e100;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void WriteFile(const std::string& path, const std::string& content, fs::perms mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // Sets the permissions explicitly after writing, so payload scripts are executable for the owner
  // whatever the umask is.
  fs::permissions(path, mode);
}

struct Pack {
  std::string dir;
  std::vector<Association*> updates;
};

// Each pack gets a directory named after its count (pack1000, ...), a descriptor matching the MTM
// and OS set in Configure, and `count` no-op scripts, each with an update record whose Payload is
// the script name and whose RunCommand adds -s, the same argument the shell loop passes.
Pack MakePack(const std::string& root, int count) {
  Pack pack{root + "/pack" + std::to_string(count), {}};
  fs::create_directories(pack.dir);
  WriteFile(pack.dir + "/qlpk_bench.xml",
            "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n"
            "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n<VALUE>7979</VALUE>\n"
            "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n<VALUE>203</VALUE>\n</INSTANCE>\n",
            fs::perms::owner_read | fs::perms::owner_write);
  for (int i = 0; i < count; ++i) {
    const std::string name = "orx_fw_bench_" + std::to_string(i) + ".sh";
    WriteFile(pack.dir + "/" + name, "#!/bin/sh\n# does nothing\nexit 0\n", fs::perms::owner_all);
    Association* update = AssociationStore::ForRun().newAssociation(std::to_string(i));
    update->setProperty("PkgName", "orx_fw_bench_" + std::to_string(i));
    update->setProperty("Name", "Benchmark firmware " + std::to_string(i));
    update->setProperty("QLPKVersion", "1.0" + std::to_string(i));
    update->setProperty("QLPKBuildID", "BENCH" + std::to_string(i));
    update->setProperty("Reboot", "Not Required");
    update->setProperty("Payload", name);
    update->setProperty("RunCommand", name + " -s");
    pack.updates.push_back(update);
  }
  return pack;
}

// A configuration of `update -u` (and -x) on the pack, kept for the whole run.
std::unique_ptr<configurationModel> Configure(const Pack& pack, const std::string& logDir, bool xml) {
  // "qlpki_cli" fills argv[0]; the update controller's options are registered first and -u after
  // them, because that list does not contain -u.
  std::vector<std::string> args{"qlpki_cli", "update", "-u", "-l", pack.dir};
  if (xml) args.push_back("-x");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  auto config = std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
  config->processControllerArguments(UpdateController::getCommandOptions());
  config->processControllerArguments({{"-u", ""}});
  config->setMTM("7979AC1");
  config->setOSId(203);
  config->setArchitecture(2);
  config->setLogDir(logDir);
  config->processQLPKPaths();
  SystemInfo* info = SystemInfo::Create(nullptr, nullptr);
  // Every update of the pack is selected, and the same SystemInfo serves every round for this
  // configuration.
  info->selected = pack.updates;
  config->setSystemInfo(info);
  return config;
}

// A single wall-clock measurement, unlike BestOfThree: each round uses one sample, and the rounds
// are combined later by Median.
double Time(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// A new controller and console for each run; the step copies the payloads into the current
// directory (the program directory set in main) and runs them there.
void RunUpdateStep(configurationModel& config) {
  IUIThread ui;
  UpdateController controller;
  controller.setConfigurationModel(&config);
  controller.setUIThread(&ui);
  controller.Start();
  if (controller.hadProblems()) std::fprintf(stderr, "update step had problems\n");
  // Takes everything the step posted off the queue before the console goes out of scope.
  while (ui.getNextIncomingMessage()) {
  }
}

void RunShellLoop(const Pack& pack) {
  NORXZPK20::TProcessRequest request;
  request.program = "/bin/sh";
  // Runs in the pack directory itself, with no copying, so the ratio to the update step shows what
  // copying and bookkeeping add.
  request.args = {"-c", "for f in orx_fw_bench_*.sh; do ./\"$f\" -s; done"};
  request.workingDir = pack.dir;
  TOSSpecific::RunProcess(request);
}

// Takes its argument by value, so sorting does not reorder the caller's vector. For an even count
// the two middle values are averaged: {4, 1, 3, 2} sorts to {1, 2, 3, 4}, giving (2 + 3) / 2 =
// 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// Arguments: --rounds=N sets the number of rounds, an argument starting with a digit adds a pack
// size, and any other argument replaces the root directory.
int main(int argc, char** argv) {
  std::string root = (fs::temp_directory_path() / "qlpki_update_bench").string();
  int rounds = 3;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // --rounds=0 or a non-number gives atoi 0, which is raised to 1 round.
    if (a.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(a.c_str() + 9));
    else if (!a.empty() && a[0] >= '0' && a[0] <= '9') counts.push_back(std::atoi(a.c_str()));
    else root = a;
  }
  if (counts.empty()) counts = {1000, 5000, 20000};
  // Removes the whole root directory, including one given on the command line, before the run and
  // again at the end.
  fs::remove_all(root);
  const std::string work = root + "/program", logDir = root + "/logs/";
  fs::create_directories(work);
  fs::create_directories(logDir);
  // The update step copies payloads into the current directory, so the process moves into program/
  // before any step runs.
  TOSSpecific::SetCurrentDir(work);
  NORXZPK20::TRootObject::GetCoreLogger()->SetOutputFile(logDir + "bench.log");

  std::printf("%-8s %12s %12s %12s %10s %10s   (medians of %d rounds)\n", "updates", "shell loop", "update -u",
              "update -u -x", "-u/loop", "-x/-u", rounds);
  std::vector<double> xmlTimes;
  for (int count : counts) {
    Pack pack = MakePack(root, count);
    auto plainConfig = Configure(pack, logDir, false);
    auto xmlConfig = Configure(pack, logDir, true);
    std::vector<double> loops, plains, xmls, plainRatios, xmlRatios;
    // Within a round the three measurements run back to back, so each ratio compares times taken
    // under the same load. Example: loop 2.0s, -u 3.0s and -x 3.3s give ratios 1.5 and 1.1.
    for (int round = 0; round < rounds; ++round) {
      double loop = Time([&] { RunShellLoop(pack); });
      double plain = Time([&] { RunUpdateStep(*plainConfig); });
      double xml = Time([&] { RunUpdateStep(*xmlConfig); });
      loops.push_back(loop);
      plains.push_back(plain);
      xmls.push_back(xml);
      plainRatios.push_back(plain / loop);
      xmlRatios.push_back(xml / plain);
    }
    // The -x medians are kept to compare how that time grows from one pack size to the next.
    xmlTimes.push_back(Median(xmls));
    std::printf("%-8d %11.3fs %11.3fs %11.3fs %9.2fx %9.2fx\n", count, Median(loops), Median(plains), Median(xmls),
                Median(plainRatios), Median(xmlRatios));
    // Removing each pack once it has been measured means only one generated pack is on disk at a
    // time.
    fs::remove_all(pack.dir);
  }
  // For example, sizes 1000 and 5000 with -x medians of 2s and 10s print "5.00x the time".
  for (size_t k = 1; k < counts.size(); ++k) {
    std::printf("update -u -x from %d to %d updates: %.2fx the time\n", counts[k - 1], counts[k],
                xmlTimes[k] / xmlTimes[k - 1]);
  }

  // The signature search reads every byte of a package without a cabinet.
  const std::string big = root + "/big.bin";
  {
    // The fixed seed writes the same file on every run, and random words make a chance match of
    // the signature unlikely.
    std::mt19937_64 random(42);
    std::ofstream out(big, std::ios::binary);
    // 65,536 words of 8 bytes each make a 512 KiB block.
    std::vector<std::uint64_t> block(1 << 16);
    for (int i = 0; i < 512; ++i) {  // 512 * 512 KiB = 256 MiB
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  std::int64_t found = 0;
  const double search = BestOfThree([&] {
    // The search is given the same file as cat below, so its ratio to cat shows its cost against a
    // plain sequential read.
    found = NKWPackageInstaller::findPattern(big, NKWPackageInstaller::kSignature, 8);
  });
  const double cat = BestOfThree([&] {
    NORXZPK20::TProcessRequest request;
    request.program = "cat";
    request.args = {big};
    // cat's output goes to /dev/null, so only reading the file is timed.
    request.outputFile = "/dev/null";
    TOSSpecific::RunProcess(request);
  });
  std::printf("signature search over 256 MiB: %.3fs (result %lld), cat >/dev/null: %.3fs, ratio %.2fx\n", search,
              static_cast<long long>(found), cat, search / cat);
  fs::remove_all(root);
  return 0;
}
