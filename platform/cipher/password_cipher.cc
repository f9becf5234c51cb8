/*
 * Encrypts and decrypts passwords with single DES in ECB mode without padding, through OpenSSL,
 * and converts them to and from base64 secure text. Passwords are zero-padded to whole 8-byte
 * blocks before DES. The key is loaded from the key file on every call, so a changed or missing
 * file takes effect at the next call. Decryption returns the padded blocks, and
 * passwordOfSecureText cuts them at the first zero byte.
 */
#include "platform/cipher/password_cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>

#include "platform/cipher/cipher_key.h"
#include "platform/zpkos/os_specific.h"

namespace {

constexpr size_t kBlock = 8;

// Single DES lives in OpenSSL's legacy provider. It is loaded into a library
// context of our own, so the rest of the process keeps OpenSSL's defaults.
class DesEcb {
 public:
  // A function-local static is built on first use with thread-safe initialization. If the
  // constructor throws, the next call tries again.
  static const EVP_CIPHER* cipher() {
    static const DesEcb instance;
    return instance.cipher_.get();
  }

 private:
  DesEcb() {
    context_.reset(OSSL_LIB_CTX_new());
    if (!context_) throw PasswordCipherError("cannot create an OpenSSL library context");
    // If either provider fails to load, DES is reported as unavailable.
    legacy_.reset(OSSL_PROVIDER_load(context_.get(), "legacy"));
    base_.reset(OSSL_PROVIDER_load(context_.get(), "default"));
    if (!legacy_ || !base_) {
      throw PasswordCipherError("DES is not available: cannot load the OpenSSL legacy provider");
    }
    cipher_.reset(EVP_CIPHER_fetch(context_.get(), "DES-ECB", nullptr));
    if (!cipher_) throw PasswordCipherError("DES is not available from OpenSSL");
  }

  struct FreeContext {
    void operator()(OSSL_LIB_CTX* p) const { OSSL_LIB_CTX_free(p); }
  };
  struct UnloadProvider {
    void operator()(OSSL_PROVIDER* p) const { OSSL_PROVIDER_unload(p); }
  };
  struct FreeCipher {
    void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
  };
  // Declared in this order so they are released in the reverse one.
  std::unique_ptr<OSSL_LIB_CTX, FreeContext> context_;
  // Declared after context_, so both providers are unloaded before the context is freed.
  std::unique_ptr<OSSL_PROVIDER, UnloadProvider> legacy_, base_;
  std::unique_ptr<EVP_CIPHER, FreeCipher> cipher_;
};

struct FreeCipherContext {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// `data` is whole blocks. ECB without padding handles every block on its own.
void runDes(std::vector<unsigned char>& data, const CipherKey& key, bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, FreeCipherContext> context(EVP_CIPHER_CTX_new());
  // One block more than the input, leaving room for anything EVP_CipherFinal_ex writes.
  std::vector<unsigned char> out(data.size() + kBlock);
  int written = 0, finalWritten = 0;
  if (!context ||
      EVP_CipherInit_ex2(context.get(), DesEcb::cipher(), key.data(), nullptr, encrypt ? 1 : 0,
                         nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
      EVP_CipherUpdate(context.get(), out.data(), &written, data.data(),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) != 1 ||
      static_cast<size_t>(written + finalWritten) != data.size()) {
    throw PasswordCipherError(encrypt ? "DES encryption failed" : "DES decryption failed");
  }
  std::copy_n(out.begin(), data.size(), data.begin());
}

std::vector<unsigned char> zeroPaddedBlocks(const unsigned char* bytes, size_t length) {
  // At least one block, so an empty password becomes 8 zero bytes. 9 bytes give 2 blocks, or 16
  // bytes.
  const size_t blocks = std::max<size_t>(1, (length + kBlock - 1) / kBlock);
  std::vector<unsigned char> data(blocks * kBlock, 0);
  std::copy_n(bytes, length, data.begin());
  return data;
}

}  // namespace

std::vector<unsigned char> encryptPassword(const std::string& password) {
  std::vector<unsigned char> data =
      zeroPaddedBlocks(reinterpret_cast<const unsigned char*>(password.data()), password.size());
  runDes(data, loadCipherKey(), true);
  return data;
}

std::vector<unsigned char> decryptPassword(const std::vector<unsigned char>& cipherText) {
  // Empty cipher text stays empty and needs no key, so "" decodes to the empty password.
  if (cipherText.empty()) return {};
  std::vector<unsigned char> data = zeroPaddedBlocks(cipherText.data(), cipherText.size());
  runDes(data, loadCipherKey(), false);
  return data;
}

std::string secureTextOfPassword(const std::string& password) {
  // The empty password maps to "" without loading the key.
  if (password.empty()) return {};
  return encodeBase64(encryptPassword(password));
}

std::string passwordOfSecureText(const std::string& secureText) {
  // A core file of this run would hold the password in the clear.
  NORXZPK20::TOSSpecific::DisableCoreDumps();
  const std::vector<unsigned char> plain = decryptPassword(decodeBase64(secureText));
  const auto end = std::find(plain.begin(), plain.end(), 0);
  return std::string(plain.begin(), end);
}
