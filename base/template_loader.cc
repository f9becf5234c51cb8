/*
 * Loads every accepted file of one template folder as a Template, logging through a logger and
 * texts the caller supplies. Folder problems end the load with false before any file is read. Read
 * errors on a single file are logged and skipped, so the other files still load.
 */
#include "base/template_loader.h"

#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

std::string TemplateDirectory() { return "." + TOSSpecific::kFileSeparator + "assoc_templates"; }

bool LoadTemplateDirectory(const std::string& dir,
                           const std::function<bool(const std::string&)>& isTemplateFile,
                           const TemplateLoadTexts& texts, NORXZPK20::ILogger& logger,
                           std::vector<Template>& templates) {
  std::vector<std::string> entries;
  try {
    if (!TOSSpecific::DirExists(dir)) {
      logger.Log(0, texts.noDirectory);
      return false;
    }
    entries = TOSSpecific::ListDir(dir);
  } catch (const TZPKException&) {
    // A folder that cannot be tested or listed is as good as a missing one.
    logger.Log(0, texts.noDirectory);
    return false;
  }
  // An empty listing fails, but a listing whose entries the filter all rejects still returns true.
  if (entries.empty()) {
    logger.Log(0, texts.noTemplates);
    return false;
  }
  for (const std::string& name : entries) {
    if (!isTemplateFile(name)) continue;
    std::string path = dir + TOSSpecific::kFileSeparator + name;
    try {
      templates.push_back(ParseTemplate(TOSSpecific::CaptureFileLoader(path, false)));
    } catch (const TZPKException& e) {
      // The message is the prefix, then the path, then the exception text.
      logger.Log(1, texts.unreadable + path + ": " + e.what() + "\n");
    }
  }
  return true;
}
