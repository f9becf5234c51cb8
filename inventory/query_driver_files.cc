// Driver-file entries of the updates, the exceptions file, and the last
// filter, which drops the entries of other OSes and architectures.

#include "framework/configuration_model.h"
#include "inventory/chunked_storage.h"
#include "inventory/driver_file_entries.h"
#include "inventory/duplicate_updates.h"
#include "inventory/query_controller.h"
#include "platform/zpkcore/cim_type.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"

using NORXZPK20::TCIMValue;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;

namespace {

// The file is opened by this relative name, so it is looked up from the current directory, which
// the failure log prints.
const char kExceptionsFile[] = "exceptions.upd";

}  // namespace

// The property index is passed in, so repeated calls find the declaration index only once per
// class, and all views share one arena. A missing, null or non-array value, or a thrown
// TZPKException, adds nothing and only logs.
void QueryController::readDriverFiles(const Instance& instance, UpdateProperty& property, TextArena& texts,
                                      std::vector<std::string_view>& files) {
  try {
    HeldValue valueHeld = propertyValue(instance, property);
    const TCIMValue& value = valueHeld.value();
    // Most updates have no driver files: that is a log line, not an exception.
    if (!value.IsNull() && value.IsArray()) {
      std::string scratch;
      for (const TCIMValue& entry : value.GetArray()) {
        // An entry that is text in the instance is viewed where it lies; an
        // expansion is made once, in `texts`.
        const bool lasting = valueHeld.inPlace() && !entry.IsNull() && !entry.IsArray() &&
                             NORXZPK20::TCIMTypes::IsTextual(entry.GetType());
        std::string_view text;
        if (lasting) {
          text = entry.GetString();
        } else {
          // scratch is overwritten on each entry, so any view into it is copied into `texts`
          // before the next entry.
          scratch = entry.IsNull() ? std::string() : entry.ToString(10);
          text = scratch;
        }
        forEachDriverFileExpansion(text, [&](std::string_view head, std::string_view tail) {
          // Only an in-place text with an empty tail is kept as a view into the instance;
          // everything else is copied into the arena.
          files.push_back(lasting && tail.empty() ? head : texts.copy(head, tail));
        });
      }
      return;
    }
  } catch (const TZPKException&) {
  }
  logger_->Log(4, "QueryController::getDriverFiles:Cannot find driverFiles value!");
}

std::vector<std::string> QueryController::getDriverFiles(const Instance& instance) {
  UpdateProperty property("driverFiles");
  TextArena texts;
  std::vector<std::string_view> files;
  readDriverFiles(instance, property, texts, files);
  // The views are copied into strings here because the arena is destroyed when the method returns.
  return {files.begin(), files.end()};
}

// Both updates share one property index and one arena, so the views of both stay valid until the
// comparison is done.
bool QueryController::isSameDriver(const Instance& u, const Instance& k) {
  UpdateProperty property("driverFiles");
  TextArena texts;
  std::vector<std::string_view> filesU, filesK;
  readDriverFiles(u, property, texts, filesU);
  readDriverFiles(k, property, texts, filesK);
  return ::isSameDriver(getPropertyString(u, "identificationCode"), filesU, getPropertyString(k, "identificationCode"),
                        filesK);
}

// A failure to read the file is logged at level 0 and then rethrown to the caller.
std::vector<UpdateException> QueryController::parseExceptionsFile() {
  std::string text;
  try {
    text = TOSSpecific::CaptureFileLoader(kExceptionsFile, false);
  } catch (const TZPKException& e) {
    logger_->Log(0, std::string("QueryController::parseExceptionsFile: cannot read ") +
                        kExceptionsFile + " in " + TOSSpecific::GetCurrentDir() + ": " + e.what());
    throw;
  }
  std::vector<UpdateException> exceptions = ParseUpdateExceptions(text);
  logger_->Log(4, "QueryController::parseExceptionsFile:  Parsed " + std::to_string(exceptions.size()) +
                      " exception(s) to filterDriverFiles!");
  return exceptions;
}

std::vector<std::string> QueryController::getExceptionIds(const Instance& instance) {
  // Every call parses the exceptions file again.
  std::vector<UpdateException> exceptions = parseExceptionsFile();
  std::vector<std::string> files = getDriverFiles(instance);
  ExceptionSubject subject{config->getMachineType(), {files.begin(), files.end()},
                           [&](const std::string& property) { return getPropertyString(instance, property); }};
  std::vector<std::string_view> ids = FirstExceptionIds(exceptions, subject);
  return {ids.begin(), ids.end()};
}

namespace {

// The unsigned numbers of an array property; nothing when it is null.
std::optional<std::vector<std::uint64_t>> numbers(const TCIMValue& value) {
  if (value.IsNull() || !value.IsArray()) return std::nullopt;
  std::vector<std::uint64_t> result;
  // A null element is read as 0.
  for (const TCIMValue& element : value.GetArray()) result.push_back(element.IsNull() ? 0 : element.GetUint64());
  return result;
}

}  // namespace

// For each update, keeps only the driver-file entries whose OS and architecture both equal the
// given ones, and rewrites the parallel arrays to match.
void QueryController::removeDriverFileEntry(std::uint16_t osId, std::uint16_t architecture) {
  for (const Instance& update : getUpdateElements()) {
    HeldValue filesValueHeld = propertyValue(update, "driverFiles");
    const TCIMValue& filesValue = filesValueHeld.value();
    std::optional<std::vector<std::string>> files;
    if (!filesValue.IsNull() && filesValue.IsArray()) {
      files.emplace();
      for (const TCIMValue& e : filesValue.GetArray()) files->push_back(e.IsNull() ? "" : e.ToString(10));
    }
    std::optional<std::vector<std::uint64_t>> oses = numbers(propertyValue(update, "driverFilesOS").value());
    std::optional<std::vector<std::uint64_t>> arches =
        numbers(propertyValue(update, "driverFilesOSArchitecture").value());
    std::optional<std::vector<std::uint64_t>> classes =
        numbers(propertyValue(update, "driverFilesClassification").value());
    if (!files) logger_->Log(4, "QueryController::removeDriverFileEntry() : Couldn't find driverFiles!");
    if (!oses) logger_->Log(4, "QueryController::removeDriverFileEntry() : Couldn't find driverFilesOS!");
    if (!arches) {
      logger_->Log(4, "QueryController::removeDriverFileEntry() : Couldn't find driverFilesOSArchitecture!");
    }
    if (!classes) {
      logger_->Log(4, "QueryController::removeDriverFileEntry(): Couldn't find driverFilesClassification!");
    }
    // Updates whose arrays are missing, empty or of different lengths are left untouched; the
    // classification array may be missing or shorter.
    if (!files || !oses || !arches || files->empty() || files->size() != oses->size() ||
        files->size() != arches->size()) {
      continue;
    }
    std::string id = getPropertyString(update, "identificationCode");
    std::vector<std::string> keptFiles;
    std::vector<std::uint64_t> keptOses, keptArches, keptClasses;
    for (size_t i = 0; i < files->size(); ++i) {
      // For example, files [a,b,c] with OSes [5,5,7] and architectures [1,2,1], under osId 5 and
      // architecture 1, keep only a, and b and c are logged as removed.
      if ((*oses)[i] == osId && (*arches)[i] == architecture) {
        keptFiles.push_back((*files)[i]);
        keptOses.push_back((*oses)[i]);
        keptArches.push_back((*arches)[i]);
        // A classification array shorter than the files can come out shorter than the kept
        // entries.
        if (classes && i < classes->size()) keptClasses.push_back((*classes)[i]);
      } else {
        log("removeDriverFileEntry", (*files)[i] + " removed from " + id +
                                         " for its corresponding driverFilesOS or driverFilesArc is not "
                                         "applicable for current machine-type/OS.");
      }
    }
    // When no entry matches, the update keeps all its entries; when every entry matches, there is
    // nothing to rewrite.
    if (keptFiles.empty() || keptFiles.size() == files->size()) continue;
    update->SetProperty("driverFiles", TCIMValue(NORXZPK20::kCIMStringArray, keptFiles.size(), keptFiles.data()));
    update->SetProperty("driverFilesOS", TCIMValue(NORXZPK20::kCIMUint32Array, keptOses.size(), keptOses.data()));
    update->SetProperty("driverFilesOSArchitecture",
                        TCIMValue(NORXZPK20::kCIMUint32Array, keptArches.size(), keptArches.data()));
    // The classification array keeps the positions of the kept entries, so
    // that it goes on labelling the entries it belongs to.
    if (classes) {
      update->SetProperty("driverFilesClassification",
                          TCIMValue(NORXZPK20::kCIMUint32Array, keptClasses.size(), keptClasses.data()));
    }
  }
}
