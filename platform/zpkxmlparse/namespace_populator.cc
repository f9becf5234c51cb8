/*
 * Loads a CIM-XML file into a namespace. The path is checked with a stat call first, then read
 * through TGzipFileReader, so gzip and plain files feed the same TCIMXMLParser stream callback.
 * Parse errors reach the caller with the path in front of their detail.
 */
#include "platform/zpkxmlparse/namespace_populator.h"

#include <cerrno>
#include <cstring>

#include "platform/zpkcore/cim_value.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"
#include "platform/zpkxmlparse/gzip_file_reader.h"

namespace NORXZPK20 {

namespace {

// Only a parameter named kQL402ModeParam that holds a non-null boolean true turns the mode on; a
// missing entry, another type or a null leaves it off.
bool WantsQL402(const TCIMParams& params) {
  auto it = params.find(TNamespacePopulator::kQL402ModeParam);
  return it != params.end() && it->second.GetType() == kCIMBoolean && !it->second.IsNull() &&
         it->second.GetBoolean();
}

}  // namespace

void TNamespacePopulator::PopulateFromXMLFile(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                              const std::string& path, const TCIMParams& params) {
  TFileInfo info;
  // ENOENT and ENOTDIR both mean that no file sits at the path, so both report not found; any
  // other errno keeps its strerror text.
  if (int error = GetOSEnv()->Stat(path, true, info); error != 0) {
    if (error == ENOENT || error == ENOTDIR) throw TZPKException(TZPKStatusCode::kFileNotFound, path);
    throw TZPKException(TZPKStatusCode::kFileError, path + ": " + std::strerror(error));
  }
  if (info.type == TFileInfo::Type::kDirectory) {
    throw TZPKException(TZPKStatusCode::kFileError, path + " is a directory");
  }

  // A file that is not gzip is read as it is.
  TGzipFileReader file(path);

  TCIMXMLParser parser(nameSpace);
  parser.SetQL402Mode(WantsQL402(params));
  try {
    parser.ParseStream([&](char* buffer, size_t size) { return file.Read(buffer, size); });
  } catch (const TZPKException& e) {
    // File errors are rethrown unchanged, since the gzip reader already puts the path in their
    // detail; every other status gets the path added once.
    if (e.GetStatus() == TZPKStatusCode::kFileError) throw;
    throw TZPKException(e.GetStatus(), path + ": " + e.GetDetail());
  }
}

}  // namespace NORXZPK20
