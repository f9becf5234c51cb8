#pragma once
// The path of a CIM object: host and namespace (both may be empty), class
// name and key bindings, or a class path (a class name and no keys). Key
// bindings are kept sorted by name, so two references to the same instance
// compare equal whatever order they were built in. Class and key names
// compare without regard to case (cim_name.h) and keep their spelling.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

class TCIMReference {
 public:
  using TKeyBinding = std::pair<std::string, TCIMValue>;

  TCIMReference() = default;
  explicit TCIMReference(std::string className, std::string nameSpace = {}, std::string host = {});

  TCIMReference(const TCIMReference& other);
  TCIMReference(TCIMReference&& other) noexcept = default;
  TCIMReference& operator=(const TCIMReference& other);
  TCIMReference& operator=(TCIMReference&& other) noexcept = default;
  ~TCIMReference() = default;

  const std::string& GetHost() const;
  void SetHost(std::string host);
  const std::string& GetNamespace() const;
  void SetNamespace(std::string nameSpace);
  const std::string& GetClassName() const { return className_; }
  void SetClassName(std::string className) { className_ = std::move(className); }
  // A path to the class itself rather than to an instance (of a class
  // without keys, say): CIM-XML writes the two apart.
  bool IsClassPath() const { return classPath_; }
  void SetClassPath(bool classPath) { classPath_ = classPath; }

  // Adds a key binding; a name that is already bound (in any case) gets the
  // new value. An empty name stands for the one key of a class that the
  // path's reader did not know.
  void AddKey(const std::string& name, TCIMValue value);
  const std::vector<TKeyBinding>& GetKeys() const { return keys_; }
  const TCIMValue* FindKey(const std::string& name) const;  // nullptr when not bound

  // The readable path: "//host/namespace:Class.Key=\"text\",Number=3", host
  // and namespace only when set, just "namespace:Class" without keys.
  std::string GetPath(const TCIMParams& params = {}) const;
  // The identity of the instance within its class: the key bindings in a
  // canonical text form (host, namespace and class left out, key names folded).
  std::string GetKeyText() const;
  // Appends one key binding in the form of GetKeyText: the bindings of a
  // path, appended in the order of their names (TCIMNameLess), make its key text.
  static void AppendKeyText(std::string& text, const std::string& name, const TCIMValue& value);

  friend bool operator==(const TCIMReference& a, const TCIMReference& b);

 private:
  // Most references stored in values name neither: they take no room then.
  struct TLocation {
    std::string host, nameSpace;
  };
  TLocation& Location();

  std::string className_;
  std::vector<TKeyBinding> keys_;
  std::unique_ptr<TLocation> location_;  // null while host and namespace are empty
  bool classPath_ = false;
};

}  // namespace NORXZPK20
