/*
 * Exercises the update step of UpdateController through UpdateFixture. Each test writes payloads
 * into the pack, most of them recorder scripts that note their command line and working directory
 * and exit with a chosen code. It then selects updates, runs the step and checks the recorded
 * runs, the posts sent to the UI thread, the log, the controller's results and up_result.xml.
 * Texts flattens posts so that a whole step's output compares as one list. Some tests replace the
 * OS environment (fault injection, scripted processes) only around RunStep, through a scoped
 * object, so that later checks read real files.
 */
#include "deployment/update_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "deployment/testing/update_fixture.h"
#include "framework/ui_message.h"
#include "platform/cabinet/testing/cabinet_writer.h"
#include "platform/zpkos/fault_injection_env.h"
#include "platform/text/text.h"
#include "platform/zpkos/os_env.h"
#include "platform/zpkos/scripted_process_env.h"
#include "platform/zpkos/termination.h"
#include "platform/zpkos/os_specific.h"

namespace {

namespace fs = std::filesystem;
using NORXZPK20::TOSSpecific;
using Lines = std::vector<std::string>;

// Each post becomes "kind:text", with ":code" added for kind 4 or higher. For example, a kind-6
// post with empty text and code 60 becomes "6::60", and a kind-0 post reads "0:(1 of 3) Running
// Update up1".
Lines Texts(const std::vector<Post>& posts) {
  Lines texts;
  for (const Post& p : posts) {
    texts.push_back(std::to_string(p.kind) + ":" + p.text + (p.kind >= 4 ? ":" + std::to_string(p.code) : ""));
  }
  return texts;
}

// Returns the first post of `kind`, or nullptr. For kShowData it skips posts whose item list is
// empty, so the status table is found rather than an empty data post.
const Post* Find(const std::vector<Post>& posts, int kind) {
  for (const Post& p : posts) {
    if (p.kind == kind && (kind != UIMessage::kShowData || !p.items.empty())) return &p;
  }
  return nullptr;
}

// Before each test, SetUp puts a Morvex.exe recorder in the working directory, so the first entry
// of every step's record is that probe.
class UpdateStep : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    // Mode 0755 lets the probe start. It is a recorder that exits with 9.
    WriteFile(work + "/Morvex.exe", Recorder(9), 0755);
  }
  // Builds the second line a recorder writes, "  in " plus its working directory. The directory is
  // canonical so that it matches a temporary path reached through a link, and `dir` adds a
  // subdirectory such as "/tmppkg".
  std::string in(const std::string& dir = "") const {
    return "  in " + fs::canonical(work).string() + dir;
  }
};

// Three updates exit with 0, 1 and 171, which gives a success, an error and a warning. Together
// they end the step with code 60 and a result file that holds all three.
TEST_F(UpdateStep, MixedResultsEndWithProblemsAndAFullResultFile) {
  // -x turns on up_result.xml.
  Configure({"-x"});
  WritePayload("ok.sh", Recorder(0));
  WritePayload("fail.sh", Recorder(1));
  WritePayload("na.sh", Recorder(171));
  // The double blank in the command line collapses: the payload gets the arguments "-a" and "b"
  // and records "ok.sh -a b".
  Select("up1", "ok.sh", "ok.sh -a  b");
  Select("up2", "fail.sh", "fail.sh");
  // With QLPKBuildID set to "Undetected", this update's New Version shows "\t2.0" rather than
  // "\t2.0 (B20)".
  Select("up3", "na.sh", "na.sh")->setProperty("QLPKBuildID", "Undetected");
  RunStep();

  // The probe gets the pack, the log directory and the systemsList path. Each payload then records
  // its command line and then its directory. A payload without arguments records its name followed
  // by one blank.
  EXPECT_EQ(Recorded(), (Lines{"Morvex.exe " + pack + "/ " + logDir + " disk1/launchpad/content/systemsList.xml",
                               in(), "ok.sh -a b", in(), "fail.sh ", in(), "na.sh ", in()}));
  // A shell script is no known package type, so the managed install logs this line and the payload
  // runs as a plain process.
  EXPECT_TRUE(Logged("ok.sh  package type unknown!"));
  const std::vector<Post> posts = TakePosts();
  // Exit 1 is shown as an error and 171 as a warning "not applicable". An error adds the kind-5
  // notice that names the log file, and the step ends with a kind-6 post carrying 60.
  EXPECT_EQ(Texts(posts),
            (Lines{"0:Copying update files to temporary directory...\n", "0:(1 of 3) Running Update up1",
                   "1: done\n", "0:(2 of 3) Running Update up2", "0: Error code=1\n",
                   "0:(3 of 3) Running Update up3", "0: warning (not applicable)\n",
                   "5:\nThere were problems running some updates.  See " + config->getLogFilename() +
                       " for details.\n:0",
                   "0:Finished applying selected updates\n", "1:", "6::60"}));
  // The status table has one item per update. Each item holds Name, New Version, Reboot and Status
  // pairs, in that order.
  const Post* table = Find(posts, UIMessage::kShowData);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->items.size(), 3u);
  EXPECT_EQ(table->items[0][0], (MenuLine{{"Name", "Update up1"}, {"New Version", "\t2.0 (B20)"},
                                          {"Reboot", "\tNot Required"}, {"Status", "\tSuccessfully Installed"}}));
  // The index [3] is the Status pair. A failed update's status is wrapped in asterisks.
  EXPECT_EQ(table->items[1][0][3].second, "\t***Install did not succeed***");
  EXPECT_EQ(table->items[2][0][1].second, "\t2.0");
  // Code 171 appends its reason on a further, more deeply indented line.
  EXPECT_EQ(table->items[2][0][3].second,
            "\t***Install did not succeed***:\n\t\t\tUpdate not applicable to this system configuration");

  // The file carries TOTAL and CURRENT counts and, per package, id, name, version, reboot, status
  // and return code. The 171 status keeps its reason after a newline.
  EXPECT_EQ(ReadFile(logDir + "up_result.xml"),
            "<UPDATE>\n\t<CONTENT>\n\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>\n\t\t<ARCH>64 bit</ARCH>"
            "\n\t\t<TOTAL>3</TOTAL>\n\t\t<CURRENT>3</CURRENT>"
            "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>up1</UPDATEID>\n\t\t\t<NAME>Update up1</NAME>"
            "\n\t\t\t<NEWVERSION>2.0</NEWVERSION>\n\t\t\t<REBOOT>Not Required</REBOOT>"
            "\n\t\t\t<STATUS>Successfully Installed</STATUS>\n\t\t\t<RCODE>0</RCODE>\n\t\t</PACKAGE>"
            "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>up2</UPDATEID>\n\t\t\t<NAME>Update up2</NAME>"
            "\n\t\t\t<NEWVERSION>2.0</NEWVERSION>\n\t\t\t<REBOOT>Not Required</REBOOT>"
            "\n\t\t\t<STATUS>Install did not succeed</STATUS>\n\t\t\t<RCODE>1</RCODE>\n\t\t</PACKAGE>"
            "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>up3</UPDATEID>\n\t\t\t<NAME>Update up3</NAME>"
            "\n\t\t\t<NEWVERSION>2.0</NEWVERSION>\n\t\t\t<REBOOT>Not Required</REBOOT>"
            "\n\t\t\t<STATUS>Install did not succeed\nUpdate not applicable to this system configuration</STATUS>"
            "\n\t\t\t<RCODE>171</RCODE>\n\t\t</PACKAGE>"
            "\n\t</CONTENT>\n</UPDATE>");
  // xmllint --noout exits 0 only when the file is well-formed.
  NORXZPK20::TProcessRequest lint;
  lint.program = "xmllint";
  lint.args = {"--noout", logDir + "up_result.xml"};
  EXPECT_EQ(TOSSpecific::RunProcess(lint).exitCode, 0);

  // Copies stay in the working directory, executable.
  struct stat st{};
  ASSERT_EQ(stat((work + "/fail.sh").c_str(), &st), 0);
  // The copy keeps mode 0755, so it stays runnable.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(Logged("\tfailed with the return code: 1\n"));
  EXPECT_TRUE(Logged("Update up1\tVersion2.0\tcompleted successfully\n"));
}

// Every open for writing of up_result.xml fails with ENOSPC. Both updates still run, the failure
// is posted exactly once, and the step ends with 72.
TEST_F(UpdateStep, AResultFileThatCannotBeWrittenIsSaidOnceAndEndsWith72) {
  Configure({"--xml"});
  WritePayload("a.sh", Recorder(0));
  WritePayload("b.sh", Recorder(0));
  Select("a", "a.sh", "a.sh");
  Select("b", "b.sh", "b.sh");
  // Wraps the real OS environment and fails only the named operation on the named file. Everything
  // else passes through.
  NORXZPK20::TFaultInjectionEnv faults(OSEnv());
  faults.Fail(NORXZPK20::TFaultInjectionEnv::Op::kOpenWrite, "up_result.xml", ENOSPC);
  {
    NORXZPK20::TScopedOSEnv scoped(&faults);
    RunStep();
  }
  const Lines texts = Texts(TakePosts());
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("Cannot write the result file") != std::string::npos; }),
            1);
  EXPECT_EQ(texts.back(), "6::72");  // both updates installed, yet no result file: never 0
  // The probe and the two updates each record two lines: 3 × 2 = 6.
  EXPECT_EQ(Recorded().size(), 6u);   // the probe and both updates ran (two lines each)
  EXPECT_FALSE(fs::exists(logDir + "up_result.xml"));
}

// first.sh starts a background sleeper, writes its pid and sends SIGTERM to its parent, which is
// this test process running the step. It then waits. Its trap writes "term" and exits with 143.
TEST_F(UpdateStep, ASigtermEndsTheChildGroupAndTheStepAndRemovesTheWorkingFiles) {
  Configure({"--xml"});
  // The first update asks its parent (this process) to end; it and the
  // program it started in the background must hear it too.
  const std::string pids = root.path() + "/sleeper.pid", heard = root.path() + "/heard.txt";
  WritePayload("first.sh", "#!/bin/sh\ntrap 'echo term >> " + heard + "; exit 143' TERM\nsleep 300 &\necho $! > " +
                               pids + "\nkill -TERM $PPID\nwait\n");
  WritePayload("second.sh", Recorder(0));
  Select("first", "first.sh", "first.sh");
  Select("second", "second.sh", "second.sh");
  // The step must not wait out the sleeper's 300 seconds. Ending well under 20 s shows that the
  // child's group was ended.
  const auto start = std::chrono::steady_clock::now();
  RunStep();
  // Clears the termination request left by the signal, so later tests in this process do not start
  // out interrupted.
  NORXZPK20::ClearTerminationRequestForTesting();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  EXPECT_EQ(ReadFile(heard), "term\n");
  const std::string sleeper = NORXZPK20::Trim(ReadFile(pids), "\n");
  ASSERT_FALSE(sleeper.empty());
  // Gone (or only a zombie) once the kill has been delivered.
  auto ended = [&] {
    const std::string stat = ReadFile("/proc/" + sleeper + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
  };
  // Polls for up to 40 × 50 ms = 2 s so that delivery of the kill has time to complete.
  for (int i = 0; i < 40 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(ended()) << ReadFile("/proc/" + sleeper + "/stat");

  const Lines texts = Texts(TakePosts());
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) {
                           // The message gives the signal number and how many of the selected
                           // updates had started.
                           return t.find("The update step was interrupted by signal 15 after 1 of 2 updates") !=
                                  std::string::npos;
                         }),
            texts.end());
  EXPECT_EQ(texts.back(), "6::60");
  EXPECT_TRUE(Logged("interrupted by signal 15"));
  // first.sh is no recorder, so only the probe's two lines appear.
  EXPECT_EQ(Recorded().size(), 2u);  // the probe only: the second update never started
  // After an interruption, the working copies of all payloads are removed.
  EXPECT_FALSE(fs::exists(work + "/first.sh"));
  EXPECT_FALSE(fs::exists(work + "/second.sh"));
  const std::string xml = ReadFile(logDir + "up_result.xml");
  // The interrupted update is recorded as Interrupted with its exit code 143. The second keeps
  // UpdateStatus's default "Not Started".
  EXPECT_NE(xml.find("<STATUS>Interrupted</STATUS>\n\t\t\t<RCODE>143</RCODE>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<STATUS>Not Started</STATUS>"), std::string::npos) << xml;
}

// Codes 171 and 172 are only warnings. The step ends with the kind-4 notice and code 0,
// hadProblems stays false, and without -x no result file is written.
TEST_F(UpdateStep, WarningsAloneFinishWithoutErrors) {
  WritePayload("a.sh", Recorder(171));
  WritePayload("b.sh", Recorder(172));
  Select("a", "a.sh", "a.sh");
  Select("b", "b.sh", "b.sh");
  auto controller = RunStep();
  const Lines texts = Texts(TakePosts());
  EXPECT_EQ(texts.back(),
            "4:One or more updates did not succeed. Please verify all required hardware is present and that all "
            "pre-requisites are met.:0");
  // Code 172 is reported as "pre-reqs not met".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0: warning (pre-reqs not met)\n"), texts.end());
  EXPECT_FALSE(controller->hadProblems());
  EXPECT_FALSE(fs::exists(logDir + "up_result.xml"));  // no -x
}

// With -r, the step posts only "4::0" and starts nothing, not even the probe. With an empty
// selection, Start returns 1 after the probe and removes a stale result file.
TEST_F(UpdateStep, ReportOrNothingSelectedRunsNoUpdate) {
  WritePayload("a.sh", Recorder(0));
  Select("a", "a.sh", "a.sh");
  Configure({"-r"});
  RunStep();
  EXPECT_EQ(Texts(TakePosts()), Lines{"4::0"});
  EXPECT_TRUE(Recorded().empty());  // not even the probe

  // Empties the selection in the shared system info, so the second run has nothing to install.
  config->getSystemInfo()->selected.clear();
  Configure({"-x"});
  // A result file left by an earlier run. The empty step deletes it even though -x is given.
  WriteFile(logDir + "up_result.xml", "<UPDATE>from an earlier run</UPDATE>");
  // Builds the controller directly rather than through RunStep, so that Start's return value can
  // be checked.
  UpdateController controller;
  controller.setConfigurationModel(config.get());
  controller.setUIThread(ui.get());
  EXPECT_EQ(controller.Start(), 1);
  EXPECT_EQ(Texts(TakePosts()), (Lines{"0:No updates were selected for install.", "4::0"}));
  // The probe still runs when nothing is selected, which gives two recorded lines.
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].rfind("Morvex.exe ", 0), 0u);
  EXPECT_FALSE(fs::exists(logDir + "up_result.xml"));
}

// An absent file, a parent-directory escape, an absolute path and a blank Payload property are
// each treated as having no payload. Each ends with -1 and the fixed no-payload text, and nothing
// outside the pack runs.
TEST_F(UpdateStep, MissingOrUnsafePayloadsAreNoPayload) {
  WriteFile(root.path() + "/evil.sh", Recorder(0), 0755);
  Select("missing", "missing.sh", "missing.sh");
  Select("escape", "../evil.sh", "../evil.sh");
  Select("absolute", root.path() + "/evil.sh", root.path() + "/evil.sh");
  // A Payload property of blanks replaces the name given to Select.
  Select("empty", "", "evil.sh")->setProperty("Payload", "  ");
  auto controller = RunStep();
  const Lines texts = Texts(TakePosts());
  for (const char* name : {"missing", "escape", "absolute", "empty"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("0:\nNo payload present for update Update ") + name),
              texts.end())
        << name;
  }
  // Only the absent file reports a copy failure with "(No File)". The unsafe names are refused
  // before any copy is tried.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0:\nFailed to copy (No File): missing.sh"), texts.end());
  EXPECT_EQ(texts.back(), "6::60");
  ASSERT_EQ(controller->getResults().size(), 4u);
  for (const PayloadResult& r : controller->getResults()) {
    EXPECT_EQ(r.returnCode, -1);
    EXPECT_EQ(r.output, "Update does not have a payload defined or the payload file was not found.");
  }
  EXPECT_EQ(Recorded().size(), 2u);  // the probe only
  // The escaping payload never reaches the working directory.
  EXPECT_FALSE(fs::exists(work + "/evil.sh"));
}

// A symbolic link to a private file and a FIFO in the pack are refused with "(Command Error)" and
// leave nothing in the working directory. The plain payload beside them still copies.
TEST_F(UpdateStep, OnlyRegularPayloadFilesAreCopiedNeverThroughALink) {
  WriteFile(root.path() + "/shadow", "root:secret-hash:19000::::::\n", 0600);
  fs::create_symlink(root.path() + "/shadow", pack + "/linked.bin");
  ASSERT_EQ(mkfifo((pack + "/fifo.bin").c_str(), 0644), 0);  // read, it would block the copy
  Select("linked", "linked.bin", "linked.bin");
  Select("fifo", "fifo.bin", "fifo.bin");
  WritePayload("plain.sh", Recorder(0));
  Select("plain", "plain.sh", "plain.sh");
  RunStep();
  const Lines texts = Texts(TakePosts());
  for (const char* payload : {"linked.bin", "fifo.bin"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("0:\nFailed to copy: (Command Error)") + payload),
              texts.end())
        << payload;
    // symlink_status also detects a copied link whose target is missing, which exists() would
    // report as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/" + payload))) << payload;
  }
  EXPECT_EQ(ReadFile(work + "/plain.sh"), Recorder(0));
  EXPECT_EQ(texts.back(), "6::60");
}

// Each case gives options and the commands expected for up1..up3. up1 and up2 define a forced
// command; up3 has none. --force=all forces every update that has one. -f with a list or
// --force=name forces only the named updates.
TEST_F(UpdateStep, ForceChoosesTheAlternativeCommandOfTheNamedUpdates) {
  WritePayload("p.sh", Recorder(0));
  struct Case {
    std::vector<std::string> options;
    Lines commands;
  } cases[] = {
      {{}, {"p.sh normal-1", "p.sh normal-2", "p.sh normal-3"}},
      {{"--force=all"}, {"p.sh forced-1", "p.sh forced-2", "p.sh normal-3"}},
      {{"-f", "up2,up3"}, {"p.sh normal-1", "p.sh forced-2", "p.sh normal-3"}},
      {{"--force=up1"}, {"p.sh forced-1", "p.sh normal-2", "p.sh normal-3"}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty selection and a fresh record, so only its own runs are
    // compared.
    config->getSystemInfo()->selected.clear();
    Configure(c.options);
    Select("up1", "p.sh", "p.sh normal-1", "p.sh forced-1");
    Select("up2", "p.sh", "p.sh normal-2", "p.sh forced-2");
    Select("up3", "p.sh", "p.sh normal-3");
    fs::remove(root.path() + "/record.log");
    RunStep();
    TakePosts();
    Lines commands;
    // Keeps only payload lines, dropping the probe and the "  in" lines.
    for (const std::string& line : Recorded()) {
      if (line.rfind("p.sh", 0) == 0) commands.push_back(line);
    }
    EXPECT_EQ(commands, c.commands) << (c.options.empty() ? "" : c.options[0]);
  }
  EXPECT_TRUE(Logged("Force command requested for: up3 but there is no force command defined so we will use the "
                     "default instead"));
}

// A command line with ";" runs through runmulti.sh, with its sub-commands run in tmppkg. With
// --linux-override=all, the first sub-command is expected as "fw.sh --override
// --force-if-overridden". The single-command update runs unchanged in the working directory.
TEST_F(UpdateStep, MultiCommandLineRunsAsAScriptInTmppkg) {
  WritePayload("fw.sh", Recorder(0));
  Configure({"--linux-override=all"});
  Select("fw", "fw.sh", "./fw.sh --force-if-overridden --force-if-overridden; ./fw.sh --verify");
  Select("single", "fw.sh", "fw.sh force-if-overridden");
  RunStep();
  // Recorded()[0] accepts the probe's line as it is.
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "fw.sh --override --force-if-overridden", in("/tmppkg"),
                               "fw.sh --verify", in("/tmppkg"), "fw.sh force-if-overridden", in()}));
  // tmppkg is removed after the run, while runmulti.sh remains.
  EXPECT_FALSE(fs::exists(work + "/tmppkg"));
  EXPECT_TRUE(fs::exists(work + "/runmulti.sh"));
  EXPECT_EQ(Texts(TakePosts()).back(), "4::0");

  // Nothing left to run besides the payload name: no script, a failed update.
  config->getSystemInfo()->selected.clear();
  fs::remove(work + "/runmulti.sh");
  Configure({});
  // Both sub-commands are only the payload name, so there is nothing to run. No script is written,
  // the update fails with -1, and the step ends with 60.
  Select("bare", "fw.sh", "fw.sh; fw.sh ");
  auto controller = RunStep();
  EXPECT_FALSE(fs::exists(work + "/runmulti.sh"));
  EXPECT_EQ(controller->getResults().at(0).returnCode, -1);
  EXPECT_EQ(Texts(TakePosts()).back(), "6::60");
  EXPECT_TRUE(Logged("runmulti.sh is not written."));
}

TEST_F(UpdateStep, OneByOneCopiesExistOnlyWhileTheirUpdateRuns) {
  // Appended to each recorder: for each payload present in its working directory, it records "
  // has <name>".
  const std::string probe = "for f in p1.sh p2.sh; do [ -e \"$f\" ] && echo \"  has $f\" >> \"$QLPKI_RECORD\"; done\n";
  WritePayload("p1.sh", Recorder(0, probe));
  WritePayload("p2.sh", Recorder(0, probe));
  Select("p1", "p1.sh", "p1.sh");
  Select("p2", "p2.sh", "p2.sh");
  RunStep();
  // By default all payloads are copied before the first run, so each run sees both copies.
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "p1.sh ", in(), "  has p1.sh", "  has p2.sh", "p2.sh ", in(),
                               "  has p1.sh", "  has p2.sh"}));
  EXPECT_TRUE(fs::exists(work + "/p1.sh"));

  fs::remove(work + "/p1.sh");
  fs::remove(work + "/p2.sh");
  fs::remove(root.path() + "/record.log");
  // Even an empty value counts as set: each payload is copied just before its own run and removed
  // after it.
  SetEnv("QLPKI_REDUCE_COPY", "");
  RunStep();
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "p1.sh ", in(), "  has p1.sh", "p2.sh ", in(), "  has p2.sh"}));
  EXPECT_FALSE(fs::exists(work + "/p1.sh"));
  EXPECT_FALSE(fs::exists(work + "/p2.sh"));
  EXPECT_TRUE(Logged("Environment variable QLPKI_REDUCE_COPY is set.Copying and running the updates one by one"));
}

// When the pack is the working directory itself, the payload is neither copied onto itself nor, in
// one-by-one mode, deleted after its run. The step ends without problems.
TEST_F(UpdateStep, APackInTheWorkingDirectoryIsNeitherCopiedNorDeleted) {
  fs::copy_file(pack + "/qlpk_test.xml", work + "/qlpk_test.xml");
  // From here on, the pack's path is the working directory.
  pack = work;
  Configure({});
  WriteFile(work + "/self.sh", Recorder(0), 0755);  // a pack beside the program ships runnable payloads
  Select("self", "self.sh", "self.sh");
  SetEnv("QLPKI_REDUCE_COPY", "1");
  auto controller = RunStep();
  EXPECT_EQ(Texts(TakePosts()).back(), "4::0");
  EXPECT_FALSE(controller->hadProblems());
  EXPECT_TRUE(fs::exists(work + "/self.sh"));
}

// A package whose stub is itself a recorder: it records when it runs plainly.
std::string NkwPackage(int commandCode, bool withWrapper) {
  // Cabinet entries use backslash paths under \w. Without the wrapper, the package holds only a
  // notes file and so names no command.
  std::vector<cabinet_testing::CabinetFile> files{{"\\w\\x\\notes.txt", "n"}};
  if (withWrapper) {
    // fenlock.cfg names the command that installs the package. The test expects that command to
    // run with the payload's own arguments appended.
    files.push_back({"\\w\\fenlock.cfg", "matchCmdLine=\"kelpra.exe --from-cfg\"\n"});
    files.push_back({"\\w\\bin\\kelpra.exe", UpdateFixture::Recorder(commandCode), 0x40});
  }
  // The payload is a recorder stub, a line of 64 '#' and then the cabinet. The stub records only
  // when the package is run as a plain process.
  return UpdateFixture::Recorder(0) + std::string(64, '#') + "\n" + cabinet_testing::BuildCabinet(files);
}

// fw.exe installs the managed way: its configured command runs in fw.exe.dir. bare.exe, with no
// configuration, falls back to a plain run. QLPKI_LEGACY_UPDATE makes both run plainly.
TEST_F(UpdateStep, NkwPackagesRunTheirConfiguredCommandOrFallBackToAPlainRun) {
  WritePayload("fw.exe", NkwPackage(4, true));
  WritePayload("bare.exe", NkwPackage(0, false));
  Select("fw", "fw.exe", "fw.exe -s");
  Select("bare", "bare.exe", "bare.exe -s");
  auto controller = RunStep();
  // The installer's own exit code 4 is its result, not "extraction failed":
  // the package does not also run plainly.
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "kelpra.exe --from-cfg -s", in("/fw.exe.dir"), "bare.exe -s", in()}));
  ASSERT_EQ(controller->getResults().size(), 2u);
  // Exit code 4 comes from kelpra.exe and is taken as the result. It is not read as "extraction
  // failed", so no plain run follows.
  EXPECT_EQ(controller->getResults()[0].returnCode, 4);
  EXPECT_EQ(controller->getResults()[1].returnCode, 0);
  // Both the extraction directory and the .cab file are removed after the install.
  EXPECT_FALSE(fs::exists(work + "/fw.exe.dir"));
  EXPECT_FALSE(fs::exists(work + "/fw.exe.cab"));
  EXPECT_FALSE(fs::exists(work + "/bare.exe.dir"));
  EXPECT_TRUE(Logged("Update applied using QLPKI managed approach for update fw.exe "));
  EXPECT_TRUE(Logged("Use legacy update approach for update bare.exe "));
  EXPECT_TRUE(Logged("fw.exe  recognized as NKW"));
  EXPECT_TRUE(Logged("bare.exe  recognized as NKW"));

  fs::remove(root.path() + "/record.log");
  SetEnv("QLPKI_LEGACY_UPDATE", "1");
  RunStep();
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "fw.exe -s", in(), "bare.exe -s", in()}));
}

// Encodes `value` as four bytes, least significant first. For example, 0x0102 gives 0x02, 0x01,
// 0x00, 0x00.
std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return bytes;
}

TEST_F(UpdateStep, BrellicPackagesGoThroughTheirInstallerWhenItIsThere) {
  const std::string body1 = Recorder(0) + "#";
  const std::string body2 = Recorder(0) + "##";
  WritePayload("gen1.bin", body1 + Le32(static_cast<std::uint32_t>(body1.size())) + Le32(0) + Le32(0) + Le32(0));
  WritePayload("gen2.bin",
               body2 + Le32(static_cast<std::uint32_t>(body2.size())) + Le32(0) + Le32(0) + Le32(0) + Le32(0));
  // Both installers are recorders, so their line shows the payload name and arguments they were
  // given.
  WriteFile(work + "/BrellicInstaller1X_X64.exe", Recorder(0), 0755);
  WriteFile(work + "/BrellicInstaller2X_X64.exe", Recorder(0), 0755);
  Select("g1", "gen1.bin", "gen1.bin -q");
  Select("g2", "gen2.bin", "gen2.bin -q");
  RunStep();
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "BrellicInstaller1X_X64.exe gen1.bin -q", in(),
                               "BrellicInstaller2X_X64.exe gen2.bin -q", in()}));
  EXPECT_TRUE(Logged("gen1.bin  recognized as BRELLIC"));

  fs::remove(work + "/BrellicInstaller2X_X64.exe");
  fs::remove(root.path() + "/record.log");
  RunStep();
  EXPECT_EQ(Recorded(), (Lines{Recorded()[0], in(), "BrellicInstaller1X_X64.exe gen1.bin -q", in(),
                               "gen2.bin -q", in()}));
}

// Results that a real program on Linux cannot give (exit code 308), a
// failure that is no library exception, and what every child is given.
TEST_F(UpdateStep, ScriptedRunsShowWowErrorsFailuresAndTheChildEnvironment) {
  Configure({"-x"});
  // The payloads exist so that the copy succeeds. Their runs are answered by the scripted
  // environment.
  for (const char* name : {"wow.exe", "throws.exe", "ok.sh"}) WritePayload(name, Recorder(0));
  Select("wow", "wow.exe", "wow.exe");
  Select("throws", "throws.exe", "throws.exe");
  Select("ok", "ok.sh", "ok.sh");
  // Answers each run by program name without starting anything, and keeps every request for the
  // checks below.
  NORXZPK20::TScriptedProcessEnv runs;
  // Exit 308 cannot come from a real Linux program. The controller reports it as 140, with the WOW
  // message.
  runs.Script("wow.exe", NORXZPK20::TScriptedProcessEnv::Exited(308));
  // A runner that throws gives the update -1, and the step goes on to the next update.
  runs.Script("throws.exe", [](const NORXZPK20::TProcessRequest&) -> NORXZPK20::TProcessResult {
    throw std::runtime_error("broken");
  });
  runs.Script("ok.sh", NORXZPK20::TScriptedProcessEnv::Exited(0));
  UpdateController* controller = nullptr;
  {
    NORXZPK20::TScopedOSEnv scoped(&runs);
    controller = RunStep();
  }
  const Lines texts = Texts(TakePosts());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "0: Update failed, unable to install 32bit update on Windows 64bit that does not have WOW "
                      "enabled\n"),
            texts.end());
  ASSERT_EQ(controller->getResults().size(), 3u);
  EXPECT_EQ(controller->getResults()[0].returnCode, 140);
  EXPECT_EQ(controller->getResults()[1].returnCode, -1);
  EXPECT_EQ(controller->getResults()[2].returnCode, 0);
  EXPECT_EQ(texts.back(), "6::60");
  const std::string xml = ReadFile(logDir + "up_result.xml");
  EXPECT_NE(xml.find("<STATUS>Install did not succeed</STATUS>\n\t\t\t<RCODE>140</RCODE>"), std::string::npos);
  EXPECT_NE(xml.find("<STATUS>Install did not succeed</STATUS>\n\t\t\t<RCODE>-1</RCODE>"), std::string::npos);

  // Every child, the probe included, gets the update variables; the
  // process's own environment stays as it was.
  const std::vector<NORXZPK20::TProcessRequest> requests = runs.Runs();
  // The probe and three payloads give four requests.
  ASSERT_EQ(requests.size(), 4u);
  const std::string dir = TOSSpecific::GetCurrentDir();
  for (const NORXZPK20::TProcessRequest& request : requests) {
    // Each child gets exactly these three variables, with paths under the current directory.
    EXPECT_EQ(request.environment,
              (std::vector<std::pair<std::string, std::string>>{{"FILE_MINIUNZIP_X64", dir + "/miniunz"},
                                                                {"FILE_FENLOCK_1X_X64", dir + "/FenlockX64Cmd.exe"},
                                                                {"FILE_FENLOCK_2X_X64", dir + "/FenlockX64Cmd.exe"}}))
        << request.program;
    // No time limit is set for any child.
    EXPECT_LE(request.timeLimitSeconds, 0) << request.program;
    EXPECT_EQ(request.inputFile, "") << request.program;  // standard input from /dev/null
  }
  // The variables reach only the children, never this process's own environment.
  EXPECT_FALSE(TOSSpecific::GetEnv("FILE_MINIUNZIP_X64").has_value());
}

// The ampersand in the id and the quotes, angle brackets and ampersand in the name come out as
// entities, and xmllint accepts the file.
TEST_F(UpdateStep, ResultFileEscapesMarkup) {
  Configure({"--xml"});
  WritePayload("a.sh", Recorder(0));
  Select("a&b", "a.sh", "a.sh")->setProperty("Name", "Fw <\"x\"> & more");
  RunStep();
  const std::string xml = ReadFile(logDir + "up_result.xml");
  EXPECT_NE(xml.find("<UPDATEID>a&amp;b</UPDATEID>"), std::string::npos);
  EXPECT_NE(xml.find("<NAME>Fw &lt;&quot;x&quot;&gt; &amp; more</NAME>"), std::string::npos);
  NORXZPK20::TProcessRequest lint;
  lint.program = "xmllint";
  lint.args = {"--noout", logDir + "up_result.xml"};
  EXPECT_EQ(TOSSpecific::RunProcess(lint).exitCode, 0);
}

}  // namespace
