#pragma once
// Why an update is (or is not) proposed for installation: the codes stored
// in the record's `selectionReason` property and their report texts.

#include <string>

namespace SelectionReason {
inline const std::string kNotSet = "0";
inline const std::string kBackLevel = "1";    // selected
inline const std::string kUndetected = "2";   // selected
inline const std::string kAtLevel = "3";
inline const std::string kNewer = "4";
inline const std::string kNever = "5";        // the update pack says never
inline const std::string kAlways = "6";       // the update pack says always; selected
inline const std::string kSelectOption = "7"; // named by -s/--select; selected
}  // namespace SelectionReason

// The report text of a reason code; a code outside the table reads as "not set".
std::string UpdateSelectionReasons(const std::string& code);
