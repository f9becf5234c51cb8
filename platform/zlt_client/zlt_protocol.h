#pragma once
// The order objects of the update protocol: what an order asks for (its
// subject, delivery and platform filters).

#include <optional>
#include <string>
#include <vector>

namespace zltl {

struct protocol__DataPortPreference {
  std::vector<int> ports;
};

struct protocolUpdateOrder__DeliveryPreference {
  std::string text;  // "individual": one file per package file
  int value = 0;
  protocol__DataPortPreference dataPort;
};

// Who orders: the subject path ("orx/lumar" or "orx/lumar/<machine type>"),
// the client version, and optionally a platform name the packages must fit.
struct protocol__Identity {
  std::string subjectPath;
  std::string clientVersion;
  std::optional<std::string> platform;
};

struct protocolUpdateOrderFilter__StringComparison {
  std::string value;
};

// A platform name such as "RHEL 5 x64" that a package must fit.
struct protocolUpdateOrderFilter__PlatformComparison : protocolUpdateOrderFilter__StringComparison {
  explicit protocolUpdateOrderFilter__PlatformComparison(std::string name) { value = std::move(name); }
};

// Fits when any of its comparisons fits.
struct protocolUpdateOrderFilter__Or {
  std::vector<protocolUpdateOrderFilter__PlatformComparison> comparisons;
};

struct protocolUpdateOrderFilter__Filter {
  protocolUpdateOrderFilter__Or anyOf;
};

}  // namespace zltl
