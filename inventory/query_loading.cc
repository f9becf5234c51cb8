// Loading the update XML of an update pack into the query's namespace.

#include <new>
#include <optional>

#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "base/pack_text_lines.h"
#include "base/qlpk_validator.h"
#include "inventory/chunked_storage.h"
#include "inventory/query_controller.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlparse/cim_xml_parser.h"

using NORXZPK20::TCIMValue;
using NORXZPK20::TFileReader;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

namespace {

// Class name of the update instances: deleteUpdatesWithId checks that it exists, and
// forEachUpdateElement enumerates it.
const char kUpdateClass[] = "ORXTAM_SystemUpdateElement";
// File read in place of the pack descriptor. It is used when the list holds no descriptor, or when
// latest asks for it. It is a bare name, so it is opened relative to the working directory.
const char kHeaderFile[] = "header.xml";

}  // namespace

// Removes at most one descriptor (the first file isSup accepts) from files_ and parses exactly one
// file. Example: files {a.xml, qlpk_x.xml}: with latest false it reads qlpk_x.xml, with latest
// true it reads header.xml, and in both cases files_ becomes {a.xml}. Only TZPKException is turned
// into false; any other exception reaches the caller.
bool QueryController::loadUpdateFiles(const std::vector<std::string>& files, bool latest) {
  files_ = files;
  QLPKValidator validator({}, logger_);
  std::string file = kHeaderFile;
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (!validator.isSup(*it)) continue;
    if (latest) {
      logger_->Log(3, "qlpk file is removed.");
    } else {
      file = *it;
    }
    // erase invalidates it, so the loop must stop here and not advance it.
    files_.erase(it);
    break;
  }
  try {
    populateFromFile(file);
  } catch (const TZPKException&) {
    logger_->Log(0, "Error: populate from file " + file);
    return false;
  }
  return true;
}

void QueryController::populateFromFile(const std::string& path) {
  // Read as a stream: a pack of any size is parsed without holding its text.
  bool readFailed = false;
  // Marks the failure as a read failure so the parse handler below does not log it a second time.
  auto fail = [&](const TZPKException& e) {
    readFailed = true;
    logger_->Log(0, "Cannot read the update XML file " + e.GetDetail());
  };
  // Held in an optional so construction can fail inside its own try and be logged, while the
  // reader still outlives the parse that reads from it.
  std::optional<TFileReader> file;
  try {
    // Construction throws for a missing file or a FIFO; the tests expect the reason in the detail
    // text.
    file.emplace(path);
  } catch (const TZPKException& e) {
    fail(e);
    throw;
  }
  NORXZPK20::TCIMXMLParser parser(namespace_);
  parser.SetQL402Mode();
  try {
    // The parser pulls chunks through this callback, so the file is never held whole in memory.
    parser.ParseStream([&](char* buffer, size_t size) {
      try {
        return file->Read(buffer, size);
      } catch (const TZPKException& e) {
        fail(e);
        // Rethrown so the parser stops at once, and the outer handler sees readFailed set.
        throw;
      }
    });
  } catch (const std::bad_alloc&) {
    logger_->Log(0, "No memory to parse file '" + path + "'");
    // Turned into a TZPKException because both callers catch only that type; an exhausted parse
    // then counts as an unreadable file.
    throw TZPKException(TZPKStatusCode::kOutOfMemory, "no memory for the update XML of " + path);
  } catch (const TZPKException& e) {
    // A read failure was already logged with the reader's reason; only parse errors get the two
    // lines here.
    if (!readFailed) {
      logger_->Log(0, std::string(e.what()));
      logger_->Log(0, "Previous error was while parsing file '" + path + "'");
    }
    throw;
  }
}

std::string QueryController::getIdentificationCode(const std::string& path) {
  UpdateIdScanner scanner;
  if (!ForEachPackTextLine(path, [&](const std::string& line) { return scanner.feed(line); })) return "";
  return scanner.id();
}

// Refills idTable_ from the updates already in the namespace (descriptor or header), so
// loadUpdateXmlFiles skips files whose id is already loaded. Empty ids are left out.
void QueryController::rebuildIdTable() {
  idTable_.clear();
  std::vector<Instance> updates = getUpdateElements();
  // Sized once: growing would rehash every entry read so far.
  idTable_.reserve(updates.size());
  // Built once and passed for every update, together with held and scratch below.
  UpdateProperty idProperty("identificationCode");
  HeldValue held;
  std::string scratch;
  for (const Instance& update : updates) {
    // The view may point into held or scratch, so it is stored before the next iteration
    // overwrites them.
    std::string_view id = propertyText(update, idProperty, held, scratch);
    if (!id.empty()) idTable_.add(id);
  }
}

// Does nothing when the update class was never declared, as when a file failed before creating any
// update. The list is built before deleting, so deletions do not disturb the enumeration.
void QueryController::deleteUpdatesWithId(const std::string& id) {
  if (!namespace_->FindClass(kUpdateClass)) return;
  for (const Instance& update : getUpdateElements()) {
    if (getPropertyString(update, "identificationCode") == id) update->Delete();
  }
}

// Any failure removes the updates carrying this id, then rethrows the original exception. A
// failure during that removal is only logged, so the caller still sees the parse error.
void QueryController::populateUpdateFile(const std::string& path, const std::string& id) {
  try {
    populateFromFile(path);
  } catch (...) {
    // The parser keeps what it read before the error: an update half read
    // must not reach the filters.
    try {
      deleteUpdatesWithId(id);
    } catch (const std::exception& e) {
      logger_->Log(0, "QueryController::populateFromFile() : cannot remove what '" + path +
                          "' left: " + e.what());
    }
    throw;
  }
}

// Works on files_ as loadUpdateFiles left it. The first file of each id wins, and later files with
// the same id are skipped before they are parsed. A file that fails to parse is warned about and
// its id is not added, so a later file with the same id can still load. Files without an id are
// returned; runQuery fails the query on them only after all other files are loaded.
std::vector<std::string> QueryController::loadUpdateXmlFiles(bool quiet) {
  rebuildIdTable();
  std::vector<std::string> withoutId;
  for (const std::string& file : files_) {
    std::string id = getIdentificationCode(file);
    if (id.empty()) {
      logger_->Log(0, "Error: lack of required field identificationCode in " + file);
      withoutId.push_back(file);
      continue;
    }
    if (idTable_.contains(id)) continue;
    try {
      populateUpdateFile(file, id);
      // Added only after a full load, which keeps failed ids open for later files.
      idTable_.add(id);
    } catch (const TZPKException&) {
      std::string warning = "Warning : invalid update " + id + " detected, will not apply.";
      logger_->Log(1, warning);
      // Posted with code 0; the tests expect exactly this text, including the surrounding
      // newlines.
      if (!quiet) postUIMessage(ControllerId::kQuery, UIMessage::kSetExitCode, "\n" + warning + "\n", 0);
    }
  }
  return withoutId;
}

// The visitor's bool result is handed to EnumerateInstances. Every TZPKException is rethrown; only
// kNotFound, a namespace without the update class, also gets the error line.
void QueryController::forEachUpdateElement(const std::function<bool(const Instance&)>& visit) {
  try {
    namespace_->GetClass(kUpdateClass)->EnumerateInstances(visit, NORXZPK20::kCIMEnumDeep);
  } catch (const TZPKException& e) {
    if (e.GetStatus() == TZPKStatusCode::kNotFound) {
      logger_->Log(0, "ERROR: Couldn't find ORXTAM_SystemUpdateElement!");
    }
    throw;
  }
}

std::vector<QueryController::Instance> QueryController::getUpdateElements() {
  std::vector<Instance> updates;
  // A list of a large pack grown by doubling would copy and touch twice its size.
  updates.reserve(updateCountHint_);
  forEachUpdateElement([&updates](const Instance& update) {
    updates.push_back(update);
    return true;
  });
  updateCountHint_ = updates.size();
  return updates;
}

// A default HeldValue, with no pointer and no property, reads as the static null value.
const TCIMValue& QueryController::HeldValue::value() const {
  // Static, so the reference returned for a missing property stays valid after the call.
  static const TCIMValue kNull;
  if (inPlace_ != nullptr) return *inPlace_;
  return property_ ? property_->GetValue() : kNull;
}

// With no class declaration the index is -1 and heldAt falls back to a lookup by name. With a
// declaration that lacks the name, heldAt returns a null value and the instance is not asked at
// all.
QueryController::HeldValue QueryController::propertyValue(const Instance& instance, const std::string& name) {
  // Optional properties that no loaded update carries are not declared by
  // the class the pack's XML created: they read as null.
  auto decl = instance->GetClassDecl();
  return heldAt(instance, decl.get(), decl ? decl->FindPropertyIndex(name) : -1, name);
}

QueryController::HeldValue QueryController::propertyValue(const Instance& instance, UpdateProperty& property) {
  auto decl = instance->GetClassDecl();
  return heldAt(instance, decl.get(), property.in(decl), property.name());
}

// Three outcomes. If the class is declared without this property, the value is null. If the class
// is declared and ValueInPlace yields a pointer, for example index 3 giving a non-null pointer,
// that pointer is held. Otherwise the instance is asked by name and the property object is owned
// by the HeldValue.
QueryController::HeldValue QueryController::heldAt(const Instance& instance, const NORXZPK20::ICIMClass* decl,
                                                   int index, const std::string& name) {
  if (decl && index < 0) return HeldValue();
  // An instance of the in-memory model is read in place: a property object
  // per read would cost an allocation in every filter's loop.
  if (decl) {
    if (const TCIMValue* value = NORXZPK20::ValueInPlace(*instance, static_cast<size_t>(index))) return HeldValue(value);
  }
  return HeldValue(instance->GetProperty(name));
}

// Null, missing and unreadable properties all come back as "". Callers such as deleteUpdatesWithId
// and getUpdateFiles therefore treat them alike.
std::string QueryController::getPropertyString(const Instance& instance, const std::string& name) {
  try {
    HeldValue held = propertyValue(instance, name);
    const TCIMValue& value = held.value();
    return value.IsNull() ? std::string() : value.ToString(10);
  } catch (const TZPKException& e) {
    logger_->Log(0, "Cannot get " + name + ":" + e.what());
    return "";
  }
}

// The view points into held for a textual non-array value, and into scratch for anything converted
// with ToString(10). Both arguments must outlive the view and must not be reused while it is still
// needed. Null values and errors give an empty view.
std::string_view QueryController::propertyText(const Instance& instance, UpdateProperty& property,
                                               HeldValue& held, std::string& scratch) {
  try {
    held = propertyValue(instance, property);
    const TCIMValue& value = held.value();
    if (value.IsNull()) return {};
    if (!value.IsArray() && NORXZPK20::TCIMTypes::IsTextual(value.GetType())) return value.GetString();
    scratch = value.ToString(10);
    return scratch;
  } catch (const TZPKException& e) {
    logger_->Log(0, "Cannot get " + property.name() + ":" + e.what());
    return {};
  }
}

std::string_view QueryController::lastingText(const Instance& instance, UpdateProperty& property, TextArena& texts) {
  HeldValue held;
  std::string scratch;
  std::string_view text = propertyText(instance, property, held, scratch);
  // Only an in-place value outside scratch lives in the namespace itself and can be returned as
  // is. An owned property or scratch dies with this function, so that text is copied into texts.
  if (held.inPlace() && (text.empty() || text.data() != scratch.data())) return text;
  return texts.copy(text);
}

void QueryController::logSchemaVersion() {
  // Most packs have no schema version: every update is asked, without a list
  // of them made first or a look-up of the property's name for each one.
  UpdateProperty versionProperty("orxSchemaVersion");
  HeldValue held;
  std::string scratch;
  std::string version;
  try {
    forEachUpdateElement([&](const Instance& update) {
      // Copied, because held and scratch are overwritten on the next visit. A visit returns false
      // once a version has been found.
      version = propertyText(update, versionProperty, held, scratch);
      return version.empty();
    });
  } catch (const TZPKException&) {
    // A pack without updates has no schema version either.
  }
  if (!version.empty()) {
    logger_->Log(2, "Schema Version is " + version);
    return;
  }
  logger_->Log(2, "It didn't find any schema version when running query!");
}
