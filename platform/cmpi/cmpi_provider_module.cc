/*
 * Serves CMPI kit providers as object manager provider modules. LoadProviderList reads the
 * provider list in a directory and makes one TCMPIProviderModule for each chosen provider that has
 * a meta class. DeclareClasses turns the cimple meta class, with its superclasses and referenced
 * classes, into CIM class declarations, both in the caller's schema and in a private in-memory
 * namespace. EnumerateInstances opens the provider again for each call, converts its instances
 * with ToCIM against that private class, and passes them to the callback.
 * RegisterNamespaceProvider registers a "cmpi" module provider that runs LoadProviderList on the
 * program directory.
 */
#include "platform/cmpi/cmpi_provider_module.h"

#include <strings.h>

#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/cimple/meta.h"
#include "platform/cmpi/cmpi_host.h"
#include "platform/text/text.h"
#include "platform/zpkcore/cim_class.h"
#include "platform/zpkcore/cim_instance.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

namespace cmpi {

namespace {

using namespace NORXZPK20;

// The namespace the providers are asked for.
constexpr const char* kProviderNamespace = "root/cimv2";

// Maps cimple scalar types to CIM type codes. Any type that no case covers falls back to
// kCIMString.
int CIMTypeOf(cimple::Type type) {
  switch (type) {
    case cimple::BOOLEAN: return kCIMBoolean;
    case cimple::UINT8: return kCIMUint8;
    case cimple::SINT8: return kCIMSint8;
    case cimple::UINT16: return kCIMUint16;
    case cimple::SINT16: return kCIMSint16;
    case cimple::UINT32: return kCIMUint32;
    case cimple::SINT32: return kCIMSint32;
    case cimple::UINT64: return kCIMUint64;
    case cimple::SINT64: return kCIMSint64;
    case cimple::STRING: return kCIMString;
    case cimple::DATETIME: return kCIMDateTime;
  }
  return kCIMString;
}

// Declares `meta` (and first what it stands on) in `schema`, unless the
// schema has it already: all properties, the inherited ones included.
void DeclareClass(ICIMNamespace& schema, const cimple::Meta_Class* meta) {
  // Recursion stops at a null meta or at a class already in the schema. Superclasses and
  // referenced classes are declared first, so the class below is allocated with a superclass that
  // already exists.
  if (meta == nullptr || schema.FindClass(meta->name)) return;
  DeclareClass(schema, meta->super_class);
  for (size_t i = 0; i < meta->num_references; ++i) {
    DeclareClass(schema, meta->references[i].ref_class);
  }
  auto cls = schema.AllocateClass(meta->name, meta->super_class ? meta->super_class->name : "");
  if (meta->flags & cimple::FLAG_ABSTRACT) cls->AddQualifier("Abstract", TCIMValue::Boolean(true));
  if (meta->flags & cimple::FLAG_ASSOCIATION) {
    cls->AddQualifier("Association", TCIMValue::Boolean(true));
  }
  // A property flagged as an array becomes the array of its scalar type. A feature without a
  // property is a reference, declared with its target class name.
  for (const cimple::Meta_Feature_Ref& feature : cimple::all_features(meta)) {
    std::shared_ptr<ICIMPropertyDecl> decl;
    if (feature.property != nullptr) {
      int type = CIMTypeOf(feature.property->type);
      if (feature.property->flags & cimple::FLAG_ARRAY) type = TCIMTypes::ArrayOf(type);
      decl = cls->AddPropertyDecl(feature.name(), type);
    } else {
      decl = cls->AddPropertyDecl(feature.name(), kCIMReference);
      decl->SetReferenceClass(feature.reference->ref_class->name);
    }
    if (feature.is_key()) decl->AddQualifier("Key", TCIMValue::Boolean(true));
  }
}

// The CIM type of a CMPI element type; none for references.
static_assert(CMPI_boolean == kCIMBoolean && CMPI_uint8 == kCIMUint8 && CMPI_sint64 == kCIMSint64);
std::optional<int> CIMTypeOfCMPI(CMPIType type) {
  // String and datetime have different codes in the two systems, so they are mapped one by one
  // below. Reference types and any others give no type.
  if (type >= CMPI_boolean && type <= CMPI_sint64) return type;  // the same numbers 1..9
  if (type == CMPI_string) return kCIMString;
  if (type == CMPI_dateTime) return kCIMDateTime;
  return std::nullopt;
}

// The CIM value of a CMPI value; none for a null one or a reference (the
// providers served here return none).
std::optional<TCIMValue> ToCIM(const CMPIData& data) {
  if (data.state != CMPI_goodValue) return std::nullopt;
  if (data.type & CMPI_ARRAY) {
    const CMPIArray* array = data.value.array;
    // An unsupported element type, such as a reference, leaves the whole array unset.
    std::optional<int> elementType = CIMTypeOfCMPI(array->ft->getSimpleType(array, nullptr));
    if (!elementType) return std::nullopt;
    std::vector<TCIMValue> elements;
    CMPICount size = array->ft->getSize(array, nullptr);
    for (CMPICount i = 0; i < size; ++i) {
      std::optional<TCIMValue> element = ToCIM(array->ft->getElementAt(array, i, nullptr));
      if (!element) return std::nullopt;  // an array with null elements is left unset
      elements.push_back(std::move(*element));
    }
    // For example, a uint16 array {3,5} becomes ArrayOf(kCIMUint16) holding Unsigned(kCIMUint16,
    // 3) and Unsigned(kCIMUint16, 5).
    return TCIMValue(TCIMTypes::ArrayOf(*elementType), std::move(elements));
  }
  switch (data.type) {
    case CMPI_boolean: return TCIMValue::Boolean(data.value.boolean != 0);
    case CMPI_uint8: return TCIMValue::Unsigned(kCIMUint8, data.value.uint8);
    case CMPI_sint8: return TCIMValue::Signed(kCIMSint8, data.value.sint8);
    case CMPI_uint16: return TCIMValue::Unsigned(kCIMUint16, data.value.uint16);
    case CMPI_sint16: return TCIMValue::Signed(kCIMSint16, data.value.sint16);
    case CMPI_uint32: return TCIMValue::Unsigned(kCIMUint32, data.value.uint32);
    case CMPI_sint32: return TCIMValue::Signed(kCIMSint32, data.value.sint32);
    case CMPI_uint64: return TCIMValue::Unsigned(kCIMUint64, data.value.uint64);
    case CMPI_sint64: return TCIMValue::Signed(kCIMSint64, data.value.sint64);
    case CMPI_string:
      // The characters are copied into a std::string, so the value does not depend on the CMPI
      // string after this returns.
      return TCIMValue(std::string(data.value.string->ft->getCharPtr(data.value.string, nullptr)));
    case CMPI_dateTime:
      return TCIMValue::DateTime(data.value.dateTime->ft->getStringFormat(data.value.dateTime, nullptr));
    default: return std::nullopt;
  }
}

// One provider of a CMPI library, serving its class.
class TCMPIProviderModule final : public ICIMProviderModule {
 public:
  // The library is shared, so it stays loaded as long as any module made from it lives.
  TCMPIProviderModule(std::shared_ptr<TProviderLibrary> library, TKitProvider provider)
      : library_(std::move(library)), provider_(std::move(provider)) {}

  std::string GetName() const override { return provider_.providerName; }

  // Declares into the caller's schema on every call. The private namespace is made and filled only
  // on the first call, and until then EnumerateInstances serves nothing.
  void DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema, const TCIMParams&) override {
    DeclareClass(*schema, provider_.metaClass);
    if (!classes_) {
      classes_ = TRootObject::GetNamespaceProviderManager()->GetProvider("inmem")->CreateNamespace(
          {}, 0, kProviderNamespace);
      DeclareClass(*classes_, provider_.metaClass);
    }
  }

  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          const TCIMParams&) override {
    // Returning true means "go on" to the caller. An unrelated class, matched without case, or a
    // module whose classes were never declared yields no instances.
    if (!classes_ || strcasecmp(className.c_str(), provider_.className.c_str()) != 0) return true;
    auto cls = classes_->GetClass(provider_.className);
    std::vector<std::shared_ptr<ICIMInstance>> instances;
    THostStatus status;
    try {
      // The provider is opened again for each enumeration. The temporary unique_ptr is destroyed
      // at the end of this statement, which runs its cleanup. Instances are converted inside the
      // callback while the CMPI objects are still valid.
      status = library_->OpenProvider(provider_.providerName)
                   ->EnumerateInstances(kProviderNamespace, provider_.className,
                                        [&](const CMPIInstance* inst) {
                                          instances.push_back(ToInstance(*cls, inst));
                                        });
    } catch (const std::exception& e) {
      // Exceptions from opening or running the provider are handled like a failed status, so they
      // are logged and the enumeration does not stop.
      status = {CMPI_RC_ERR_FAILED, e.what()};
    }
    if (!status.Ok()) {
      // A failing provider serves nothing; the rest of the inventory goes on.
      TRootObject::GetCoreLogger()->Log(
          1, "TCMPIProviderModule::EnumerateInstances() : " + provider_.providerName + " " +
                 provider_.className + ": status " + std::to_string(status.rc) + " " +
                 status.message);
      return true;
    }
    // Instances are handed on only after the provider finished successfully. A false from the
    // callback stops delivery and is passed back to the caller.
    for (const auto& instance : instances) {
      if (!callback(instance)) return false;
    }
    return true;
  }

 private:
  // Properties the class does not declare, and values ToCIM cannot convert, are dropped, so the
  // instance holds only declared, convertible properties.
  static std::shared_ptr<ICIMInstance> ToInstance(ICIMClass& cls, const CMPIInstance* inst) {
    auto instance = cls.AllocateInstance();
    CMPICount count = inst->ft->getPropertyCount(inst, nullptr);
    for (CMPICount i = 0; i < count; ++i) {
      const char* name = nullptr;
      CMPIData data = inst->ft->getPropertyAt(inst, i, &name, nullptr);
      std::optional<TCIMValue> value = ToCIM(data);
      if (value && cls.FindPropertyIndex(name) >= 0) instance->SetProperty(name, std::move(*value));
    }
    return instance;
  }

  std::shared_ptr<TProviderLibrary> library_;
  TKitProvider provider_;
  std::shared_ptr<ICIMNamespace> classes_;  // the class, for making the instances
};

}  // namespace

// Reads the list beside the providers, where each line gives a library name followed by optional
// provider names. Problems with one line are logged, and the remaining lines are still processed.
std::vector<std::shared_ptr<ICIMProviderModule>> LoadProviderList(const std::string& dir) {
  std::vector<std::shared_ptr<ICIMProviderModule>> modules;
  ILogger* logger = TRootObject::GetCoreLogger();
  const std::string listPath = dir + TOSSpecific::kFileSeparator + kProviderListFile;
  if (!TOSSpecific::FileExists(listPath)) {
    // A missing list is not an error: it is logged at level 3, and no modules are returned.
    logger->Log(3, "cmpi::LoadProviderList() : no provider list " + listPath);
    return modules;
  }
  // A failure is logged when it first happens; the same failure again (a
  // library named on many lines) only counts, and the count is logged last.
  std::vector<std::pair<std::string, size_t>> failures;
  std::unordered_map<std::string, size_t> failureIndex;
  // Messages are deduplicated by exact text. For example, a library that fails to load on three
  // lines is logged once at once, and "(2 more times)" is logged at the end.
  auto fail = [&](const std::string& text) {
    auto [it, first] = failureIndex.emplace(text, failures.size());
    if (first) {
      failures.emplace_back(text, 0);
      logger->Log(0, text);
    } else {
      ++failures[it->second].second;
    }
  };
  std::istringstream lines(TOSSpecific::CaptureFileLoader(listPath, false));
  for (std::string line; NORXZPK20::GetLine(lines, line);) {
    std::istringstream words(line);
    std::string libraryName;
    // Blank lines and lines whose first word starts with '#' are skipped. The remaining words name
    // the providers wanted from that library.
    if (!(words >> libraryName) || libraryName[0] == '#') continue;
    std::vector<std::string> wanted;
    for (std::string word; words >> word;) wanted.push_back(word);
    std::shared_ptr<TProviderLibrary> library;
    try {
      // Each line loads its library on its own, so a library named on several lines is loaded once
      // per line.
      library = TProviderLibrary::Load(dir, libraryName);
    } catch (const std::exception& e) {
      fail("cmpi::LoadProviderList() : " + libraryName + " not loaded: " + e.what());
      continue;
    }
    std::vector<TKitProvider> providers = library->ListKitProviders();
    if (providers.empty()) {
      fail("cmpi::LoadProviderList() : " + libraryName + " registers no providers");
      continue;
    }
    std::unordered_set<std::string> known;
    for (const TKitProvider& p : providers) known.insert(p.providerName);
    for (const std::string& name : wanted) {
      // An unknown provider name is only logged. The providers that do exist are still served.
      if (known.count(name) == 0) fail("cmpi::LoadProviderList() : " + libraryName + " has no provider " + name);
    }
    const std::unordered_set<std::string> use(wanted.begin(), wanted.end());
    for (const TKitProvider& p : providers) {
      // An empty wanted list means every registered provider of the library is used.
      if ((!use.empty() && use.count(p.providerName) == 0) || p.metaClass == nullptr) continue;
      modules.push_back(std::make_shared<TCMPIProviderModule>(library, p));
      logger->Log(3, "cmpi::LoadProviderList() : " + libraryName + " " + p.providerName);
    }
  }
  // Runs after all lines are read, so each repeated failure's count is final.
  for (const auto& [text, repeats] : failures) {
    if (repeats > 0) logger->Log(0, text + " (" + std::to_string(repeats) + " more times)");
  }
  return modules;
}

void RegisterNamespaceProvider() {
  TRootObject::GetNamespaceProviderManager()->RegisterModuleProvider("cmpi", [] {
    // Once per process: the providers of the list beside the program, through
    // this build's broker.
    try {
      // Exceptions from reading the list are logged at level 0, and then no modules are served.
      return LoadProviderList(TOSSpecific::GetProgramDir());
    } catch (const std::exception& e) {
      TRootObject::GetCoreLogger()->Log(0, std::string("TModuleProvider: CMPI provider list: ") + e.what());
      return std::vector<std::shared_ptr<ICIMProviderModule>>{};
    }
  });
}

}  // namespace cmpi
