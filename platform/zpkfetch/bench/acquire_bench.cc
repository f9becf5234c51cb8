// A timed program, not a test: the acquisition library over file:// and HTTP.
//   acquire_bench [work dir [many|big|supersede]]
// 1. file:// repositories of 1,000, 4,000 and 16,000 packages of four small
//    files each: startDownload twice (everything downloaded, then everything
//    present), wall-clock seconds (best of three rounds) and the growth from
//    one size to the next.
// 2. One 1 GiB file from nginx on 127.0.0.1: startDownload beside `curl -o`
//    of the same file, MB/s of each.
// 3. (supersede only) the supersede resolution: report runs over chains of
//    2,000 and 8,000 packages (each superseding the one before) and over
//    2,000 packages each superseding the 100 before it, beside a run of the
//    same packages without supersedes (the reference).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tables/acquire_event.h"
#include "platform/testservers/test_servers.h"
#include "platform/updaterepo/repo_generator.h"
#include "platform/updaterepo/testing/handmade_repository.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkfetch/zpkfetch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts every progress event and prints error events with their status. The count is reported
// after each HTTP round.
class CountingCallback : public ZLTAcquistion::AcquireCallbackIfc {
 public:
  void onProgress(int event, std::string, int status) override {
    ++events;
    if (event == AcquireEvent::kError) std::fprintf(stderr, "error event, status %d\n", status);
  }
  long events = 0;
};

// Wall-clock seconds since the given time, on the steady clock.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// User and system CPU seconds of this process so far.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Adds user and system time, each as whole seconds plus microseconds divided by 1e6.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each package gets a package.txt and four .bin files of about 210 bytes in its own directory
// under packages/.
void writeSource(const std::string& source, int packages) {
  for (int i = 0; i < packages; ++i) {
    std::string id = "pkg_" + std::to_string(i);
    fs::create_directories(source + "/packages/" + id);
    std::ofstream(source + "/packages/" + id + "/package.txt")
        << "kind update\ncomponent Bench " << i << "\nversion 1.0\nmachine-types 7979\nos 203\narch 1\n";
    for (int f = 0; f < 4; ++f) {
      std::ofstream(source + "/packages/" + id + "/" + id + "_" + std::to_string(f) + ".bin")
          << "payload " << i << " " << f << std::string(200, 'x');
    }
  }
}

// Writes the properties file naming the repository location into root, then returns a manager set
// to the same machine type "7979" that the package files declare.
ZLTAcquistion::DownloadManager manager(const std::string& root, const std::string& location,
                                       const std::string& download) {
  fs::create_directories(root);
  std::ofstream(root + "/zltConnect.properties") << "_ORX.SP_LOCATION_URL = " << location << "\n";
  ZLTAcquistion::DownloadManager m;
  m.setRootDir(root);
  m.setTrustFile(QLPKI_BENCH_TRUST_FILE);
  m.setDownloadPath(download);
  m.setMachineTypes({"7979"});
  m.setOperatingSystems({{kOSRHEL5, kArch32}});
  m.setIsLatest(true);
  return m;
}

void manyPackages(const std::string& work) {
  std::printf("packages  files  download s (cpu)  present s (cpu)  growth: download (cpu)  present (cpu)\n");
  double last[4] = {0, 0, 0, 0};
  for (int packages : {1000, 4000, 16000}) {
    std::string base = work + "/many" + std::to_string(packages);
    writeSource(base + "/src", packages);
    updaterepo::generateRepository(base + "/src", base + "/repo", updaterepo::testing::exampleSigningKeyFile());
    // The best of three rounds: the machine is shared, so single rounds vary.
    double best[4] = {1e9, 1e9, 1e9, 1e9};  // download wall, cpu; present wall, cpu
    int results = 0;
    for (int round = 0; round < 3; ++round) {
      // The download directory is cleared each round. Pass 0 then downloads everything, and pass
      // 1, with the same manager, finds everything present.
      fs::remove_all(base + "/dl");
      ZLTAcquistion::DownloadManager m = manager(base + "/root", "file://" + base + "/repo", base + "/dl");
      CountingCallback callback;
      for (int pass = 0; pass < 2; ++pass) {
        auto start = Clock::now();
        double cpu = cpuSeconds();
        // Return codes are ORed, so any non-zero result from any pass shows up in the failed-runs
        // line.
        results |= m.startDownload(callback);
        // best holds [download wall, download cpu, present wall, present cpu], so pass p writes
        // slots 2p and 2p+1.
        best[2 * pass] = std::min(best[2 * pass], seconds(start));
        best[2 * pass + 1] = std::min(best[2 * pass + 1], cpuSeconds() - cpu);
      }
    }
    if (results != 0) std::printf("failed runs: %d\n", results);
    std::printf("%8d  %5d  %6.3f (%6.3f)  %6.3f (%6.3f)", packages, packages * 4, best[0], best[1], best[2], best[3]);
    // Growth compares each column with the previous, four times smaller size. A ratio near 4x
    // means linear cost.
    if (last[0] > 0) {
      std::printf("          %5.2fx (%5.2fx)  %5.2fx (%5.2fx)", best[0] / last[0], best[1] / last[1], best[2] / last[2],
                  best[3] / last[3]);
    }
    std::printf("\n");
    std::copy(best, best + 4, last);
    fs::remove_all(base);
  }
}

void bigFile(const std::string& work) {
  std::string base = work + "/big";
  std::string pkg = base + "/src/packages/big_1gib";
  fs::create_directories(pkg);
  std::ofstream(pkg + "/package.txt") << "kind update\ncomponent Big\nversion 1\nmachine-types 7979\nos 203\n";
  {
    std::ofstream out(pkg + "/big.bin", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 1024; ++i) {
      // One byte in every 4096 is set from the block and offset, so blocks differ from each other.
      for (std::size_t j = 0; j < block.size(); j += 4096) block[j] = static_cast<char>(i + j);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  updaterepo::generateRepository(base + "/src", base + "/www", updaterepo::testing::exampleSigningKeyFile());
  NginxServer nginx(base + "/www");
  if (!nginx.started()) {
    std::printf("nginx did not start\n");
    return;
  }
  // The file is 1024 MiB, so dividing this by seconds gives MiB per second.
  const double mb = 1024.0;
  double bestCurl = 1e9, bestOurs = 1e9;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(base + "/curl");
    fs::create_directories(base + "/curl");
    NORXZPK20::TProcessRequest curl;
    curl.program = "curl";
    curl.args = {"-s", "-o", base + "/curl/big.bin", nginx.url() + "/packages/big_1gib/big.bin"};
    curl.timeLimitSeconds = 300;
    auto start = Clock::now();
    // The result is ignored. The timed span includes starting curl.
    NORXZPK20::TOSSpecific::RunProcess(curl);
    double curlSeconds = seconds(start);

    fs::remove_all(base + "/dl");
    ZLTAcquistion::DownloadManager m = manager(base + "/root", nginx.url(), base + "/dl");
    CountingCallback callback;
    start = Clock::now();
    int result = m.startDownload(callback);
    double ours = seconds(start);
    std::printf("1 GiB over HTTP, round %d: curl -o %.2f s (%.0f MB/s), startDownload %.2f s (%.0f MB/s, result %d, "
                "%ld events), ratio %.2f\n",
                round + 1, curlSeconds, mb / curlSeconds, ours, mb / ours, result, callback.events,
                curlSeconds / ours);
    bestCurl = std::min(bestCurl, curlSeconds);
    bestOurs = std::min(bestOurs, ours);
  }
  std::printf("1 GiB over HTTP, best of 3: curl -o %.0f MB/s, startDownload %.0f MB/s, ratio %.2f\n", mb / bestCurl,
              mb / bestOurs, bestCurl / bestOurs);
  fs::remove_all(base);
}

}  // namespace

// Packages of one small file; package i supersedes the `depth` before it.
void writeSupersedeSource(const std::string& source, int packages, int depth) {
  // For i = 5 and depth 2, pkg_5 lists "supersedes pkg_4,pkg_3". Packages with no earlier ones get
  // no supersedes line.
  for (int i = 0; i < packages; ++i) {
    std::string id = "pkg_" + std::to_string(i);
    fs::create_directories(source + "/packages/" + id);
    std::ofstream info(source + "/packages/" + id + "/package.txt");
    info << "kind update\ncomponent Bench\nversion 1.0\nmachine-types 7979\nos 203\narch 1\n";
    std::string older;
    for (int d = 1; d <= depth && i - d >= 0; ++d) older += (older.empty() ? "" : ",") + ("pkg_" + std::to_string(i - d));
    if (!older.empty()) info << "supersedes " << older << "\n";
    std::ofstream(source + "/packages/" + id + "/" + id + ".bin") << "payload " << i;
  }
}

double reportSeconds(const std::string& base, int packages, int depth) {
  writeSupersedeSource(base + "/src", packages, depth);
  updaterepo::generateRepository(base + "/src", base + "/repo", updaterepo::testing::exampleSigningKeyFile());
  ZLTAcquistion::DownloadManager m = manager(base + "/root", "file://" + base + "/repo", base + "/dl");
  // Runs in report mode, and the best of three rounds is returned.
  m.setIsReport(true);
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    CountingCallback callback;
    auto start = Clock::now();
    // All three rounds reuse one manager and download directory.
    m.startDownload(callback);
    best = std::min(best, seconds(start));
  }
  fs::remove_all(base);
  return best;
}

void supersedeChains(const std::string& work) {
  std::printf("shape                         packages  report s  without supersedes s  ratio\n");
  struct Shape {
    const char* name;
    int packages, depth;
  } shapes[] = {{"chain", 2000, 1}, {"chain", 8000, 1}, {"each supersedes 100", 2000, 100}};
  for (const Shape& shape : shapes) {
    double with = reportSeconds(work + "/sup", shape.packages, shape.depth);
    // The reference run has the same package count with depth 0, in its own directory.
    double without = reportSeconds(work + "/plain", shape.packages, 0);
    std::printf("%-28s  %8d  %8.3f  %20.3f  %5.2fx\n", shape.name, shape.packages, with, without, with / without);
  }
}

int main(int argc, char** argv) {
  // The work directory defaults to acquire_bench under the system temp directory and is emptied
  // first.
  std::string work = argc > 1 ? argv[1] : fs::temp_directory_path().string() + "/acquire_bench";
  fs::remove_all(work);
  fs::create_directories(work);
  std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "supersede") {
    supersedeChains(work);
  } else {
    if (mode != "big") manyPackages(work);
    if (mode != "many") bigFile(work);
  }
  fs::remove_all(work);
  return 0;
}
