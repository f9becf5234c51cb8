#pragma once
// The one exception of the core library: a status code, optionally with a
// detail (a file name, a parser line) appended to the status text by what().

#include <exception>
#include <string>

#include "platform/zpkos/zpk_status.h"

namespace NORXZPK20 {

class TZPKException : public std::exception {
 public:
  explicit TZPKException(TZPKStatusCode status, std::string detail = {});

  TZPKStatusCode GetStatus() const { return status_; }
  const std::string& GetDetail() const { return detail_; }
  // "<status text>" or "<status text>: <detail>".
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  TZPKStatusCode status_;
  std::string detail_;
  std::string text_;
};

}  // namespace NORXZPK20
