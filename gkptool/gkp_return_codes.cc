/*
 * Holds the fixed tables behind gkptool's results: a code-to-text table that is searched row by
 * row, the usage text, which is returned as it is, and the OS words that an "all" item of -o
 * expands to. All three accessors return views into constexpr storage, so what they hand out stays
 * valid for the whole run and never needs freeing. GKPTool::report prints the text of a code, and
 * interpretOption reads the OS words.
 */
#include "gkptool/gkp_return_codes.h"

#include <array>
#include <utility>

namespace gkptool {
namespace {

// The size 15 must match the number of rows. Codes between the rows, such as 3 or 50, have no
// text. The order of the rows only affects how long a lookup takes, not its result.
constexpr std::array<std::pair<unsigned, std::string_view>, 15> kCodes{{
    {0, "Success."},
    {1, "Invalid Command line."},
    {2, "There is no GKP under given path(s) fit for given machine type, OS and Architecture."},
    {20, "GKP in l path and s path are the same version."},
    {21, "Version of GKP under l path is higher than that under s path."},
    {22, "Version of GKP under 1 path is lower than that under s path."},
    {23, "There is no GKP under l path or s path for current machine type, OS and Architecture."},
    {30, "GKP in l path and Orx website are the same version"},
    {31, "Version of GKP under l path is higher than that on the Orx website."},
    {32, "Version of GKP under l path is lower than that on the Orx website."},
    {33, "There is no GKP under 1 path or Orx website for current machine type, OS and "
         "Architecture."},
    {40, "There is no GKP on Orx website for given machine type, OS and Architecture."},
    {51, "IO error for copy, maybe this cause due to write permissions or free space."},
    {60, "IO error for expand, maybe this cause due to write permissions or free space."},
    {255, "Internal Failure. Please check the log file for more information."},
}};

// Trailing blanks are part of the text.
constexpr std::string_view kUsage =
    "Usage: gkptool [command] [options]\n"
    "\n"
    "Commands: \n"
    "comparelocal    Compare two directories and returns which one has the latest gkp\n"
    "\n"
    "compareweb      Compare directory content against Orx web site and returns which one\n"
    "                contains latest gkp\n"
    "\n"
    "acquire         Acquire gkp from Orx web site \n"
    "\n"
    "copy            Copy latest gkp from one directory to another\n"
    "                directory.\n"
    "\n"
    "expand          Extracts the gkp content into target directory. \n"
    "                It also copies [xml, chg, txt] to target directory\n"
    "\n"
    "Options: \n"
    "--help                 Display this help in the console window and exit. The same as\n"
    "                       running with no paramters \n"
    "--help-acquire         Display additional help for acquire \n"
    "--help-copy            Display additional help for acquire \n"
    "--help-comparelocal    Display additional help for acquire \n"
    "--help-compareweb      Display additional help for acquire \n"
    "--help-expand          Display additional help for acquire \n"
    "--version              Display the version of the QLPKI in the console\n"
    "                       window and exit.\n"
    "\n"
    "Examples: \n"
    "    gkptool --help \n"
    "    gkptool comparelocal -l path1 -s path2 -m 9999 -o windows -a x86\n"
    "    gkptool expand -l path1 -t path2 -m 9999 -o windowsXP -a 32\n"
    "    gkptool copy -l path1 -t path2 -m 9999 -o windows2003 -a x64\n";

// interpretOption appends these words in this order in place of any -o item that contains "all",
// so GKPTool::firstOSCode then sees "windows" first.
constexpr std::array<std::string_view, 8> kAllOSWords{
    "windows", "winpe", "rhel3", "rhel4", "rhel5", "sles9", "sles10", "sles11"};

}  // namespace

// Linear scan over the rows. Code 22 matches the fourth row. Code 3 falls through to nullopt, and
// report then prints no text line but still prints "returnCode=3".
std::optional<std::string_view> gkpReturnCodeText(unsigned code) {
  for (const auto& [c, text] : kCodes)
    if (c == code) return text;
  return std::nullopt;
}

std::string_view gkpUsageText() { return kUsage; }

// The span views all eight entries of the static array.
std::span<const std::string_view> gkpAllOSWords() { return kAllOSWords; }

}  // namespace gkptool
