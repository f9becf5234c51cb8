/*
 * Holds the one application name of the process and turns it into the texts and the report path
 * that the platform crash handler takes when the report is enabled.
 */
#include "framework/minidumper.h"

#include <atomic>
#include <stdexcept>

#include "platform/crashreport/crash_handler.h"

namespace {

constexpr char kDefaultName[] = "ZPK_Core";

// `exchange` returns the previous value, so only the first constructor ever sees false, even when
// two threads race.
std::atomic<bool> nameSet{false};

std::string& applicationName() {
  // Allocated and never deleted, so the name is not destroyed by static destructors and is still
  // readable late in the process.
  static auto* name = new std::string(kDefaultName);
  return *name;
}

}  // namespace

MiniDumper::MiniDumper(const char* name) {
  if (nameSet.exchange(true)) {
    throw std::logic_error("MiniDumper: the application name may be set only once");
  }
  applicationName() = name != nullptr ? name : kDefaultName;
}

void MiniDumper::enable(const std::string& directory) {
  NORXZPK20::TCrashReportTexts texts;
  // The directory is joined with no separator: "/tmp/" gives "/tmp/ZPK_Core.dmp".
  texts.path = directory + applicationName() + ".dmp";
  texts.heading = "Crash report of " + applicationName() + "\n";
  texts.announce = "\nAn error occured during the execution of ZPK, saving debugging information.";
  texts.saved = "\nSaved debugging file to '" + texts.path + "'";
  texts.createFailed = "\nFailed to create debugging file '" + texts.path + "'";
  texts.saveFailed = "\nFailed to save debugging file to '" + texts.path + "'";
  NORXZPK20::InstallCrashHandler(texts);
}
