#pragma once
// Property declarations (what a class says about a property: type,
// qualifiers, default) and properties (one property of one instance).

#include <memory>
#include <string>
#include <vector>

#include "platform/zpkcore/cim_qualifier.h"
#include "platform/zpkcore/cim_value.h"

namespace NORXZPK20 {

class ICIMPropertyDecl {
 public:
  virtual ~ICIMPropertyDecl() = default;
  virtual const std::string& GetName() const = 0;
  virtual int GetType() const = 0;
  virtual const std::string& GetReferenceClass() const = 0;  // of a reference property
  virtual void SetReferenceClass(std::string className) = 0;
  virtual const std::string& GetClassOrigin() const = 0;     // "" when not given
  virtual void SetClassOrigin(std::string className) = 0;
  virtual bool IsPropagated() const = 0;
  virtual void SetPropagated(bool propagated) = 0;
  virtual int GetArraySize() const = 0;  // -1: not fixed
  virtual void SetArraySize(int size) = 0;
  // "object" or "instance" for a string property that holds an embedded
  // object or instance in its CIM-XML form, "" otherwise.
  virtual const std::string& GetEmbeddedObject() const = 0;
  virtual void SetEmbeddedObject(std::string kind) = 0;
  // What instances start with: null of the property's type unless set.
  virtual const TCIMValue& GetDefaultValue() const = 0;
  virtual void SetDefaultValue(TCIMValue value) = 0;  // converted to the type (status 5)

  // Throws status 15 when the qualifier is absent.
  virtual std::shared_ptr<ICIMQualifier> GetQualifier(const std::string& name,
                                                      const TCIMParams& params = {}) const = 0;
  virtual std::shared_ptr<ICIMQualifier> FindQualifier(const std::string& name) const = 0;
  // Adds a qualifier, replacing one of the same name.
  virtual std::shared_ptr<ICIMQualifier> AddQualifier(const std::string& name, TCIMValue value,
                                                      const TCIMQualifierFlavor& flavor = {},
                                                      const TCIMParams& params = {}) = 0;
  virtual const std::vector<std::shared_ptr<ICIMQualifier>>& GetQualifiers() const = 0;
  virtual bool IsKey() const = 0;  // a Key qualifier with the value TRUE
};

class ICIMProperty {
 public:
  virtual ~ICIMProperty() = default;
  virtual const std::string& GetName() const = 0;
  virtual int GetType() const = 0;
  // The instance's value: null when the property is declared but not set.
  // Valid while the property object lives and the instance is not changed.
  virtual const TCIMValue& GetValue() const = 0;
};

class TCIMPropertyDecl final : public ICIMPropertyDecl {
 public:
  TCIMPropertyDecl(std::string name, int type);
  const std::string& GetName() const override { return name_; }
  int GetType() const override { return type_; }
  const std::string& GetReferenceClass() const override { return referenceClass_; }
  void SetReferenceClass(std::string className) override { referenceClass_ = std::move(className); }
  const std::string& GetClassOrigin() const override { return classOrigin_; }
  void SetClassOrigin(std::string className) override { classOrigin_ = std::move(className); }
  bool IsPropagated() const override { return propagated_; }
  void SetPropagated(bool propagated) override { propagated_ = propagated; }
  int GetArraySize() const override { return arraySize_; }
  void SetArraySize(int size) override { arraySize_ = size; }
  const std::string& GetEmbeddedObject() const override { return embeddedObject_; }
  void SetEmbeddedObject(std::string kind) override { embeddedObject_ = std::move(kind); }
  const TCIMValue& GetDefaultValue() const override { return default_; }
  void SetDefaultValue(TCIMValue value) override { default_ = value.ConvertTo(type_); }
  std::shared_ptr<ICIMQualifier> GetQualifier(const std::string& name,
                                              const TCIMParams& params = {}) const override;
  std::shared_ptr<ICIMQualifier> FindQualifier(const std::string& name) const override {
    return qualifiers_.Find(name);
  }
  std::shared_ptr<ICIMQualifier> AddQualifier(const std::string& name, TCIMValue value,
                                              const TCIMQualifierFlavor& flavor = {},
                                              const TCIMParams& params = {}) override;
  const std::vector<std::shared_ptr<ICIMQualifier>>& GetQualifiers() const override {
    return qualifiers_.All();
  }
  bool IsKey() const override { return isKey_; }

 private:
  std::string name_;
  int type_;
  std::string referenceClass_, classOrigin_, embeddedObject_;
  bool propagated_ = false;
  bool isKey_ = false;
  int arraySize_ = -1;
  TCIMValue default_;
  TCIMQualifierList qualifiers_;
};

}  // namespace NORXZPK20
