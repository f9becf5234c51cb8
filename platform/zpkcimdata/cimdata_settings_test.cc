#include "platform/zpkcimdata/cimdata_settings.h"

#include <gtest/gtest.h>

namespace NORXZPK20 {
namespace {

TEST(CIMDataSettings, ReadsKeysAndRelocatesPaths) {
  TCIMDataSettings settings = TCIMDataSettings::Parse(
      "# comment\n"
      "OutputDir = out\n"
      "TransferDestination = ftp://user:secret@127.0.0.1/in/\n"
      "TestList=/etc/tests.lst\r\n"
      "TestTimeLimit = 30\n"
      "OEM = yes\n",
      "/opt/prog");
  EXPECT_EQ(settings.outputDir, "/opt/prog/out");
  EXPECT_EQ(settings.transferDestination, "ftp://user:secret@127.0.0.1/in/");
  EXPECT_EQ(settings.testList, "/etc/tests.lst");
  EXPECT_EQ(settings.testTimeLimitSeconds, 30);
  EXPECT_TRUE(settings.oem);
  EXPECT_TRUE(settings.warnings.empty());

  TCIMDataSettings directory = TCIMDataSettings::Parse("TransferDestination = sent\n", "/opt/prog");
  EXPECT_EQ(directory.transferDestination, "/opt/prog/sent");
}

TEST(CIMDataSettings, BadLinesAreWarningsAndKeepTheDefaults) {
  TCIMDataSettings settings = TCIMDataSettings::Parse(
      "TestTimeLimit = soon\nTestTimeLimit = 0\nOEM = maybe\nColour = blue\nno equals sign\n", "/p");
  EXPECT_EQ(settings.warnings.size(), 5u);
  EXPECT_EQ(settings.testTimeLimitSeconds, 600);
  EXPECT_FALSE(settings.oem);
  EXPECT_EQ(settings.testList, "/p/diagtests.lst");
  EXPECT_EQ(TCIMDataSettings::Load("/nonexistent/zpkcimdata.conf", "/p").testList, "/p/diagtests.lst");
}

}  // namespace
}  // namespace NORXZPK20
