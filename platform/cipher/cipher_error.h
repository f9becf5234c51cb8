#pragma once
// The failure of the password cipher: no usable key, or a secure text that
// cannot be decoded. Messages never hold a password, a secure text or a key.

#include <stdexcept>

class PasswordCipherError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
