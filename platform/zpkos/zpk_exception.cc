/*
 * Builds the what() text once: status text, then ": detail" when given.
 */
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

TZPKException::TZPKException(TZPKStatusCode status, std::string detail)
    : status_(status), detail_(std::move(detail)), text_(status.TranslateStatusCode()) {
  if (!detail_.empty()) text_ += ": " + detail_;
}

}  // namespace NORXZPK20
