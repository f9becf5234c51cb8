#pragma once
// Loading of all association template files of one directory. Shared by the
// association factory and the inventory, which differ only in which entries
// they take and in the texts they log.

#include <functional>
#include <string>
#include <vector>

#include "base/association_template.h"
#include "platform/zpkcore/logger.h"

// "." + separator + "assoc_templates": the folder beside the programs (the
// installer runs in its own directory).
std::string TemplateDirectory();

struct TemplateLoadTexts {
  std::string noDirectory;   // logged at level 0 when the folder is missing
  std::string noTemplates;   // logged at level 0 when the folder is empty
  std::string unreadable;    // level 1 prefix for a file that cannot be read
};

// Appends one parsed Template per entry of `dir` that `isTemplateFile`
// accepts, in listing order. False (with its text logged) when the folder is
// missing, cannot be listed, or holds no entry at all; true otherwise, also
// when no entry is a template file. A file that cannot be read is skipped.
bool LoadTemplateDirectory(const std::string& dir,
                           const std::function<bool(const std::string&)>& isTemplateFile,
                           const TemplateLoadTexts& texts, NORXZPK20::ILogger& logger,
                           std::vector<Template>& templates);
