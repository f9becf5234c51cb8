#pragma once
// The "inmem" namespace: classes, qualifier declarations and instances kept
// in memory. Instances of a class keep the order in which they were added,
// also across deletes; re-adding an instance with the same keys replaces
// the old one in its place. Class and qualifier names are looked up without
// regard to case; a class defined again keeps its first spelling.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/zpkcore/cim_instance_key_table.h"
#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace_base.h"

namespace NORXZPK20 {

class TInMemNamespace final : public TCIMNamespaceBase {
 public:
  TInMemNamespace(std::string name, ICIMNamespaceProvider* provider, int flag);
  ~TInMemNamespace() override;

  std::shared_ptr<ICIMClass> AllocateClass(const std::string& name, const std::string& superClass,
                                           const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMClass> FindClass(const std::string& name,
                                       const TCIMParams& params = {}) override;
  bool EnumerateClasses(const TCIMClassCallback& callback, const TCIMParams& params = {}) override;

  std::shared_ptr<ICIMQualifierDecl> AllocateQualifierDecl(const std::string& name, int type,
                                                           const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMQualifierDecl> GetQualifierDecl(const std::string& name,
                                                      const TCIMParams& params = {}) override;
  bool EnumerateQualifierDecls(const TCIMQualifierDeclCallback& callback,
                               const TCIMParams& params = {}) override;

  std::shared_ptr<ICIMInstance> GetInstance(const TCIMReference& path,
                                            const TCIMParams& params = {}) override;
  void DeleteInstance(const std::shared_ptr<ICIMInstance>& instance,
                      const TCIMParams& params = {}) override;
  std::shared_ptr<ICIMInstance> ModifyInstance(const std::shared_ptr<ICIMInstance>& instance,
                                               const TCIMParams& params = {}) override;
  void ClearInstances(const TCIMParams& params = {}) override;
  bool EnumerateInstances(const std::string& className, const TCIMInstanceCallback& callback,
                          int flag, const TCIMParams& params = {}) override;

 private:
  // The instances of one class. An instance's slot is its place in bySlot,
  // which is insertion order; a deleted instance leaves a hole there until
  // holes are the most of it. byKey holds the slots by the hash of their key
  // text (a class without keys has none).
  struct TInstanceStore {
    std::vector<std::shared_ptr<TCIMInstance>> bySlot;
    std::size_t holes = 0;
    TInstanceKeyTable byKey;
  };

  // The stored instance whose key text is `key`; null when none.
  std::shared_ptr<TCIMInstance> FindByKey(const TInstanceStore& store, const std::string& key);
  // Closes the holes of a store where they are the most of it.
  void CompactIfSparse(TInstanceStore& store);
  std::shared_ptr<TCIMInstance> StorableInstance(const std::shared_ptr<ICIMInstance>& instance,
                                                 const std::shared_ptr<ICIMClass>& cls);
  // The class and its subclasses, each before its own subclasses.
  std::vector<std::string> ClassAndSubclasses(const std::string& className);
  const std::vector<std::string>& Subclasses(const std::string& className);

  TCIMNameMap<std::shared_ptr<ICIMClass>> classes_;
  std::vector<std::string> classOrder_;  // order of first definition
  TCIMNameMap<std::vector<std::string>> subclasses_;
  bool subclassesStale_ = true;
  std::vector<std::shared_ptr<ICIMQualifierDecl>> qualifierDecls_;
  TCIMNameMap<TInstanceStore> instances_;
  // A document adds many instances of one class in a row: the class of the
  // instance ModifyInstance kept as made last (one of this namespace's
  // classes, whose name it has found) and the store of its instances. A
  // store stays where it is until instances_ loses it, which resets both.
  std::shared_ptr<ICIMClass> lastClass_;
  TInstanceStore* lastStore_ = nullptr;
  // Key texts being made and compared, kept so that their room is reused.
  std::string keyText_, probeText_;
};

}  // namespace NORXZPK20
