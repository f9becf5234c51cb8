/*
 * Feeds numbered progress events with colon-separated texts to the console and XML callbacks of an
 * AcquisitionHarness. The tests check the posted console texts, the error status, the hosted list
 * and the two result files in the harness's log directory. play returns only the texts posted
 * during one batch.
 */
#include "deployment/acquire_callbacks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deployment/testing/acquisition_harness.h"
#include "platform/testing/planted_files.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ZLTAcquistion::ContentNode;

namespace {

// kDone comes from the class; kNone and kAlready restate the implementation's file-local texts, so
// a change there shows up here.
const std::string kDone = AcquireProgressCallback::doneText();
const std::string kNone = " No Updates Available. Done\r\n";
const std::string kAlready = " Already downloaded.\r\n";

struct Report {
  int event;
  std::string text;
  int status = 0;
};

class CallbackTest : public ::testing::Test {
 protected:
  // Draining after each batch makes every expectation start from an empty queue.
  std::vector<std::string> play(AcquireProgressCallback& callback, const std::vector<Report>& reports) {
    for (const Report& r : reports) callback.onProgress(r.event, r.text, r.status);
    std::vector<std::string> texts;
    for (const Posted& p : harness.drain()) texts.push_back(p.text);
    return texts;
  }

  AcquisitionHarness harness{{"-u"}};
};

TEST_F(CallbackTest, ItemsAreAnnouncedWithTheirCountAndClosedByTheNextItem) {
  QLXiteAcquireCallback& console = harness.controller->getConsoleCallback();
  // The catalogue count of 12 gives the "(n of 12)" prefixes. A had a missing file, so B's start
  // closes it with Done; B is closed at the end event as already downloaded.
  EXPECT_THAT(play(console, {{3, "7979:Windows 2003 x64"}, {4, "7979:Windows 2003 x64:12"}, {0, "A:a.xml"},
                             {13, "A:a.xml"}, {0, "B:b.xml"}, {2, "B:b.xml"}, {14, ""}}),
              ElementsAre("\r\nAcquiring list of updates for Machine-Type=7979 OS=\"Windows\"...\n", kDone,
                          "\r(1 of 12) Acquiring A\n...", kDone, "\r(2 of 12) Acquiring B\n...", kAlready));
  // A catalogue count of 0 posts the no-updates text instead of Done.
  EXPECT_THAT(play(console, {{3, "7979:RHEL 5"}, {4, "7979:RHEL 5:0"}}),
              ElementsAre("\r\nAcquiring list of updates for Machine-Type=7979 OS=\"RHEL 5\"...\n", kNone));
}

TEST_F(CallbackTest, ItemsWithoutATotalHaveNoPrefixAndAPresentItemIsAlreadyDownloaded) {
  QLXiteAcquireCallback& console = harness.controller->getConsoleCallback();
  // No catalogue event here, so total is 0 and the prefix is left out.
  EXPECT_THAT(play(console, {{0, "A:x"}, {2, "A:x"}, {14, ""}}), ElementsAre("\rAcquiring A\n...", kAlready));
  console.reset();
  // A second file of the same item that must be downloaded makes it "Done".
  EXPECT_THAT(play(console, {{0, "A:x"}, {2, "A:x"}, {0, "A:y"}, {13, "A:y"}, {1, "A:y"}, {14, ""}}),
              ElementsAre("\rAcquiring A\n...", kDone));
}

TEST_F(CallbackTest, PackagesOfAReportAreAnnouncedLocallyOrRemotely) {
  QLXiteAcquireCallback& console = harness.controller->getConsoleCallback();
  // P1's third event reports a missing file, so P1 is remote; P2 is announced only at the report
  // end.
  EXPECT_THAT(play(console, {{6, "7979:RHEL 5"}, {7, "7979:RHEL 5:2"}, {8, "P1:a"}, {8, "P1:b"}, {9, "P1:c"},
                             {8, "P2:a"}, {15, ""}}),
              ElementsAre("\r\nReporting acquisition status of updates for Machine-Type=7979 OS=\"RHEL 5\"\n", kDone,
                          "P1 - Remotely available\r\n", "P2 - Locally available\r\n"));
  EXPECT_THAT(play(console, {{7, "7979:RHEL 5:0"}}), ElementsAre(kNone));
}

TEST_F(CallbackTest, ErrorsSetTheStatusExceptStatusThreeAndProgressShowsKilobytes) {
  QLXiteAcquireCallback& console = harness.controller->getConsoleCallback();
  // Status 3 is posted but leaves the error status at 0.
  EXPECT_THAT(play(console, {{5, "no packages: here", 3}}), ElementsAre("\r\nThere is an error: no packages: here\r\n"));
  EXPECT_EQ(console.getErrorStatus(), 0);
  play(console, {{5, "Cannot download x", 5}});
  EXPECT_EQ(console.getErrorStatus(), 5);
  // The three-field progress event posts nothing, and the unknown event 99 is ignored.
  EXPECT_THAT(play(console, {{21, "A:a.bin:10:20"}, {21, "A:a.bin:10"}, {16, "Maintenance"}, {99, "x"}}),
              ElementsAre(AcquireProgressCallback::clearText() + "a.bin 10 KB of 20 KB", "\r\nMaintenance"));
}

TEST_F(CallbackTest, ConsoleCallbackCollectsHostedEntriesAndXmlCallbackDoesNot) {
  harness.controller->getConsoleCallback().onProgress(17, "id1;http://elsewhere.example/a", 0);
  // The XML callback overrides the hosted hook with a no-op, so only id1 is collected.
  harness.controller->getXmlCallback().onProgress(17, "id2;http://elsewhere.example/b", 0);
  EXPECT_THAT(harness.controller->getHostedList(), ElementsAre("id1;http://elsewhere.example/a"));
}

TEST_F(CallbackTest, XmlCallbackWritesTheStateOfEveryNodeEscaped) {
  QLXiteAcquireCallback4XML& xml = harness.controller->getXmlCallback();
  xml.onProgress(3, "7979:RHEL 5", 0);
  // The node is delivered before the events so the hooks have a node to update; the component's <,
  // & and > must come out escaped.
  xml.sendMessage(ContentNode("7979", "RHEL 5", {{"Firmware <A&B>", "A", 20, 0, ""}, {"Driver", "B", 3, 0, ""}}), true);
  play(xml, {{4, "7979:RHEL 5:2"}, {0, "A:a.bin"}, {13, "A:a.bin"}, {20, "A:a.bin:12"}, {21, "A:a.bin:6:12"},
             {22, ""}, {20, "A:b.bin:8"}, {21, "A:b.bin:8:8"}, {22, ""}, {1, "A:b.bin"}, {0, "B:c"}, {2, "B:c"},
             {14, ""}});
  // The second node finishes the first. "Windows 2000" is written as Windows, and with no started
  // item CURRENT is 0.
  xml.sendMessage(ContentNode("7980", "Windows 2000", {}), true);
  EXPECT_EQ(ReadFile(harness.logDir() + "ac_result.xml"),
            "<ACQUISITION>"
            "\n\t<CONTENT>\n\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>\n\t\t<TOTAL>2</TOTAL>\n\t\t<CURRENT>2</CURRENT>"
            "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>A</UPDATEID>\n\t\t\t<COMPONENT>Firmware &lt;A&amp;B&gt;</COMPONENT>"
            "\n\t\t\t<SIZE>20</SIZE>\n\t\t\t<ACQUIREDSIZE>20</ACQUIREDSIZE>\n\t\t\t<STATUS>Done</STATUS>\n\t\t</PACKAGE>"
            "\n\t\t<PACKAGE>\n\t\t\t<UPDATEID>B</UPDATEID>\n\t\t\t<COMPONENT>Driver</COMPONENT>"
            "\n\t\t\t<SIZE>3</SIZE>\n\t\t\t<ACQUIREDSIZE>3</ACQUIREDSIZE>\n\t\t\t<STATUS>Already Downloaded</STATUS>"
            "\n\t\t</PACKAGE>\n\t</CONTENT>"
            "\n\t<CONTENT>\n\t\t<MT>7980</MT>\n\t\t<OS>Windows</OS>\n\t\t<TOTAL>0</TOTAL>\n\t\t<CURRENT>0</CURRENT>"
            "\n\t</CONTENT>\n</ACQUISITION>");
}

TEST_F(CallbackTest, XmlCallbackSizeAccountingAddsTheFilesOfOneUpdate) {
  QLXiteAcquireCallback4XML& xml = harness.controller->getXmlCallback();
  xml.sendMessage(ContentNode("7979", "RHEL 5", {{"c", "U", 30, 0, ""}}), true);
  // Trace: a is 10, so b's base is 10 and 5 of b gives 15. The totals are process-wide, so the new
  // update name U is what resets them.
  play(xml, {{0, "U:a"}, {13, "U:a"}, {20, "U:a:10"}, {22, ""}, {20, "U:b:20"}, {21, "U:b:5:20"}});
  xml.writeAcquisitionXml(true);
  EXPECT_THAT(ReadFile(harness.logDir() + "ac_result.xml"), HasSubstr("<ACQUIREDSIZE>15</ACQUIREDSIZE>"));
  // Events for packages beyond the node's list change nothing and do not fail.
  play(xml, {{0, "V:x"}, {0, "W:y"}, {21, "W:y:1:1"}, {14, ""}});
  // V's start closed U as Done because U had a missing file; the later events must leave that
  // status as it is.
  EXPECT_EQ(xml.getNodes().at(0).getPkgs().at(0).status, "Done");
}

TEST_F(CallbackTest, ErrorsGoToCommonResultPropertiesOneLineEach) {
  QLXiteAcquireCallback4XML& xml = harness.controller->getXmlCallback();
  // The first error uses the download platform; the report platform event then replaces it with
  // 8000 and SLES 10.
  play(xml, {{3, "7979:Windows 2003 x64"}, {5, "Cannot download a:\r\nsecond line", 5}, {6, "8000:SLES 10"},
             {5, "other", 1}});
  // CR and LF each became a blank, and each error is one appended line.
  EXPECT_EQ(ReadFile(harness.logDir() + "common_result.properties"),
            "7979windows=Cannot download a:  second line\n8000sles10=other\n");
  // The second error's status replaced the first.
  EXPECT_EQ(xml.getErrorStatus(), 1);
}

TEST_F(CallbackTest, CommonResultPropertiesIsNotWrittenThroughWhatAnotherUserPlanted) {
  SharedDirectory logs(harness.work.path(), "logs");  // the log directory, mode 1777
  const std::string victim = harness.work.Write("victim", "precious\n");
  // A symbolic link with the result file's name points at a file outside the log directory; after
  // an error, that file must be unchanged and the link still in place.
  ASSERT_TRUE(logs.plantLink("common_result.properties", victim));
  QLXiteAcquireCallback4XML& xml = harness.controller->getXmlCallback();
  play(xml, {{3, "7979:Windows 2003 x64"}, {5, "Cannot download a", 5}});
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_TRUE(std::filesystem::is_symlink(logs / "common_result.properties"));
}

}  // namespace
