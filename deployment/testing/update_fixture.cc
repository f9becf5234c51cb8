/*
 * Builds a fresh tree for each test under the harness's temporary root: program (the working
 * directory the process enters), pack (the update pack given with -l), logs, and record.log, which
 * recorder scripts find through QLPKI_RECORD. SetUp makes this tree, writes a pack descriptor and
 * configures a plain update command. A test then selects updates with Select, writes their
 * payloads, runs the step with RunStep, and reads what happened through TakePosts, Recorded and
 * the core log. Configure may be called again; it keeps the earlier selection.
 */
#include "deployment/testing/update_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comparison/association_store.h"
#include "framework/display_data.h"
#include "framework/ui_message.h"
#include "platform/zpkos/os_specific.h"
#include "platform/zpkcore/root_object.h"

using NORXZPK20::TOSSpecific;
using NORXZPK20::TRootObject;
namespace fs = std::filesystem;

void UpdateFixture::SetUp() {
  work = root.path() + "/program";
  pack = root.path() + "/pack";
  logDir = root.path() + "/logs/";
  fs::create_directories(work);
  fs::create_directories(pack);
  fs::create_directories(logDir);
  // The descriptor names machine type 7979 and OS 203, the same values Configure sets with
  // setMTM("7979AC1") and setOSId(203).
  std::ofstream(pack + "/qlpk_test.xml")
      << "<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">\n"
         "<PROPERTY.ARRAY NAME=\"applicableMachineTypes\">\n<VALUE>7979</VALUE>\n"
         "<PROPERTY.ARRAY NAME=\"applicableOperatingSystems\">\n<VALUE>203</VALUE>\n</INSTANCE>\n";
  harness_.Enter(work);
  // The recorder scripts expand $QLPKI_RECORD themselves, so it has to be in the environment
  // before any step starts them.
  SetEnv("QLPKI_RECORD", root.path() + "/record.log");
  Configure({});
}

void UpdateFixture::TearDown() { TRootObject::GetCoreLogger()->Flush(); }

void UpdateFixture::Configure(std::vector<std::string> options, bool withPack) {
  std::vector<std::string> args{"update"};
  if (withPack) {
    args.push_back("-l");
    args.push_back(pack);
  }
  args.insert(args.end(), options.begin(), options.end());
  // A later Configure keeps the SystemInfo of the earlier configuration, so updates already
  // selected are still selected; the first call creates a new one.
  SystemInfo* previous = config ? config->getSystemInfo() : nullptr;
  config = ControllerHarness::Configuration(
      args, {UpdateController::getCommandOptions(), {{"-r", ""}, {"--report", ""}, {"--tui", ""}}});
  config->setMTM("7979AC1");
  config->setOSId(203);
  config->setArchitecture(2);
  config->setLogDir(logDir);
  config->setLogFilename(harness_.LogFile());
  // Runs after -l has been parsed, so the pack directory comes from the arguments.
  config->processQLPKPaths();
  config->setSystemInfo(previous != nullptr ? previous : SystemInfo::Create(nullptr, nullptr));
  ui = std::make_unique<IUIThread>();
}

Association* UpdateFixture::Select(const std::string& pkgName, const std::string& payload,
                                   const std::string& runCommand, const std::string& altCommand) {
  // Every record gets id "0"; an empty payload or alternate command leaves that property out
  // altogether, so the controller sees no Payload.
  Association* update = AssociationStore::ForRun().newAssociation("0");
  update->setProperty("PkgName", pkgName);
  update->setProperty("Name", "Update " + pkgName);
  update->setProperty("QLPKVersion", "2.0");
  update->setProperty("QLPKBuildID", "B20");
  update->setProperty("Reboot", "Not Required");
  if (!payload.empty()) update->setProperty("Payload", payload);
  update->setProperty("RunCommand", runCommand);
  if (!altCommand.empty()) update->setProperty("AltCommand", altCommand);
  config->getSystemInfo()->selected.push_back(update);
  return update;
}

UpdateController* UpdateFixture::RunStep() {
  controllers_.push_back(std::make_unique<UpdateController>());
  UpdateController* controller = controllers_.back().get();
  controller->setConfigurationModel(config.get());
  controller->setUIThread(ui.get());
  controller->Start();
  TRootObject::GetCoreLogger()->Flush();
  return controller;
}

std::string UpdateFixture::Recorder(int code, const std::string& extra) {
  // "$QLPKI_RECORD" is literal text that the shell expands when the script runs. For example, a
  // Recorder(3) payload fw.sh started as "fw.sh -s" appends "fw.sh -s" and "  in <its directory>",
  // runs `extra`, then exits 3.
  return "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + std::string("$QLPKI_RECORD") +
         "\"\necho \"  in $(pwd)\" >> \"$QLPKI_RECORD\"\n" + extra + "exit " + std::to_string(code) + "\n";
}

void UpdateFixture::WriteFile(const std::string& path, const std::string& content, unsigned mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // chmod runs after the write, so the file gets exactly `mode` whatever the umask.
  chmod(path.c_str(), mode);
}

std::vector<std::string> UpdateFixture::Recorded() const {
  std::vector<std::string> lines;
  std::ifstream in(root.path() + "/record.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Post> UpdateFixture::TakePosts() {
  std::vector<Post> posts;
  for (const auto& message : ControllerHarness::TakeMessages(*ui)) {
    // When the message carries TextData, its detail replaces the text, and StatusData supplies the
    // menu items.
    Post post{message->getKind(), message->getText(), message->getReturnCode(), {}};
    if (Data* data = message->getData()) {
      if (auto* text = dynamic_cast<TextData*>(data)) post.text = text->getDetail();
      if (auto* status = dynamic_cast<StatusData*>(data)) post.items = status->getItems();
    }
    posts.push_back(post);
  }
  return posts;
}


