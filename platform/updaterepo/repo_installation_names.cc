#include "platform/updaterepo/repo_installation_names.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace updaterepo {

namespace {

// Everything the program directory holds by name. Update packs
// ("qlpk_*.xml") are not listed: they are what acquire is for. A test
// checks that every entry of the built program directory is covered.
constexpr std::array<std::string_view, 37> kInstallationNames = {
    // programs, and the outside programs they start by this name
    "qlpki_cli", "gkptool", "hkbcli", "miniunz", "zpkdiag", "cmpihost", "Morvex.exe",
    // data files the programs read
    "license", "contexthelp.dat", "blacklist.dat", "QLXite_UPDATEID.dat", "exceptions.upd", "header.xml",
    "diagtests.lst", "cmpi_providers.conf", "zpkcimdata.conf", "lsi_mr.conf",
    // the acquisition's settings and trust anchors
    "zltBase.properties", "zltConnect.properties", "wsTrace.properties", "serviceProviderORX.xml",
    "TrustList.pem", "repository_keys.pem",
    // files and folders the programs write or read in their directory
    "gkpidtemp.txt", "multinodeinfo.txt", "qlpki_cli.lock", "runmulti.sh", "tapeCap.tmp", "temp", "web",
    // folders the build ships
    "assoc_templates", "machine_profile", "repository",
    // the installer's result and proxy files, when the log directory is the download directory
    "wrenchbay_proxy.dat", "common_result.xml", "common_result.properties", "ac_result.xml",
};

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

bool isInstallationName(const std::string& name) {
  std::string_view n(name);
  if (std::find(kInstallationNames.begin(), kInstallationNames.end(), n) != kInstallationNames.end()) return true;
  return endsWith(n, ".so") || n.find(".so.") != std::string_view::npos || endsWith(n, ".properties") ||
         endsWith(n, ".conf") || n.rfind("qlpki400.", 0) == 0;
}

}  // namespace updaterepo
