#pragma once
// Failures of the service client: a ZLTException carries a ZLTMessage (a
// numeric id and catalogue key) and the text of what went wrong.

#include <stdexcept>
#include <string>

namespace zltl {

class ZLTMessage {
 public:
  enum Id : int {
    CmnUnknownError = 1000,
    CmnConnectError = 1001,        // the service cannot be reached
    CmnServiceCallError = 1002,    // a call to the service failed
    CmnBadResponse = 1003,         // the service answered with something unusable
    CmnCreateDirFailed = 1004,     // a local directory cannot be created
    CmnDownloadFileError = 1005,   // a file download failed or did not check out
    CmnConfigError = 1006,         // the client's configuration cannot be read or written
  };

  explicit ZLTMessage(Id id = CmnUnknownError) : id_(id) {}
  int getIdAsInt() const { return id_; }
  // The catalogue text of this message.
  std::string getText() const;

  // The catalogue text of a key ("createDirFailed", "connectError",
  // "serviceCallError", "downloadFileError", ...); the key itself when unknown.
  static std::string getString(const std::string& key);

 private:
  Id id_;
};

class ZLTException : public std::runtime_error {
 public:
  // The text is the catalogue text of the message, ": " and the detail.
  ZLTException(ZLTMessage::Id id, const std::string& detail);
  const ZLTMessage& getMessage() const { return message_; }
  std::string getText() const { return what(); }

 private:
  ZLTMessage message_;
};

}  // namespace zltl
