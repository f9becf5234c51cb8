#pragma once
// Entries that provider code calls through the broker's function tables are
// C functions: no exception may unwind through the provider's frames. Each
// table entry is wrapped by CMPIGuarded<&Entry>::Call, which turns an
// exception (out of memory, a failed copy) into the entry's failure: a
// failed status (also in its CMPIStatus* out-parameter), a null pointer, a
// null datum or zero.

#include <type_traits>

#include "platform/cmpi/cmpi.h"

namespace cmpi {

template <typename R>
R FailedResult() {
  if constexpr (std::is_same_v<R, CMPIStatus>) {
    return CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
  } else if constexpr (std::is_same_v<R, CMPIData>) {
    CMPIData data{};
    data.state = CMPI_nullValue;
    return data;
  } else if constexpr (!std::is_void_v<R>) {
    return R{};
  }
}

inline void MarkFailed(CMPIStatus* rc) {
  if (rc != nullptr) *rc = CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
}
template <typename T>
void MarkFailed(T) {}

template <auto Entry>
struct CMPIGuarded;

template <typename R, typename... Args, R (*Entry)(Args...)>
struct CMPIGuarded<Entry> {
  static R Call(Args... args) noexcept {
    try {
      return Entry(args...);
    } catch (...) {
      (MarkFailed(args), ...);
      return FailedResult<R>();
    }
  }
};

}  // namespace cmpi
