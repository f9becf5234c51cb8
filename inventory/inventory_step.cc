// The inventory step (step 1 of compare and update).

#include <exception>
#include <sstream>

#include "base/template_loader.h"
#include "framework/configuration_model.h"
#include "framework/controller_ids.h"
#include "framework/ui_message.h"
#include "inventory/inventory_controller.h"
#include "inventory/inventory_export.h"
#include "inventory/system_info.h"
#include "inventory/template_class_list.h"
#include "platform/gziptext/gzip_text.h"
#include "platform/tables/return_code.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkos/zpk_exception.h"
#include "platform/zpkxmlwrite/xml_writer.h"

using NORXZPK20::ICIMNamespace;
using NORXZPK20::TOSSpecific;
using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;

namespace {

// Case-sensitive suffix test; a value shorter than four characters never matches, and
// "pack/QLPK_7979.XML" fails too.
bool EndsWithXml(const std::string& value) {
  return value.size() >= 4 && value.compare(value.size() - 4, 4, ".xml") == 0;
}

}  // namespace

int InventoryController::Start() {
  constexpr int self = ControllerId::kInventory;
  postUIMessage(self, UIMessage::kPrint, "Gathering Inventory ");
  bool failed = false;
  // Read once before any step, so the block list, the export name and the multi-node check all use
  // the same machine type.
  std::string machineType = config->getMachineType();

  // A single descriptor file names its machine itself: no block list then.
  if (!LocalDescriptorGiven() && IsBlacklisted(machineType)) {
    // A blocked machine returns before the namespaces are published, so whatever SystemInfo record
    // the configuration holds stays in place.
    postUIMessage(self, UIMessage::kPrint,
                  " ...failed (running on blacklisted system " + machineType + ")\n");
    log(0, "Unable to run on blacklisted system " + machineType);
    // The inventory error code, with which a program run ends as exit 20.
    postUIMessage(self, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
    return 0;
  }

  // Either an inventory file named in QLPKI_INVFILE or the --noinventory option skips the
  // enumeration.
  if (configurationModel::getEnvironmentVariable("QLPKI_INVFILE").empty() &&
      !config->isOptionGiven("--noinventory")) {
    log(4,
        "InventoryController::Start() : Environment Var:QLPKI_INVFILE is not defined, so running "
        "full inventory of the local machine. \n");
    try {
      log(4, "Running Inventory Query\n");
      RunQuery();
      log(4, "Finished Running Inventory Query\n");
    } catch (const std::exception& e) {
      // Any std::exception from template loading or enumeration ends the step with the inventory
      // error here; failed keeps later code from posting a second finish.
      postUIMessage(self, UIMessage::kFinishedWithErrors, ReturnCode::kInventoryError);
      failed = true;
      log(0, std::string("InventoryController::Start() : RunQuery(union) returned an exception: ") +
                 e.what() + "\n");
    }
  }

  // Published even after a failed enumeration; with no graph GetNamespace gives null for both
  // names.
  config->setSystemInfo(SystemInfo::Create(GetNamespace("container"), GetNamespace("provider")));

  // Exports come before the node check, so a refused multi-node machine still leaves its inventory
  // file.
  if (!configurationModel::getEnvironmentVariable("QLPKI_CLEAN_INVFILE").empty()) {
    ExportWhenAsked("QLPKI_CLEAN_INVFILE",
                    CleanInventoryFileName(machineType, config->getOSId(), config->getArchitecture()));
  }
  if (!configurationModel::getEnvironmentVariable("QLPKI_INVFILE_GUI").empty()) {
    ExportWhenAsked("QLPKI_INVFILE_GUI", kGuiInventoryFileName);
  }

  // Read from the container namespace and stored in the configuration before any refusal, so the
  // count is kept even when the machine is refused.
  std::uint16_t nodes = GetNumNodes(GetNamespace("container"));
  config->setNodeCount(nodes);
  if (nodes > 1) {
    log(2, "InventoryController::Start() : The current system is a multinode system.\n");
    // Only a machine with more than one node meets the refused list; a listed type with one node
    // passes.
    if (IsUnsupportedMultiNodeType(machineType)) {
      postUIMessage(self, UIMessage::kPrint,
                    " ...failed (unsupported multinode system: " + machineType + ")\n");
      log(0, "Unable to run on unsupported multinode system: " + machineType);
      // A failed enumeration has already ended the step with errors; the
      // run ends once, with that first code.
      if (!failed) postUIMessage(self, UIMessage::kFinishedWithErrors, ReturnCode::kUnsupportedMultinode);
      return 0;
    }
  }

  if (failed) {
    // The step has already finished with errors; a finished message now
    // would overwrite that result, so the outcome is only printed.
    postUIMessage(self, UIMessage::kPrint, " failed");
  } else {
    postUIMessage(self, UIMessage::kFinished, " done");
  }
  return 0;
}

bool InventoryController::LocalDescriptorGiven() const {
  // The quick check skips reading argument values when neither option was given; then every value
  // of either spelling is tested, so "-l pack" is no descriptor.
  if (!config->isOptionGiven("-l") && !config->isOptionGiven("--local")) return false;
  for (const char* option : {"-l", "--local"}) {
    for (const std::string& value : config->getArgumentValues(option)) {
      if (EndsWithXml(value)) return true;
    }
  }
  return false;
}

bool InventoryController::IsBlacklisted(const std::string& machineType) const {
  // A non-negative index from findArgument means the type was found in the configured block list.
  return configurationModel::findArgument(machineType, config->getBlacklist()) >= 0;
}

void InventoryController::ExportWhenAsked(const std::string& variable, const std::string& fileName) {
  // The log directory and file name are joined without a separator, so the log directory is
  // expected to end with one.
  std::string path = config->getLogDir() + fileName;
  log(4, "InventoryController::Start() : Environment Var:" + variable +
             " is set. XMLOutput will be written to " + path + " \n");
  WriteXMLOutput(GetNamespace("container"), path);
}

void InventoryController::RunQuery() {
  // Cleared first, so a second Start on the same controller builds the class list anew instead of
  // appending to the last one.
  templates.clear();
  classes.clear();
  // Without templates even the environment classes are dropped and nothing is enumerated.
  if (!LoadTemplateFiles()) return;
  std::string additional = configurationModel::getEnvironmentVariable("QLPKI_ADDITIONAL_CLASSES");
  if (!additional.empty()) {
    // Split at commas and appended in order, ahead of the classes the templates add.
    for (const std::string& name : configurationModel::splitAtComma(additional)) {
      log(4, "InventoryController::RunQuery() : User specified class " + name);
      classes.push_back(name);
    }
  }
  ParseTemplatesToBuildClassList();
  // One class is enumerated too: a class left out would make every update
  // that reads it look undetected.
  if (classes.empty()) {
    log(0, "InventoryController::RunQuery() : parsing template error.\n");
    return;
  }
  // Each class is copied into the container in list order; a throw from one class stops the rest
  // and reaches Start's catch.
  for (const std::string& name : classes) EnumerateClassInstances(name);
}

bool InventoryController::LoadTemplateFiles() {
  static const TemplateLoadTexts texts{
      "InventoryController::LoadTemplateFiles() : no assoc_template directory.\n",
      "InventoryController::LoadTemplateFiles() : no templates in assoc_template directory.\n",
      "InventoryController::LoadTemplateFiles() : cannot read "};
  // Only file names accepted by IsInventoryTemplateFileName are loaded into templates; the texts
  // are the log lines for a missing directory, an empty one and an unreadable file.
  return LoadTemplateDirectory(TemplateDirectory(), IsInventoryTemplateFileName, texts,
                               *NORXZPK20::TRootObject::GetCoreLogger(), templates);
}

void InventoryController::ParseTemplatesToBuildClassList() {
  for (const Template& tmpl : templates) {
    // Each template adds its classes after any already taken from the environment.
    AddTemplateClasses(tmpl, classes, *NORXZPK20::TRootObject::GetCoreLogger());
  }
}

void InventoryController::WriteXMLOutput(const std::shared_ptr<ICIMNamespace>& ns,
                                         const std::string& path) {
  // Written whole to a new, unguessable temporary name (never through a link
  // planted in the log directory), synced and renamed: the export is complete
  // or absent, also when other runs export into the same directory.
  try {
    // A missing container, as when the preparation never ran, takes the same logged error path as
    // a failed write.
    if (!ns) throw TZPKException(TZPKStatusCode::kInvalidState, "no container namespace");
    std::ostringstream xml;
    NORXZPK20::TXMLWriter writer(xml);
    writer.WriteNamespace(ns);
    // The whole gzip text goes to one atomic write, with mode 0644 set explicitly, not left to the
    // umask.
    TOSSpecific::WriteFileAtomic(path, NORXZPK20::GzipCompress(xml.str()), 0644);
  } catch (const TZPKException& e) {
    // Access denied gets its own message; every other status, a missing directory included, logs
    // the exception text.
    if (e.GetStatus() == TZPKStatusCode::kAccessDenied) {
      log(0, "InventoryController::WriteXMLOutput():  Access denied when trying to write XML file.\n");
    } else {
      log(0, std::string("InventoryController::WriteXMLOutput():  ERROR: XML WriteContainer returned "
                         "exception code ") +
                 e.what() + "\n");
    }
  }
}
