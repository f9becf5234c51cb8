// The help texts of contexthelp.dat and the choice of the topic.
#include "framework/configuration_model.h"
#include "framework/context_help.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

void configurationModel::loadContextHelp() {
  const std::string path = "." + TOSSpecific::kFileSeparator + "contexthelp.dat";
  std::string text;
  try {
    if (!TOSSpecific::FileExists(path)) return;
    text = TOSSpecific::CaptureFileLoader(path, false);
  } catch (const TZPKException& e) {
    // An unreadable help file leaves the help unavailable; the run goes on.
    log(1, std::string("configurationModel::loadContextHelp(): ") + e.what());
    helpTopics.clear();
    return;
  }
  programName = cleanProgramName(programName);
  helpTopics = parseContextHelp(text, shortProgramName(programName));
}

std::string configurationModel::helpTopicName() const {
  const std::pair<const char*, const char*> byOption[] = {{"--acquire-help", "acquire"},
                                                          {"--compare-help", "compare"},
                                                          {"--update-help", "update"},
                                                          {"--tarvisle-help", "qlcv"}};
  for (const auto& [option, topic] : byOption) {
    if (isOptionGiven(option)) return topic;
  }
  const std::pair<const char*, const char*> byCommand[] = {
      {"compare", "compare"}, {"co", "compare"}, {"update", "update"},   {"up", "update"},
      {"acquire", "acquire"}, {"ac", "acquire"}, {"tarvisle", "qlcv"},  {"cv", "qlcv"}};
  for (const auto& [word, topic] : byCommand) {
    if (isCommandGiven(word)) return topic;
  }
  return "default";
}

std::string configurationModel::printHelp() const {
  std::string topic = helpTopicName();
  for (const auto& [name, text] : helpTopics) {
    if (name == topic) return text + "\n";
  }
  return "\nHelp is not available\n";
}
