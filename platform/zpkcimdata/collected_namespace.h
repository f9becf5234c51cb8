#pragma once
// Between collected facts and CIM namespaces: facts become instances of a
// namespace (their classes declared from the properties they carry), and a
// namespace's instances become the plain view that the HTML pages and the
// instance listings show.

#include <memory>

#include "platform/zpkcimdata/collected_data.h"
#include "platform/zpkcore/cim_fwd.h"

namespace NORXZPK20 {

// Adds every fact as an instance; a class the namespace lacks is declared
// with the properties its facts carry. Returns the number of instances added.
size_t AddCollectedInstances(const std::shared_ptr<ICIMNamespace>& nameSpace,
                             const TCollectedData& facts);

// Every instance of the namespace, class by class in definition order, with
// the properties that have a value, as text.
TCollectedData InstancesOf(const std::shared_ptr<ICIMNamespace>& nameSpace);

// A new, empty in-memory namespace for one collection.
std::shared_ptr<ICIMNamespace> NewCollectionNamespace();

}  // namespace NORXZPK20
