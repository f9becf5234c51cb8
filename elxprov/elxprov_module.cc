// The plug-in's entry points: the kit's module registration list and, per
// provider, the CMPI factories through which an object manager makes the
// provider's instance and method interfaces. Only these are exported.

#include <cstddef>

#include "elxprov/elxhba_providers.h"
#include "platform/cimple/cimple.h"
#include "platform/cimple_cmpi/cmpi_adapter.h"

#define ELXPROV_EXPORT extern "C" __attribute__((visibility("default")))

namespace elxprov {

namespace {

constexpr const char* kModuleName = "emulex_Module";

// Building against another kit version fails to link.
[[maybe_unused]] __attribute__((used)) const int* const kKitVersion = &__cimple_version_1_2_0;

cimple::Registration* g_registrations = nullptr;

struct TRegistrar {
  TRegistrar(cimple::Registration& registration, const char* provider, cimple::Provider_Proc proc,
             const cimple::Meta_Class* meta_class) {
    cimple::register_provider(registration, g_registrations, kModuleName, provider, proc,
                              meta_class);
  }
};

// One adapter block per provider, used only by the adapter.
struct alignas(std::max_align_t) TAdapterStorage {
  unsigned char bytes[CIMPLE_ADAPTER_STORAGE_SIZE];
};

void* MakeInterface(TAdapterStorage& storage, const cimple::Registration& registration,
                    const CMPIBroker* broker, const CMPIContext* context, const char* provider,
                    int kind) noexcept {
  void* result = nullptr;
  try {
    cimple_cmpi_adapter(CIMPLE_ADAPTER_CMPI, storage.bytes, &registration, broker, context,
                        provider, kind, &result);
  } catch (...) {
    result = nullptr;
  }
  return result;
}

// The registration records, pushed in this order, so the list runs from the
// last provider to the first.
#define ELXPROV_PROVIDER(P)                                                                   \
  cimple::Registration P##_registration;                                                      \
  TRegistrar P##_registrar(P##_registration, #P, &cimple::provider_proc<P>, P::meta_class()); \
  TAdapterStorage P##_storage;

ELXPROV_PROVIDER(ELXHBA_Product_Provider)
ELXPROV_PROVIDER(ELXHBA_SoftwareIdentity_Provider)
ELXPROV_PROVIDER(ELXHBA_SCSIProtocolController_Provider)
ELXPROV_PROVIDER(ELXHBA_BIOSVersion_Provider)
ELXPROV_PROVIDER(ELXHBA_FirmwareVersion_Provider)

}  // namespace

}  // namespace elxprov

ELXPROV_EXPORT cimple::Registration* cimple_module() { return elxprov::g_registrations; }

#define ELXPROV_FACTORIES(P)                                                                    \
  ELXPROV_EXPORT CMPIInstanceMI* P##_Create_InstanceMI(const CMPIBroker* broker,                \
                                                       const CMPIContext* context) {            \
    return static_cast<CMPIInstanceMI*>(elxprov::MakeInterface(                                 \
        elxprov::P##_storage, elxprov::P##_registration, broker, context, #P,                   \
        CIMPLE_MI_INSTANCE));                                                                   \
  }                                                                                             \
  ELXPROV_EXPORT CMPIMethodMI* P##_Create_MethodMI(const CMPIBroker* broker,                    \
                                                   const CMPIContext* context) {                \
    return static_cast<CMPIMethodMI*>(elxprov::MakeInterface(                                   \
        elxprov::P##_storage, elxprov::P##_registration, broker, context, #P,                   \
        CIMPLE_MI_METHOD));                                                                     \
  }

ELXPROV_FACTORIES(ELXHBA_Product_Provider)
ELXPROV_FACTORIES(ELXHBA_SoftwareIdentity_Provider)
ELXPROV_FACTORIES(ELXHBA_SCSIProtocolController_Provider)
ELXPROV_FACTORIES(ELXHBA_BIOSVersion_Provider)
ELXPROV_FACTORIES(ELXHBA_FirmwareVersion_Provider)
