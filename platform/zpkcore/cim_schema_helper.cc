/*
 * Answers two schema questions of a namespace. GetMTM builds the machine type-model text from the
 * first ORXSG_ComputerSystem instance it meets. IsA walks a class's chain of superclass names
 * through FindClass until it meets the ancestor.
 */
#include "platform/zpkcore/cim_schema_helper.h"

#include "platform/text/text.h"
#include "platform/zpkcore/cim_name.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkos/zpk_exception.h"

namespace NORXZPK20 {

namespace {

std::string TrimmedText(const TCIMValue& value) {
  // The value is written in base 10 and spaces and tabs are cut from both ends. A null value makes
  // ToString throw, so a null MachineType ends GetMTM with that error.
  return Trim(value.ToString(10), " \t");
}

}  // namespace

std::string TCIMSchemaHelper::GetMTM(const std::shared_ptr<ICIMNamespace>& nameSpace,
                                     const TCIMParams& params) {
  const std::string kClass = "ORXSG_ComputerSystem";
  std::shared_ptr<ICIMInstance> system;
  nameSpace->GetClass(kClass, params)->EnumerateInstances(
      [&](const std::shared_ptr<ICIMInstance>& instance) {
        system = instance;
        // Returning false stops the deep enumeration, so only the first instance reached is kept.
        return false;
      },
      kCIMEnumDeep);
  if (!system) throw TZPKException(TZPKStatusCode::kNotFound, "no " + kClass + " instance");
  std::string mtm = TrimmedText(system->GetProperty("MachineType")->GetValue());
  const TCIMValue& model = system->GetProperty("Model")->GetValue();
  // Model may be null and then adds nothing, so a system with MachineType "7979" and no Model
  // gives "7979".
  if (!model.IsNull()) mtm += TrimmedText(model);
  return mtm;
}

bool TCIMSchemaHelper::IsA(ICIMNamespace& nameSpace, const std::string& className,
                           const std::string& ancestor) {
  std::string current = className;
  // The depth bound guards against a superclass cycle in a broken schema.
  for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
    // The names compare without regard to case. A class that equals the ancestor is a match even
    // when the namespace does not define it.
    if (CIMNamesEqual(current, ancestor)) return true;
    auto cls = nameSpace.FindClass(current);
    // An undefined class in the chain ends the walk as false. An empty superclass name ends the
    // loop at the class with no parent.
    if (!cls) return false;
    current = cls->GetSuperClassName();
  }
  return false;
}

}  // namespace NORXZPK20
