#pragma once
// The service client's configuration: property files ("key = value" lines)
// in the root data directory. CONNECT is zltConnect.properties (service
// location, proxy, time limits); BASE is zltBase.properties.

#include <optional>
#include <string>
#include <vector>

namespace zltl {

class Config {
 public:
  enum Kind { CONNECT, BASE };

  static void setRootDataDirectory(const std::string& dir);
  static std::string getRootDataDirectory();

  // Keys; the per-proxy keys ending in "_" get the proxy's number ("1") appended.
  static const std::string SERVICE_LOCATION;  // "_ORX.SP_LOCATION_URL"
  static const std::string CUSTOMER_SUPPLIED_HTTP_PROXY_ENABLED;
  static const std::string CUSTOMER_SUPPLIED_HTTP_PROXY_LOCATION_;
  static const std::string CUSTOMER_SUPPLIED_HTTP_PROXY_PORT_;
  static const std::string CUSTOMER_SUPPLIED_HTTP_PROXY_USERID_;
  static const std::string CUSTOMER_SUPPLIED_HTTP_PROXY_PASSWORD_HANDLE_;
  static const std::string DIRECT_LAN_CONNECT_ALLOWED;
  static const std::string CONNECT_TIMEOUT;
  static const std::string LOW_SPEED_TIME;
  // Total time limits (updaterepo::TransferSettings).
  static const std::string TEXT_TIME_LIMIT;
  static const std::string FILE_TIME_BASE;
  static const std::string FILE_MIN_RATE;
  static const std::string YES;  // "yes"
  static const std::string NO;   // "no"

  // Reads the file of `kind` from the root data directory. A missing file is
  // an empty configuration when `createIfMissing`, else a ZLTException.
  void load(Kind kind, bool createIfMissing);
  // The value of the first line of `key`, trimmed.
  std::optional<std::string> getProperty(const std::string& key) const;
  // Replaces the line of `key`, or appends one. A value or key holding a line
  // end is refused (ZLTException), so no setting can plant another.
  void setProperty(const std::string& key, const std::string& value);
  // Writes the file back (atomically), every other line as it was read.
  void store(bool createIfMissing);

  const std::string& getPath() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> lines_;
};

}  // namespace zltl
