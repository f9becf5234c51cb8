#pragma once
// Cabinet (CAB) extraction in-process. Names stored in a cabinet come from
// outside: every name is checked before anything is written, and a cabinet
// with one unsafe name extracts nothing.

#include <optional>
#include <string>

namespace NORXZPK20 {

// The path below the target directory, with "/" separators, for a name as
// stored in a cabinet ("\" or "/" separate its parts). One leading "\" means
// "from the top of the target directory", as the cabinet tools read it. None
// when the name is empty, absolute ("/...", "\\...", a drive prefix "C:") or
// has an empty, "." or ".." part.
std::optional<std::string> CabinetEntryPath(const std::string& storedName);

struct TCabinetExtraction {
  bool ok = false;
  int files = 0;       // files written
  std::string error;   // why it failed
};

// Extracts every file of the cabinet into `directory`, which must exist;
// sub-directories are created as the names ask. A file whose attributes
// carry the executable bit (0x40) gets mode 0755, every other file 0644.
// Existing files of the same name are replaced. A cabinet whose files overlap
// in their folder's data, or whose declared sizes exceed the unpack limits
// (platform/unpacklimits), is refused before anything is decompressed. Files
// are written under temporary names beside their final ones and renamed into
// place only when all are written: on failure nothing of the cabinet remains.
TCabinetExtraction ExtractCabinet(const std::string& cabinetPath, const std::string& directory);

}  // namespace NORXZPK20
