#pragma once
// The status of the TZPKException that `call` throws; kSuccess when none.

#include <functional>

#include "platform/zpkos/zpk_exception.h"

inline NORXZPK20::TZPKStatusCode StatusOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const NORXZPK20::TZPKException& e) {
    return e.GetStatus();
  }
  return NORXZPK20::TZPKStatusCode::kSuccess;
}
