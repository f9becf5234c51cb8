#include "platform/zpkxmlparse/namespace_populator.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/zpkcore/cim_value.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

namespace NORXZPK20 {

namespace {

class TGzFile {
 public:
  explicit TGzFile(gzFile file) : file_(file) {}
  ~TGzFile() {
    if (file_ != nullptr) gzclose(file_);
  }
  TGzFile(const TGzFile&) = delete;
  TGzFile& operator=(const TGzFile&) = delete;
  gzFile get() const { return file_; }

 private:
  gzFile file_;
};

bool WantsQL402(const TCIMParams& params) {
  auto it = params.find(TNamespacePopulator::kQL402ModeParam);
  return it != params.end() && it->second.GetType() == kCIMBoolean && !it->second.IsNull() &&
         it->second.GetBoolean();
}

}  // namespace

void TNamespacePopulator::PopulateFromXMLFile(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                              const std::string& path, const TCIMParams& params) {
  TFileInfo info;
  if (int error = GetOSEnv()->Stat(path, true, info); error != 0) {
    if (error == ENOENT || error == ENOTDIR) throw TZPKException(TZPKStatusCode::kFileNotFound, path);
    throw TZPKException(TZPKStatusCode::kFileError, path + ": " + std::strerror(error));
  }
  if (info.type == TFileInfo::Type::kDirectory) {
    throw TZPKException(TZPKStatusCode::kFileError, path + " is a directory");
  }

  // gzread passes files that are not compressed through unchanged.
  TGzFile file(gzopen(path.c_str(), "rb"));
  if (file.get() == nullptr) {
    throw TZPKException(TZPKStatusCode::kFileError, path + ": " + std::strerror(errno));
  }
  gzbuffer(file.get(), 256 * 1024);

  TCIMXMLParser parser(nameSpace);
  parser.SetQL402Mode(WantsQL402(params));
  try {
    parser.ParseStream([&](char* buffer, size_t size) -> size_t {
      int n = gzread(file.get(), buffer, static_cast<unsigned>(size));
      int code = Z_OK;
      const char* message = gzerror(file.get(), &code);
      // A gzip stream cut short ends with Z_BUF_ERROR rather than a failed read.
      if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
        throw TZPKException(TZPKStatusCode::kFileError,
                            path + ": " + (message != nullptr ? message : "read error"));
      }
      return static_cast<size_t>(n);
    });
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kFileError) throw;
    throw TZPKException(e.GetStatus(), path + ": " + e.GetDetail());
  }
}

}  // namespace NORXZPK20
