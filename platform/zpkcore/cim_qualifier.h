#pragma once
// Qualifiers (named values on classes and property declarations, such as
// Key, Association, Values and ValueMap) and qualifier declarations.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

// How a qualifier passes on; the defaults are those of CIM-XML.
struct TCIMQualifierFlavor {
  bool overridable = true;
  bool toSubclass = true;
  bool toInstance = false;
  bool translatable = false;
  friend bool operator==(const TCIMQualifierFlavor&, const TCIMQualifierFlavor&) = default;
};

// Where a declared qualifier may be used (bits of ICIMQualifierDecl::GetScopes).
enum TCIMScope : unsigned {
  kCIMScopeClass = 1,
  kCIMScopeAssociation = 2,
  kCIMScopeReference = 4,
  kCIMScopeProperty = 8,
  kCIMScopeMethod = 16,
  kCIMScopeParameter = 32,
  kCIMScopeIndication = 64,
};

// The scopes with their names in CIM-XML (attributes of SCOPE).
struct TCIMScopeName {
  const char* name;
  unsigned bit;
};
inline constexpr TCIMScopeName kCIMScopeNames[] = {
    {"CLASS", kCIMScopeClass},         {"ASSOCIATION", kCIMScopeAssociation},
    {"REFERENCE", kCIMScopeReference}, {"PROPERTY", kCIMScopeProperty},
    {"METHOD", kCIMScopeMethod},       {"PARAMETER", kCIMScopeParameter},
    {"INDICATION", kCIMScopeIndication}};

class ICIMQualifier {
 public:
  virtual ~ICIMQualifier() = default;
  virtual const std::string& GetName() const = 0;
  virtual const TCIMValue& GetValue() const = 0;
  virtual void SetValue(TCIMValue value) = 0;
  virtual const TCIMQualifierFlavor& GetFlavor() const = 0;
  virtual void SetFlavor(const TCIMQualifierFlavor& flavor) = 0;
  virtual bool IsPropagated() const = 0;  // inherited from the superclass
  virtual void SetPropagated(bool propagated) = 0;
};

class ICIMQualifierDecl {
 public:
  virtual ~ICIMQualifierDecl() = default;
  virtual const std::string& GetName() const = 0;
  virtual int GetType() const = 0;  // an array type for array qualifiers
  virtual int GetArraySize() const = 0;  // -1: not fixed
  virtual void SetArraySize(int size) = 0;
  virtual const TCIMValue& GetDefaultValue() const = 0;
  virtual void SetDefaultValue(TCIMValue value) = 0;  // converted to the type
  virtual const TCIMQualifierFlavor& GetFlavor() const = 0;
  virtual void SetFlavor(const TCIMQualifierFlavor& flavor) = 0;
  virtual unsigned GetScopes() const = 0;  // TCIMScope bits
  virtual void SetScopes(unsigned scopes) = 0;
};

class TCIMQualifier final : public ICIMQualifier {
 public:
  TCIMQualifier(std::string name, TCIMValue value, const TCIMQualifierFlavor& flavor)
      : name_(std::move(name)), value_(std::move(value)), flavor_(flavor) {}
  const std::string& GetName() const override { return name_; }
  const TCIMValue& GetValue() const override { return value_; }
  void SetValue(TCIMValue value) override { value_ = std::move(value); }
  const TCIMQualifierFlavor& GetFlavor() const override { return flavor_; }
  void SetFlavor(const TCIMQualifierFlavor& flavor) override { flavor_ = flavor; }
  bool IsPropagated() const override { return propagated_; }
  void SetPropagated(bool propagated) override { propagated_ = propagated; }

 private:
  std::string name_;
  TCIMValue value_;
  TCIMQualifierFlavor flavor_;
  bool propagated_ = false;
};

class TCIMQualifierDecl final : public ICIMQualifierDecl {
 public:
  TCIMQualifierDecl(std::string name, int type);
  const std::string& GetName() const override { return name_; }
  int GetType() const override { return type_; }
  int GetArraySize() const override { return arraySize_; }
  void SetArraySize(int size) override { arraySize_ = size; }
  const TCIMValue& GetDefaultValue() const override { return default_; }
  void SetDefaultValue(TCIMValue value) override { default_ = value.ConvertTo(type_); }
  const TCIMQualifierFlavor& GetFlavor() const override { return flavor_; }
  void SetFlavor(const TCIMQualifierFlavor& flavor) override { flavor_ = flavor; }
  unsigned GetScopes() const override { return scopes_; }
  void SetScopes(unsigned scopes) override { scopes_ = scopes; }

 private:
  std::string name_;
  int type_;
  int arraySize_ = -1;
  TCIMValue default_;
  TCIMQualifierFlavor flavor_;
  unsigned scopes_ = 0;
};

// The ordered qualifiers of a class or property declaration; names compare
// without regard to case (cim_name.h).
class TCIMQualifierList {
 public:
  // Adds a qualifier; one of the same name is replaced in its place and keeps its spelling.
  std::shared_ptr<ICIMQualifier> Add(const std::string& name, TCIMValue value,
                                     const TCIMQualifierFlavor& flavor);
  std::shared_ptr<ICIMQualifier> Find(const std::string& name) const;  // nullptr when absent
  // Throws status 15 naming the qualifier and `owner` when absent.
  std::shared_ptr<ICIMQualifier> Get(const std::string& name, const std::string& owner) const;
  const std::vector<std::shared_ptr<ICIMQualifier>>& All() const { return qualifiers_; }
  // True when the qualifier is present with the boolean value TRUE.
  bool IsTrue(const std::string& name) const;

 private:
  std::vector<std::shared_ptr<ICIMQualifier>> qualifiers_;
};

}  // namespace NORXZPK20
