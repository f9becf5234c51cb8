#pragma once
// Test code only: writes an update repository by hand, without the
// generator's checks, so that tests can serve what a hostile or damaged
// repository would (names the generator refuses, missing or wrong
// signatures).

#include <string>
#include <utility>
#include <vector>

#include "platform/updaterepo/repo_catalogue.h"
#include "platform/updaterepo/repo_signature.h"

namespace updaterepo::testing {

// (file name, content)
using FileContents = std::vector<std::pair<std::string, std::string>>;

// Writes <root>/packages/<id>/<name> for every file, the catalogue
// <root>/catalogue/<catalogueName>.cat with `package` (its file lines made
// from the contents), a marker naming that catalogue and an empty supersede
// list. Nothing is signed.
void writeHandmadeRepository(const std::string& root, const std::string& catalogueName, RepoPackage package,
                             const FileContents& files);

// The example private key of the sources, whose public half the build
// ships as the program directory's trust file.
std::string exampleSigningKeyFile();
// The trust file of the build's program directory ($QLPKI_PROGRAM_DIR).
std::string shippedTrustFile();
// The trusted keys of that file.
TrustedKeys shippedTrustedKeys();

// Writes a new private key to `path` with `openssl genpkey -algorithm
// <algorithm> [options...]` (an argument vector, no shell) and returns
// `path`; a failure fails the calling test.
std::string generateTestKey(const std::string& path, const std::string& algorithm,
                            const std::vector<std::string>& options = {});

// Signs the repository at `root` with the example key.
void signWithExampleKey(const std::string& root);

}  // namespace updaterepo::testing
