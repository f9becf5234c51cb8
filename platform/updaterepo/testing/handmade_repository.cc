/*
 * Test helpers that build repositories by hand and handle keys. One writes an unsigned repository
 * of a single package and catalogue. Others name the example signing key and the shipped trust
 * file, sign a tree with the example key, and make new keys with openssl. writeHandmadeRepository
 * takes each file's size and hashes from the bytes it wrote, so the catalogue matches the files
 * until a test changes them.
 */
#include "platform/updaterepo/testing/handmade_repository.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/updaterepo/repo_hash.h"
#include "platform/zpkos/os_specific.h"

namespace updaterepo::testing {

namespace {

// Creates missing parent directories first; if the flush fails it throws runtime_error, so a short
// write is never silently accepted.
void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void writeHandmadeRepository(const std::string& root, const std::string& catalogueName, RepoPackage package,
                             const FileContents& files) {
  package.files.clear();
  for (const auto& [name, content] : files) {
    writeFile(root + "/packages/" + package.id + "/" + name, content);
    // Digests are read back from the file on disk, so size, SHA-256 and SHA-1 describe exactly
    // what was written.
    FileDigests d = digestFile(root + "/packages/" + package.id + "/" + name);
    package.files.push_back({name, d.size, d.sha256, d.sha1});
  }
  Catalogue catalogue;
  catalogue.packages.push_back(package);
  writeFile(root + "/catalogue/" + catalogueName + ".cat", formatCatalogue(catalogue));
  Marker marker;
  marker.catalogues = {catalogueName};
  writeFile(root + "/" + kMarkerFile, formatMarker(marker));
  // An empty supersede list, so supersedes reads an empty list once the tree is signed.
  writeFile(root + "/" + kSupersedeFile, "");
}

// The path comes from a macro set at build time.
std::string exampleSigningKeyFile() { return QLPKI_EXAMPLE_SIGNING_KEY; }

std::string shippedTrustFile() {
  const char* programDir = std::getenv("QLPKI_PROGRAM_DIR");
  // Throws when the variable is unset, so a test that needs the shipped keys fails at once instead
  // of reading a wrong path.
  if (programDir == nullptr) throw std::runtime_error("QLPKI_PROGRAM_DIR is not set");
  return std::string(programDir) + "/" + kTrustFileName;
}

TrustedKeys shippedTrustedKeys() { return TrustedKeys::load(shippedTrustFile()); }

void signWithExampleKey(const std::string& root) {
  signRepositoryFiles(root, SigningKey::load(exampleSigningKeyFile()));
}

std::string generateTestKey(const std::string& path, const std::string& algorithm,
                            const std::vector<std::string>& options) {
  NORXZPK20::TProcessRequest request;
  request.program = "openssl";
  request.args = {"genpkey", "-algorithm", algorithm, "-out", path};
  // Each option becomes its own "-pkeyopt <option>" argument pair.
  for (const std::string& option : options) request.args.insert(request.args.end(), {"-pkeyopt", option});
  request.timeLimitSeconds = 60;
  NORXZPK20::TProcessResult result = NORXZPK20::TOSSpecific::RunProcess(request);
  // ADD_FAILURE does not stop the caller and the path is still returned, so callers check
  // HasFailure before using the key.
  if (result.exitCode != 0) ADD_FAILURE() << "openssl genpkey " << algorithm << ": " << result.output;
  return path;
}

}  // namespace updaterepo::testing
