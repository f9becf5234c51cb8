#pragma once
// The CIM-XML document of collected instances: a DECLARATION whose DECLGROUP
// holds one VALUE.OBJECT per instance, in collection order.

#include <string>

#include "platform/zpkcimdata/collected_data.h"

namespace NORXZPK20 {

std::string CIMXMLDocument(const TCollectedData& data);

}  // namespace NORXZPK20
