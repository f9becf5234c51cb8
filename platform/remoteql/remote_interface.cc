/*
 * Keeps the process's single remote interface in a function-local registry. getInstance makes it
 * on the first call, with the installed factory or else an SshRemote. RemoveInstance drops it, so
 * the next getInstance builds a new one. quoteForRemoteShell turns an argument list into one shell
 * line.
 */
#include "platform/remoteql/remote_interface.h"

#include "platform/remoteql/ssh_remote.h"

namespace ReHKB {

namespace {

struct Registry {
  RemoteInterface::Factory factory;
  std::unique_ptr<RemoteInterface> instance;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

RemoteInterface* RemoteInterface::getInstance(RemoteOutput* log) {
  Registry& r = registry();
  if (!r.instance) {
    r.instance = r.factory ? r.factory(log) : std::make_unique<SshRemote>(log);
  }
  return r.instance.get();
}

void RemoteInterface::RemoveInstance() { registry().instance.reset(); }

void RemoteInterface::setFactory(Factory factory) { registry().factory = std::move(factory); }

std::string quoteForRemoteShell(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (char c : arg) {
      if (c == '\'') {
        // A quote inside an argument closes the quoted run, adds an escaped quote and reopens it,
        // so it's becomes 'it'\''s'.
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

}  // namespace ReHKB
