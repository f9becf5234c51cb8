/*
 * Reads basic facts about a Linux host from files below `root` and turns each group into collected
 * instances. Each reader goes through ReadFact, which turns an unreadable or blank file into
 * nullopt, so a missing fact is left out instead of failing the whole source. System and
 * OperatingSystem return nothing when they found no property at all. Disks and NetworkAdapters
 * make one instance per directory entry. HostFactSources wraps each reader in a named closure, so
 * that the caller decides when and whether each one runs.
 */
#include "platform/zpkcimdata/host_facts.h"

#include <sys/utsname.h>

#include <optional>

#include "platform/zpkcimdata/text_util.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

// The trimmed content of a small file, or nullopt when it cannot be read
// (missing, root only, a sysfs attribute the device does not have).
std::optional<std::string> ReadFact(const std::string& path) {
  // Exceptions from the loader become nullopt. A file that trims to nothing also counts as absent,
  // so a blank attribute never yields an empty property.
  try {
    std::string text = Trim(TOSSpecific::CaptureFileLoader(path, false));
    if (text.empty()) return std::nullopt;
    return text;
  } catch (const TZPKException&) {
    return std::nullopt;
  }
}

// A fact is added only when its file gave text; the default type is "string".
void AddFact(TCollectedInstance& instance, const std::string& name, const std::string& path,
             const std::string& type = "string") {
  if (auto value = ReadFact(path)) instance.Add(name, *value, type);
}

// An unreadable directory gives no instances instead of an exception, so a machine without
// /sys/block or /sys/class/net yields an empty source.
std::vector<std::string> ListOrEmpty(const std::string& dir) {
  try {
    return TOSSpecific::ListDir(dir);
  } catch (const TZPKException&) {
    return {};
  }
}

// "key : value" lines, as in /proc/cpuinfo and /proc/meminfo.
std::pair<std::string, std::string> KeyValue(const std::string& line, char separator) {
  // Only the first separator splits the line, so "A=b=c" gives key "A" and value "b=c". A line
  // without the separator becomes a key with an empty value, and matches none of the keys the
  // callers look for.
  size_t at = line.find(separator);
  if (at == std::string::npos) return {Trim(line), ""};
  return {Trim(line.substr(0, at)), Trim(line.substr(at + 1))};
}

// Only ASCII digits pass, and the empty string fails, so "-1", "1.5" and "" are all rejected
// before LeadingNumber sees them.
bool IsDecimal(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

TCollectedData System(const std::string& root) {
  TCollectedInstance system{"ORXSG_HostComputerSystem", {}};
  AddFact(system, "Name", root + "/proc/sys/kernel/hostname");
  const std::string dmi = root + "/sys/class/dmi/id/";
  AddFact(system, "Manufacturer", dmi + "sys_vendor");
  AddFact(system, "Model", dmi + "product_name");
  AddFact(system, "Version", dmi + "product_version");
  AddFact(system, "BIOSVendor", dmi + "bios_vendor");
  AddFact(system, "BIOSVersion", dmi + "bios_version");
  AddFact(system, "BIOSReleaseDate", dmi + "bios_date");
  // With none of the seven facts readable, no empty instance is reported.
  if (system.properties.empty()) return {};
  return {system};
}

TCollectedData OperatingSystem(const std::string& root) {
  TCollectedInstance os{"ORXSG_HostOperatingSystem", {}};
  std::string name, id, version;
  // PRETTY_NAME always wins, and NAME is taken only while no name is set. So NAME="Foo" then
  // PRETTY_NAME="Foo 1" gives "Foo 1", and PRETTY_NAME before NAME also keeps the pretty name.
  if (auto release = ReadFact(root + "/etc/os-release")) {
    for (const auto& line : SplitLines(*release)) {
      auto [key, value] = KeyValue(line, '=');
      // Quotes are stripped only when the same quote opens and closes the value, so a value like
      // "abc' keeps both characters.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      if (key == "PRETTY_NAME" || (key == "NAME" && name.empty())) name = value;
      if (key == "ID") id = value;
      if (key == "VERSION_ID") version = value;
    }
  }
  if (!name.empty()) os.Add("Name", name);
  if (!id.empty()) os.Add("Distribution", id);
  if (!version.empty()) os.Add("Version", version);
  AddFact(os, "KernelName", root + "/proc/sys/kernel/ostype");
  AddFact(os, "KernelRelease", root + "/proc/sys/kernel/osrelease");
  AddFact(os, "KernelVersion", root + "/proc/sys/kernel/version");
  utsname uts{};
  // uname describes the running kernel, not a fixture tree, so Architecture is added only when
  // `root` is empty.
  if (root.empty() && uname(&uts) == 0) os.Add("Architecture", uts.machine);
  if (os.properties.empty()) return {};
  return {os};
}

TCollectedData Processors(const std::string& root) {
  TCollectedData processors;
  auto text = ReadFact(root + "/proc/cpuinfo");
  if (!text) return processors;
  // Lines before the first "processor" key have no instance to go to and are skipped. `current` is
  // re-pointed after every push_back, so a vector reallocation never leaves it dangling.
  TCollectedInstance* current = nullptr;
  for (const auto& line : SplitLines(*text)) {
    auto [key, value] = KeyValue(line, ':');
    if (key == "processor") {
      processors.push_back({"ORXSG_HostProcessor", {}});
      current = &processors.back();
      current->Add("DeviceID", "CPU" + value);
    } else if (current == nullptr) {
      continue;
    } else if (key == "model name") {
      current->Add("Name", value);
    } else if (key == "vendor_id") {
      current->Add("Manufacturer", value);
    } else if (key == "cpu MHz") {
      // The clock speed is cut at the dot, not rounded: "2399.998" gives "2399". Without a dot,
      // find returns npos and the whole value is kept.
      std::string whole = value.substr(0, value.find('.'));
      if (IsDecimal(whole)) current->Add("CurrentClockSpeed", whole, "uint32");
    } else if (key == "cpu cores" && IsDecimal(value)) {
      current->Add("NumberOfCores", value, "uint32");
    }
  }
  return processors;
}

TCollectedData Memory(const std::string& root) {
  TCollectedInstance memory{"ORXSG_HostMemory", {}};
  auto text = ReadFact(root + "/proc/meminfo");
  if (!text) return {};
  for (const auto& line : SplitLines(*text)) {
    auto [key, value] = KeyValue(line, ':');
    // "16318480 kB" gives kib "16318480" and bytes "16710123520". Lines whose value does not start
    // with a plain number are skipped.
    std::string kib = value.substr(0, value.find(' '));
    if (!IsDecimal(kib)) continue;
    std::string bytes = std::to_string(static_cast<std::uint64_t>(LeadingNumber(kib)) * 1024);
    if (key == "MemTotal") memory.Add("TotalPhysicalMemory", bytes, "uint64");
    if (key == "MemAvailable") memory.Add("AvailablePhysicalMemory", bytes, "uint64");
    if (key == "SwapTotal") memory.Add("TotalSwapSpace", bytes, "uint64");
  }
  // Once meminfo was read, an instance is returned even if none of the three keys matched.
  return {memory};
}

TCollectedData Disks(const std::string& root) {
  TCollectedData disks;
  const std::string base = root + "/sys/block/";
  for (const auto& name : ListOrEmpty(base)) {
    // Loop and RAM disks are recognised by their name prefix only.
    if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0) continue;
    TCollectedInstance disk{"ORXSG_HostDiskDrive", {}};
    disk.Add("Name", name);
    // The size file counts 512-byte sectors: 1953525168 sectors give 1000204886016 bytes.
    if (auto sectors = ReadFact(base + name + "/size"); sectors && IsDecimal(*sectors)) {
      disk.Add("Size", std::to_string(static_cast<std::uint64_t>(LeadingNumber(*sectors)) * 512),
               "uint64");
    }
    AddFact(disk, "Vendor", base + name + "/device/vendor");
    AddFact(disk, "Model", base + name + "/device/model");
    if (auto removable = ReadFact(base + name + "/removable")) {
      // Any content other than exactly "1" is reported as "false".
      disk.Add("Removable", *removable == "1" ? "true" : "false", "boolean");
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

TCollectedData NetworkAdapters(const std::string& root) {
  TCollectedData adapters;
  const std::string base = root + "/sys/class/net/";
  for (const auto& name : ListOrEmpty(base)) {
    if (name == "lo") continue;
    TCollectedInstance adapter{"ORXSG_HostNetworkAdapter", {}};
    adapter.Add("Name", name);
    AddFact(adapter, "MACAddress", base + name + "/address");
    AddFact(adapter, "OperationalStatus", base + name + "/operstate");
    // A speed with a sign or a fraction fails IsDecimal, so for example "-1" leaves Speed out.
    if (auto speed = ReadFact(base + name + "/speed"); speed && IsDecimal(*speed)) {
      adapter.Add("Speed", *speed, "uint32");
    }
    adapters.push_back(std::move(adapter));
  }
  return adapters;
}

}  // namespace

// Each closure copies `root`, so the sources stay usable after the caller's string is gone. The
// order here is the collection order.
std::vector<THostFactSource> HostFactSources(const std::string& root) {
  return {
      {"system", [root] { return System(root); }},
      {"os", [root] { return OperatingSystem(root); }},
      {"processor", [root] { return Processors(root); }},
      {"memory", [root] { return Memory(root); }},
      {"disk", [root] { return Disks(root); }},
      {"network", [root] { return NetworkAdapters(root); }},
  };
}

}  // namespace NORXZPK20
