/*
 * Maps a reason code to its report text by reading the code's leading decimal number as an index
 * into a fixed table of eight texts.
 */
#include "comparison/selection_reasons.h"

#include <array>

#include "comparison/update_order.h"

std::string UpdateSelectionReasons(const std::string& code) {
  static const std::array<const char*, 8> kTexts = {
      "ERROR: Reason not set",
      "Installed version is back-level",
      "Installed version is undetected",
      "Installed version at requested level",
      "Installed version is more recent",
      "updateSelection in XML set to never",
      "updateSelection in XML set to always",
      "update specified via --select option",
  };
  int index = DecimalPrefix(code);
  // An index below 0 or past the eight texts falls back to index 0, the "not set" text.
  if (index < 0 || index >= static_cast<int>(kTexts.size())) index = 0;
  return kTexts[static_cast<size_t>(index)];
}
