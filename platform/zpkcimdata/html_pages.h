#pragma once
// HTML views of collected instances: an index of the classes and one page per
// class with a table of its instances.

#include <map>
#include <optional>
#include <string>

#include "platform/zpkcimdata/collected_data.h"

namespace NORXZPK20 {

// Every page by file name: "index.html" and "<class name>.html", where every
// character of the class name but letters, digits, "-" and "_" becomes "_".
std::map<std::string, std::string> HTMLPages(const TCollectedData& data);
// One page by name, with or without ".html" ("index" is the index); nullopt
// when there is no such page.
std::optional<std::string> HTMLPage(const TCollectedData& data, const std::string& name);
// One document with the tables of all classes.
std::string HTMLAllInstances(const TCollectedData& data);

}  // namespace NORXZPK20
