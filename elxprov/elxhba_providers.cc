/*
 * Implements enumeration for the ELXHBA_ providers and the helpers behind it. Each enumerating
 * provider hands its class and a fill function to EnumeratePorts, which collects HbaCmd data once
 * per call and turns each port's attribute record into one kit instance passed to the caller's
 * callback. The fill functions copy named keys of a record into string properties; a property
 * whose key is absent stays null. TKitLogger routes the collector's log entries into the kit's
 * log. All other operations come from TRefusingProvider, except the SCSI controller's
 * invoke_method, which accepts its device method names.
 */
#include "elxprov/elxhba_providers.h"

#include <strings.h>

#include <memory>
#include <stdexcept>

#include "elxprov/elxhba_repository.h"

namespace elxprov {

namespace {

using cimple::Instance;

// Collector entries go to the kit's log, which the adapter hands to the
// object manager.
class TKitLogger : public NORXZPK20::ILogger {
 public:
  void Log(int level, const std::string& text) override { cimple::log(level, text.c_str()); }
  void LogSecondary(int level, const std::string& text) override { Log(level, text); }
  void Flush() override {}
  // The level is fixed at 4 and SetLevel is ignored, so the collector cannot change how much is
  // logged.
  int GetLevel() const override { return 4; }
  void SetLevel(int) override {}
  std::string GetOutputFile() const override { return {}; }
  // There is no log file of its own: every entry goes through cimple::log, so naming a file is
  // refused.
  NORXZPK20::TZPKStatusCode SetOutputFile(const std::string&) override {
    return NORXZPK20::TZPKStatusCode::kNotSupported;
  }
};

// Returns a pointer into the record, or null when the key is absent. The pointer stays valid only
// while the record lives.
const std::string* Find(const THbaRecord& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() ? &it->second : nullptr;
}

// Throws if the class has no string property of that name, so a fill function used with the wrong
// class fails loudly. Clearing the null flag is what makes the property count as set.
void SetString(Instance& instance, const char* name, const std::string& value) {
  cimple::Property<cimple::String>* property = instance.property<cimple::String>(name);
  if (property == nullptr) {
    throw std::logic_error(std::string(instance.meta_class()->name) + " has no string " + name);
  }
  property->value.assign(cimple::String(value));
  property->null = false;
}

// Name and DeviceID of the BIOS and firmware classes, from "Node WWN".
void FillDeviceNames(Instance& instance, const THbaRecord& attributes) {
  // Without a Node WWN, neither Name nor DeviceID is set, even when Model is present.
  const std::string* nodeWWN = Find(attributes, "Node WWN");
  if (nodeWWN == nullptr) return;
  const std::string* model = Find(attributes, "Model");
  // Model "LP11002-M4" with WWN "20:00:00:00:c9:3c:f7:c1" gives "Emulex
  // LP11002-M4(20:00:00:00:c9:3c:f7:c1)". With no Model the result is "Emulex (20:01)".
  SetString(instance, "Name", "Emulex " + (model ? *model : std::string()) + "(" + *nodeWWN + ")");
  SetString(instance, "DeviceID", *nodeWWN);
}

using Filler = void (*)(Instance&, const THbaRecord&, const std::string& rawData);

// One instance of the class per port the collector found.
int EnumeratePorts(const cimple::Meta_Class* meta_class, Filler fill,
                   cimple::Enum_Instances_Proc proc, void* data) {
  // The logger and collector live only for this call, so each enumeration collects afresh.
  TKitLogger logger;
  THbaCmdData collector(logger);
  std::optional<THbaPortData> ports = collector.Collect();
  // If nothing was collected or no port was found, this returns OK without calling proc at all.
  if (!ports || ports->attributes.empty()) return cimple::STATUS_OK;
  // The raw output is read once and the same text goes to every instance.
  const std::string rawData = collector.GetRawData();
  for (const THbaRecord& attributes : ports->attributes) {
    // The deleter frees the instance if fill throws; release() then passes ownership to proc,
    // which must destroy it.
    std::unique_ptr<Instance, void (*)(Instance*)> instance(cimple::create(meta_class, false),
                                                            cimple::destroy);
    fill(*instance, attributes, rawData);
    proc(instance.release(), cimple::STATUS_OK, data);
  }
  return cimple::STATUS_OK;
}

}  // namespace

void FillProduct(Instance& instance, const THbaRecord& attributes, const std::string& rawData) {
  if (const std::string* model = Find(attributes, "Model")) {
    // No blank is inserted: Model "LP11002-M4" gives "EmulexLP11002-M4".
    SetString(instance, "Name", "Emulex" + *model);
  }
  if (const std::string* vendor = Find(attributes, "Manufacturer")) {
    SetString(instance, "Vendor", *vendor);
  }
  if (const std::string* serial = Find(attributes, "Serial Number")) {
    SetString(instance, "IdentifyingNumber", *serial);
  }
  // RawData is set unconditionally, so even an empty record yields an instance with this one
  // property set.
  SetString(instance, "RawData", rawData);
}

void FillSCSIProtocolController(Instance& instance, const THbaRecord& attributes) {
  if (const std::string* nodeWWN = Find(attributes, "Node WWN")) {
    SetString(instance, "DeviceID", *nodeWWN);
  }
  if (const std::string* type = Find(attributes, "HBA Type")) {
    SetString(instance, "ControllerType", *type);
  }
}

void FillBIOSVersion(Instance& instance, const THbaRecord& attributes) {
  FillDeviceNames(instance, attributes);
  const std::string* bios = Find(attributes, "Boot BIOS");
  // Boot Code is used only when the Boot BIOS key is missing. An empty Boot BIOS value still wins.
  if (bios == nullptr) bios = Find(attributes, "Boot Code");
  if (bios != nullptr) {
    // Version runs from the first digit to the end: "Enabled 1.71a0" gives "1.71a0". Text with no
    // digit still sets Version, to an empty string.
    size_t digit = bios->find_first_of("1234567890");
    SetString(instance, "Version", digit == std::string::npos ? std::string() : bios->substr(digit));
  }
}

void FillFirmwareVersion(Instance& instance, const THbaRecord& attributes) {
  FillDeviceNames(instance, attributes);
  if (const std::string* firmware = Find(attributes, "FW Version")) {
    // find returns npos when there is no blank, and substr then keeps the whole text. "2.72A2
    // (B3F2.72A2)" gives "2.72A2".
    SetString(instance, "Version", firmware->substr(0, firmware->find(' ')));
  }
}

// A single repository is reported by all five providers through the shared base.
const cimple::Meta_Repository* TRefusingProvider::repository() { return &elxhba_repository; }

const cimple::Meta_Class* ELXHBA_Product_Provider::meta_class() { return &ELXHBA_Product_class; }
int ELXHBA_Product_Provider::enum_instances(const Instance*, cimple::Enum_Instances_Proc proc,
                                            void* data) {
  return EnumeratePorts(meta_class(), FillProduct, proc, data);
}

const cimple::Meta_Class* ELXHBA_SoftwareIdentity_Provider::meta_class() {
  return &ELXHBA_SoftwareIdentity_class;
}
// Ignores proc and returns at once, without running the collector.
int ELXHBA_SoftwareIdentity_Provider::enum_instances(const Instance*, cimple::Enum_Instances_Proc,
                                                     void*) {
  return cimple::STATUS_OK;
}

const cimple::Meta_Class* ELXHBA_SCSIProtocolController_Provider::meta_class() {
  return &ELXHBA_SCSIProtocolController_class;
}
int ELXHBA_SCSIProtocolController_Provider::enum_instances(const Instance*,
                                                           cimple::Enum_Instances_Proc proc,
                                                           void* data) {
  // Lambdas without captures convert to the Filler function pointer; this one drops rawData so the
  // two-argument fill fits.
  return EnumeratePorts(
      meta_class(),
      [](Instance& i, const THbaRecord& a, const std::string&) { FillSCSIProtocolController(i, a); },
      proc, data);
}
int ELXHBA_SCSIProtocolController_Provider::invoke_method(const Instance*, const char* method) {
  // Matching ignores case ("reset" matches "Reset") and requires the whole name. A null method
  // name fails, and so does any other name.
  static const char* const kDeviceMethods[] = {
      "RequestStateChange", "SetPowerState", "Reset",          "EnableDevice",
      "OnlineDevice",       "QuiesceDevice", "SaveProperties", "RestoreProperties"};
  if (method == nullptr) return cimple::STATUS_FAILED;
  for (const char* name : kDeviceMethods) {
    if (strcasecmp(name, method) == 0) return cimple::INVOKE_METHOD_UNSUPPORTED;
  }
  return cimple::STATUS_FAILED;
}

const cimple::Meta_Class* ELXHBA_BIOSVersion_Provider::meta_class() {
  return &ELXHBA_BIOSVersion_class;
}
int ELXHBA_BIOSVersion_Provider::enum_instances(const Instance*, cimple::Enum_Instances_Proc proc,
                                                void* data) {
  return EnumeratePorts(
      meta_class(),
      [](Instance& i, const THbaRecord& a, const std::string&) { FillBIOSVersion(i, a); }, proc,
      data);
}

const cimple::Meta_Class* ELXHBA_FirmwareVersion_Provider::meta_class() {
  return &ELXHBA_FirmwareVersion_class;
}
int ELXHBA_FirmwareVersion_Provider::enum_instances(const Instance*,
                                                    cimple::Enum_Instances_Proc proc, void* data) {
  return EnumeratePorts(
      meta_class(),
      [](Instance& i, const THbaRecord& a, const std::string&) { FillFirmwareVersion(i, a); },
      proc, data);
}

}  // namespace elxprov
