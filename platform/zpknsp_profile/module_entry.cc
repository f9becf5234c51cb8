// The C entry of the machine-profile provider module. It never throws: the
// module is loaded into a program that runs as root, and an exception must
// not cross the C boundary.

#include <new>

#include "platform/zpkos/zpk_exception.h"
#include "platform/zpknsp_profile/machine_profile_module.h"

extern "C" __attribute__((visibility("default"))) int ZPKNSP_CreateProviderModule(
    const NORXZPK20::TNSPModuleContext* context, NORXZPK20::ICIMProviderModule** module) noexcept {
  using namespace NORXZPK20;
  if (module == nullptr) return TZPKStatusCode::kInvalidParameter;
  *module = nullptr;
  if (context == nullptr) return TZPKStatusCode::kInvalidParameter;
  if (context->abiVersion != kNSPModuleABIVersion) return TZPKStatusCode::kNotSupported;
  try {
    *module = new TMachineProfileModule(*context);
    return TZPKStatusCode::kSuccess;
  } catch (const TZPKException& e) {
    return e.GetStatus().GetCode();
  } catch (const std::bad_alloc&) {
    return TZPKStatusCode::kOutOfMemory;
  } catch (...) {
    return TZPKStatusCode::kFailed;
  }
}
