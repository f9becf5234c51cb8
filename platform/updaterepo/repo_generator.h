#pragma once
// Builds an update repository (repo_catalogue.h, repository.h) from a
// source tree:
//   <source>/packages/<id>/package.txt   the entry's fields, as in a catalogue
//                                        (kind, component, version,
//                                        machine-types, os, arch, supersedes,
//                                        hosted-elsewhere), without "package",
//                                        "file" and "end" lines
//   <source>/packages/<id>/<file>        every other regular file is a file of
//                                        the package (symbolic links followed)
//   <source>/notices.txt                 optional "<catalogue> <text>" lines
//   <source>/preview/                    optional, a source tree of its own,
//                                        generated into <output>/preview/
// A package goes into the catalogue of each of its machine types, or into
// "common" when it names none. The supersede list holds every "supersedes"
// pair. The marker, the supersede list and the catalogues are signed with
// the private key (repo_signature.h). Throws RepositoryError on a fault in
// the source or the key.

#include <string>

namespace updaterepo {

// `output` must not exist yet (or be an empty directory). `privateKeyFile`:
// a PEM private key; empty writes no signatures (a repository that no
// installation accepts, for tests).
void generateRepository(const std::string& source, const std::string& output, const std::string& privateKeyFile);

}  // namespace updaterepo
