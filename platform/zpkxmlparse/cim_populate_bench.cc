// Timed program (not a test): generates a CIM-XML update pack of about 5,000
// update instances and reports how long parsing and populating a namespace
// takes beside the time expat alone needs for the same bytes, and the peak
// memory of populating from the file beside the file's size.
//
//   cim_populate_bench [instances] [directory] [--rounds=N]
//   cim_populate_bench file PATH [ql402]
//
// The second form times populating a namespace from an existing file (an
// exported inventory, say) beside expat alone over the same bytes.
//
// Each measurement runs in a child process of its own, so that its memory
// is its own: a fresh process gets all the namespace's memory from the
// system, as a program run does. The machine is shared, so every round
// times expat and each way of populating in turn, and the report gives the
// median of the per-round ratios; times are CPU seconds.

#include <expat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/zpkcore/zpkcore.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkxmlparse/zpkxmlparse.h"

namespace {

using namespace NORXZPK20;
namespace fs = std::filesystem;

std::string Value(const std::string& text) { return "<VALUE>" + text + "</VALUE>"; }

std::string Array(const std::vector<std::string>& items) {
  std::string s = "<VALUE.ARRAY>";
  for (const auto& item : items) s += Value(item);
  return s + "</VALUE.ARRAY>";
}

void Property(std::string& out, const char* name, const char* type, const std::string& value) {
  out += "   <PROPERTY NAME=\"";
  out += name;
  out += "\" TYPE=\"";
  out += type;
  out += "\">\n    " + Value(value) + "\n   </PROPERTY>\n";
}

void ArrayProperty(std::string& out, const char* name, const char* type, const std::vector<std::string>& items) {
  out += "   <PROPERTY.ARRAY NAME=\"";
  out += name;
  out += "\" TYPE=\"";
  out += type;
  out += "\">\n    " + Array(items) + "\n   </PROPERTY.ARRAY>\n";
}

// One update as an update pack describes it, a few kilobytes of XML.
std::string UpdateInstance(int n) {
  const std::string id = "orx_fw_sim_" + std::to_string(100000 + n) + "_linux_32-64";
  std::vector<std::string> machineTypes, os, arch, drivers, driverOs, driverArch, driverClass, supersede;
  for (int m = 0; m < 48; ++m) {
    machineTypes.push_back(std::to_string(7000 + (n + m * 37) % 2999));
    os.push_back(std::to_string(201 + m % 7));
    arch.push_back(std::to_string(1 + m % 2));
  }
  for (int d = 0; d < 16; ++d) {
    drivers.push_back("{drv" + std::to_string(n % 97) + "a,drv" + std::to_string(d) + "b}x-#" +
                      std::to_string(d) + "." + std::to_string(n % 10) + ".0-" + std::to_string(n));
    driverOs.push_back(std::to_string(201 + d % 7));
    driverArch.push_back(std::to_string(1 + d % 2));
    driverClass.push_back(std::to_string(1 + d % 4));
  }
  for (int s = 1; s <= 6; ++s) supersede.push_back("orx_fw_sim_" + std::to_string(100000 + n - s) + "_linux_32-64");
  std::string description;
  for (int k = 0; k < 14; ++k) {
    description += "Fixes problem " + std::to_string(n * 14 + k) +
                   " &amp; improves &lt;stability&gt; of the adapter firmware under load. ";
  }

  std::string out = "<VALUE.OBJECT>\n  <INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n";
  Property(out, "identificationCode", "string", id);
  Property(out, "type", "uint16", std::to_string(1 + 2 * (n % 2)));
  Property(out, "category", "string", "Network " + std::to_string(n % 40));
  Property(out, "Name", "string", "Simulated adapter update " + std::to_string(n));
  Property(out, "Version", "string", std::to_string(n % 9) + "." + std::to_string(n % 17) + ".3");
  Property(out, "buildNumber", "string", "BLD" + std::to_string(n * 7));
  Property(out, "description", "string", description);
  ArrayProperty(out, "orderedMachineTypeList", "string", machineTypes);
  ArrayProperty(out, "orderedOSList", "uint32", os);
  ArrayProperty(out, "orderedOSArchitectureList", "uint32", arch);
  ArrayProperty(out, "supersede", "string", supersede);
  ArrayProperty(out, "driverFiles", "string", drivers);
  ArrayProperty(out, "driverFilesOS", "uint32", driverOs);
  ArrayProperty(out, "driverFilesOSArchitecture", "uint32", driverArch);
  ArrayProperty(out, "driverFilesClassification", "uint32", driverClass);
  Property(out, "updateSelection", "string", n % 5 == 0 ? "never" : "auto");
  Property(out, "readme", "string", id + ".txt");
  Property(out, "revisionHistoryFile", "string", id + ".chg");
  Property(out, "xmlFilename", "string", id + ".xml");
  Property(out, "payload", "string", id + ".sh");
  Property(out, "orxSchemaVersion", "string", "2.0");
  out += "  </INSTANCE>\n</VALUE.OBJECT>\n";
  return out;
}

void Generate(const std::string& path, int instances) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
         "<DECLARATION>\n<DECLGROUP>\n";
  for (int n = 0; n < instances; ++n) out << UpdateInstance(n);
  out << "</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// CPU time of the calling thread: steadier than wall-clock time on a shared machine.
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

// Runs `work` in a child process; gives its result (written to a pipe) and its peak memory in kB.
struct TChildResult {
  double seconds = 0;
  long peakKb = 0;
};

TChildResult InChild(const std::function<double()>& work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double seconds = -1;
    try {
      seconds = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
    }
    if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
    _exit(seconds < 0 ? 1 : 0);
  }
  close(fds[1]);
  TChildResult result;
  if (read(fds[0], &result.seconds, sizeof result.seconds) != sizeof result.seconds) result.seconds = -1;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.peakKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.seconds < 0) {
    std::fprintf(stderr, "a measurement failed\n");
    std::exit(1);
  }
  return result;
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// Expat with empty handlers over the bytes, fed as the parser feeds them.
double ExpatAlone(const std::string& text) {
  return Seconds([&] {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, NoStart, NoEnd);
    XML_SetCharacterDataHandler(parser, NoText);
    const size_t chunk = 1 << 20;
    for (size_t offset = 0;; offset += chunk) {
      size_t n = offset < text.size() ? std::min(chunk, text.size() - offset) : 0;
      void* buffer = XML_GetBuffer(parser, static_cast<int>(chunk));
      std::memcpy(buffer, text.data() + std::min(offset, text.size()), n);
      if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) std::exit(1);
      if (n == 0) break;
    }
    XML_ParserFree(parser);
  });
}

std::shared_ptr<ICIMNamespace> NewNamespace() {
  return TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace({}, 1, "root/cimv2");
}

// `runs` parses into fresh namespaces; the first gets fresh memory from the
// system, later ones reuse what the earlier namespaces gave back.
double ParseAndPopulate(const std::string& text, int expected, int runs) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    auto ns = NewNamespace();
    double seconds = Seconds([&] {
      TCIMXMLParser parser(ns);
      parser.SetQL402Mode();  // as update packs are read: instances without their classes
      parser.Parse(text);
    });
    int count = 0;
    ns->EnumerateInstances("ORXTAM_SystemUpdateElement", [&](const auto&) { return ++count, true; }, 0);
    if (count != expected) throw std::runtime_error("wrong instance count " + std::to_string(count));
    if (run == 0 && runs > 1) continue;
    best = std::min(best, seconds);
  }
  return best;
}

// Writing once to every page of `bytes` of fresh memory: what a fresh
// process pays the system for the memory a namespace fills.
double TouchFreshMemory(size_t bytes) {
  return Seconds([&] {
    char* memory = static_cast<char*>(std::malloc(bytes));
    for (size_t i = 0; i < bytes; i += 4096) memory[i] = 1;
    volatile char sink = memory[bytes / 2];
    (void)sink;
    std::free(memory);
  });
}

TChildResult BestOfThree(const std::function<TChildResult()>& run) {
  TChildResult best = run();
  for (int i = 0; i < 2; ++i) {
    TChildResult r = run();
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

int PopulateExistingFile(const std::string& path, bool ql402) {
  if (!fs::is_regular_file(path)) {
    std::fprintf(stderr, "no file %s\n", path.c_str());
    return 1;
  }
  const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
  TCIMParams params;
  if (ql402) params[TNamespacePopulator::kQL402ModeParam] = TCIMValue::Boolean(true);
  const TChildResult expat = BestOfThree([&] { return InChild([&] { return ExpatAlone(ReadAll(path)); }); });
  const TChildResult file = BestOfThree([&] {
    return InChild([&] {
      auto ns = NewNamespace();
      return Seconds([&] { TNamespacePopulator::PopulateFromXMLFile(ns, path, params); });
    });
  });
  std::printf("file:                      %s, %.1f MB%s\n", path.c_str(), mb, ql402 ? ", QL402 mode" : "");
  std::printf("expat alone:               %.3f s CPU (%.0f MB/s)\n", expat.seconds, mb / expat.seconds);
  std::printf("populate from the file:    %.3f s = %.3fx expat\n", file.seconds, file.seconds / expat.seconds);
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The heap reserve qlpki_cli makes at its start (qlpki_main.cc), with its
// freed small blocks merged at once.
constexpr size_t kProgramHeapReserve = size_t{1024} << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "file") {
    return PopulateExistingFile(argv[2], argc > 3 && std::string(argv[3]) == "ql402");
  }
  int rounds = 5;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(a.c_str() + 9));
    } else {
      positional.push_back(a);
    }
  }
  const int instances = !positional.empty() ? std::atoi(positional[0].c_str()) : 5000;
  const fs::path dir = positional.size() > 1 ? fs::path(positional[1]) : fs::temp_directory_path();
  const std::string path = (dir / ("cim_update_pack_" + std::to_string(getpid()) + ".xml")).string();
  Generate(path, instances);
  const double mb = static_cast<double>(fs::file_size(path)) / 1e6;

  const TChildResult idle = InChild([] { return 0.0; });
  std::vector<double> expats, fresh, reserved, warm, file, touch, freshRatio, reservedRatio, warmRatio, fileRatio;
  long peakKb = 0;
  for (int round = 0; round < rounds; ++round) {
    const TChildResult expat = InChild([&] { return ExpatAlone(ReadAll(path)); });
    const TChildResult once = InChild([&] { return ParseAndPopulate(ReadAll(path), instances, 1); });
    // As a program that sets its heap up at its start gets its memory.
    const TChildResult onceReserved = InChild([&] {
      (void)TOSSpecific::ReserveHeap(kProgramHeapReserve);
      (void)TOSSpecific::MergeFreedBlocksAtOnce();
      return ParseAndPopulate(ReadAll(path), instances, 1);
    });
    const TChildResult again = InChild([&] { return ParseAndPopulate(ReadAll(path), instances, 4); });
    const TChildResult fromFile = InChild([&] {
      auto ns = NewNamespace();
      return Seconds([&] {
        TNamespacePopulator::PopulateFromXMLFile(ns, path, {{TNamespacePopulator::kQL402ModeParam, TCIMValue::Boolean(true)}});
      });
    });
    peakKb = std::max(peakKb, fromFile.peakKb);
    const TChildResult touched = InChild([&] { return TouchFreshMemory(static_cast<size_t>(fromFile.peakKb) * 1000); });
    expats.push_back(expat.seconds);
    fresh.push_back(once.seconds);
    reserved.push_back(onceReserved.seconds);
    warm.push_back(again.seconds);
    file.push_back(fromFile.seconds);
    touch.push_back(touched.seconds);
    freshRatio.push_back(once.seconds / expat.seconds);
    reservedRatio.push_back(onceReserved.seconds / expat.seconds);
    warmRatio.push_back(again.seconds / expat.seconds);
    fileRatio.push_back(fromFile.seconds / expat.seconds);
  }
  fs::remove(path);

  const double peakMb = static_cast<double>(peakKb) / 1000.0;
  const double idleMb = static_cast<double>(idle.peakKb) / 1000.0;
  std::printf("update pack:               %d instances, %.1f MB; %d rounds, medians of the per-round ratios\n",
              instances, mb, rounds);
  std::printf("expat alone:               %.3f s CPU (%.0f MB/s)\n", Median(expats), mb / Median(expats));
  std::printf("parse and populate:        %.3f s = %.2fx expat, fresh process, heap as it starts\n",
              Median(fresh), Median(freshRatio));
  std::printf("  fresh, heap set up as qlpki_cli does: %.3f s = %.2fx expat (target at most 2x)\n",
              Median(reserved), Median(reservedRatio));
  std::printf("  again in a warm process: %.3f s = %.2fx expat\n", Median(warm), Median(warmRatio));
  std::printf("  fresh memory of the peak's size, touched alone: %.3f s\n", Median(touch));
  std::printf("populate from the file:    %.3f s = %.2fx expat\n", Median(file), Median(fileRatio));
  std::printf("peak memory of populating: %.1f MB = %.2fx the file (target at most 4x; an idle process: %.1f MB)\n",
              peakMb, peakMb / mb, idleMb);
  return 0;
}
