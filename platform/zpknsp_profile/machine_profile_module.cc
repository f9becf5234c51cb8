/*
 * Reads a profile of CIM-XML files from a directory into a private in-memory namespace on the
 * first DeclareClasses call. It then copies that namespace's classes into each schema it is given
 * and serves instances from it. ProfileDir picks the directory from the environment variable,
 * falling back to the program directory. Load accepts only ".xml" and ".xml.gz" files and requires
 * at least one of them. It assigns profile_ only after every file has been read, so a failed load
 * leaves the module empty and the next DeclareClasses call tries again.
 */
#include "platform/zpknsp_profile/machine_profile_module.h"

#include "platform/zpkcore/cim_copy.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_namespace_provider.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/namespace_populator.h"

namespace NORXZPK20 {

namespace {

// The size test comes first so the start position of compare cannot wrap around. "a.xml.gz" ends
// with ".xml.gz" but not with ".xml", which is why the caller tests both suffixes.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

TMachineProfileModule::TMachineProfileModule(const TNSPModuleContext& context)
    : logger_(context.logger), inmem_(context.inmem), programDir_(context.programDir) {
  // A null logger or namespace provider makes construction throw; the C entry turns that exception
  // into a kInvalidParameter status.
  if (logger_ == nullptr || inmem_ == nullptr) {
    throw TZPKException(TZPKStatusCode::kInvalidParameter, "incomplete module context");
  }
}

std::string TMachineProfileModule::ProfileDir() const {
  // A variable that is set but empty counts as unset, so the default directory is used.
  if (auto dir = TOSSpecific::GetEnv(kProfileVariable); dir && !dir->empty()) return *dir;
  return programDir_ + TOSSpecific::kFileSeparator + kDefaultProfileDir;
}

void TMachineProfileModule::Load() {
  const std::string dir = ProfileDir();
  if (!TOSSpecific::DirExists(dir)) {
    throw TZPKException(TZPKStatusCode::kFileNotFound, "machine profile directory " + dir);
  }
  // The namespace stays local until every file has been read, so a parse error thrown below never
  // leaves a half-filled profile_ behind.
  auto profile = inmem_->CreateNamespace({}, 0, "root/cimv2");
  int files = 0;
  for (const std::string& name : TOSSpecific::ListDir(dir)) {
    if (!EndsWith(name, ".xml") && !EndsWith(name, ".xml.gz")) continue;
    TNamespacePopulator::PopulateFromXMLFile(profile, dir + TOSSpecific::kFileSeparator + name);
    ++files;
  }
  // A directory holding only other files fails like a missing one, with kFileNotFound.
  if (files == 0) throw TZPKException(TZPKStatusCode::kFileNotFound, "no profile files in " + dir);
  profile_ = profile;
  logger_->Log(2, "TMachineProfileModule::Load(): machine profile read from " + dir + " (" +
                      std::to_string(files) + " files)");
}

void TMachineProfileModule::DeclareClasses(const std::shared_ptr<ICIMNamespace>& schema,
                                           const TCIMParams&) {
  // The first call loads the profile, and any exception from Load reaches the caller with profile_
  // still empty.
  if (!profile_) Load();
  TCIMCopy::CopyClasses(profile_, schema, false);
}

bool TMachineProfileModule::EnumerateInstances(const std::string& className,
                                               const TCIMInstanceCallback& callback,
                                               const TCIMParams&) {
  // When nothing is loaded or the class is unknown, the result is true with no callback, meaning
  // nothing to serve rather than a failure.
  if (!profile_ || !profile_->FindClass(className)) return true;
  return profile_->EnumerateInstances(className, callback, kCIMEnumShallow);
}

}  // namespace NORXZPK20
