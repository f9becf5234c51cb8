/*
 * Checks the exact texts FormatComparisonResult builds. One list with a plain row, a driver-file
 * row and a multi-node row is compared whole against both the XML and the log block. Then come an
 * empty list and a list whose only row is too short to be written.
 */
#include "comparison/comparison_result_file.h"

#include <gtest/gtest.h>

namespace {

// These three values appear verbatim in the MT, OS and ARCH elements and in the log's machine
// line.
const ComparisonMachine kMachine{"7979", "RHEL 5", "64 bit"};

// Four pairs that fill NAME, SEVERITY, REBOOT and UPDATEID. The writer reads only the values, so
// the keys are free text.
MenuLine Headline(const std::string& name, const std::string& id) {
  return {{"Name", name}, {"Severity", "High"}, {"Reboot", "Yes"}, {"Update ID", id}};
}

TEST(ComparisonResultFile, ThreeLayoutsWithTheirElements) {
  ListMenu list(Menu::kList, "t", "");
  // The XML must escape <, >, & and " in this name as &lt;, &gt;, &amp; and &quot;. The log block
  // keeps it unchanged.
  MenuLine plain = Headline("BIOS <flash> & \"more\"", "bios-1");
  plain.emplace_back("New Version", "2.10 (KLM210)");
  plain.emplace_back("Installed Version", "2.00 (KLM200)");
  // Six pairs in the first line, so the row is written with NEWVERSION and INSTALLED.
  list.addItem({plain});
  // A four-pair headline followed by two lines of three pairs each gives two CHILDUPDATE elements,
  // in line order.
  list.addItem({Headline("Drivers", "drv-1"),
                {{"Update", "netdrv"}, {"New Version", "2.1"}, {"Installed Version", "2.0"}},
                {{"Update", "stordrv"}, {"New Version", "3.0"}, {"Installed Version", "3.0"}}});
  // The first line has five pairs, so this New Version value is never written. The node line has
  // only two pairs and is skipped, which leaves only the four headline elements.
  MenuLine multi = Headline("Node fw", "node-1");
  multi.emplace_back("New Version", "1.1");
  list.addItem({multi, {{"Node", "n1"}, {"Node Version", "1.0"}}});
  // Only the first row is selected, so SELECTED 1 and "Select:    Yes" appear only in its entry.
  list.setSelected(0, true);

  ComparisonResult result = FormatComparisonResult(kMachine, list);
  EXPECT_FALSE(result.empty);
  EXPECT_EQ(result.xml,
            "<COMPARISON>\n\t<CONTENT>\n\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>\n\t\t<ARCH>64 bit</ARCH>"
            "\n\t\t<TOTAL>3</TOTAL>"
            "\n\t\t<PACKAGE>"
            "\n\t\t\t<NAME>BIOS &lt;flash&gt; &amp; &quot;more&quot;</NAME>"
            "\n\t\t\t<SEVERITY>High</SEVERITY>\n\t\t\t<REBOOT>Yes</REBOOT>"
            "\n\t\t\t<UPDATEID>bios-1</UPDATEID>"
            "\n\t\t\t<NEWVERSION>2.10 (KLM210)</NEWVERSION>\n\t\t\t<INSTALLED>2.00 (KLM200)</INSTALLED>"
            "\n\t\t\t<SELECTED>1</SELECTED>\n\t\t</PACKAGE>"
            "\n\t\t<PACKAGE>\n\t\t\t<NAME>Drivers</NAME>\n\t\t\t<SEVERITY>High</SEVERITY>"
            "\n\t\t\t<REBOOT>Yes</REBOOT>\n\t\t\t<UPDATEID>drv-1</UPDATEID>"
            "\n\t\t\t<CHILDUPDATE>\n\t\t\t\t<CNAME>netdrv</CNAME>\n\t\t\t\t<CNEWVERSION>2.1</CNEWVERSION>"
            "\n\t\t\t\t<CINSTALLED>2.0</CINSTALLED>\n\t\t\t</CHILDUPDATE>"
            "\n\t\t\t<CHILDUPDATE>\n\t\t\t\t<CNAME>stordrv</CNAME>\n\t\t\t\t<CNEWVERSION>3.0</CNEWVERSION>"
            "\n\t\t\t\t<CINSTALLED>3.0</CINSTALLED>\n\t\t\t</CHILDUPDATE>"
            "\n\t\t\t<SELECTED>0</SELECTED>\n\t\t</PACKAGE>"
            "\n\t\t<PACKAGE>\n\t\t\t<NAME>Node fw</NAME>\n\t\t\t<SEVERITY>High</SEVERITY>"
            "\n\t\t\t<REBOOT>Yes</REBOOT>\n\t\t\t<UPDATEID>node-1</UPDATEID>"
            "\n\t\t\t<SELECTED>0</SELECTED>\n\t\t</PACKAGE>"
            "\n\t</CONTENT>\n</COMPARISON>");

  EXPECT_EQ(result.logBlock,
            "\n" + std::string(55, '=') + "\n\nInitial Selection\n\n"
            "Machine Type: 7979 OS: RHEL 5 Arch: 64 bit\n\n"
            "Update:   BIOS <flash> & \"more\"\nSeverity: High\nReboot:   Yes\nUpdateID: bios-1\n"
            "Version:  2.10 (KLM210)\nInstall:  2.00 (KLM200)\nSelect:    Yes\n\n"
            "Update:   Drivers\nSeverity: High\nReboot:   Yes\nUpdateID: drv-1\n"
            "Name:     netdrv\nVersion:  2.1\nInstall:  2.0\n"
            "Name:     stordrv\nVersion:  3.0\nInstall:  3.0\nSelect:    No\n\n"
            "Update:   Node fw\nSeverity: High\nReboot:   Yes\nUpdateID: node-1\nSelect:    No\n\n" +
            std::string(55, '=') + "\n");
}

// With no rows, the header, TOTAL 0 and the closing tags still form the whole file, and
// result.empty is true.
TEST(ComparisonResultFile, EmptyListIsWellFormedWithTotalZero) {
  ListMenu list(Menu::kList, "t", "");
  ComparisonResult result = FormatComparisonResult(kMachine, list);
  EXPECT_TRUE(result.empty);
  EXPECT_EQ(result.xml,
            "<COMPARISON>\n\t<CONTENT>\n\t\t<MT>7979</MT>\n\t\t<OS>RHEL 5</OS>\n\t\t<ARCH>64 bit</ARCH>"
            "\n\t\t<TOTAL>0</TOTAL>\n\t</CONTENT>\n</COMPARISON>");
}

// Two pairs fail Written: TOTAL still says 1, but no PACKAGE is written. Because row 0 has a
// non-empty line, this list does not count as empty.
TEST(ComparisonResultFile, RowsWithFewerThanFourPairsCountButAreNotWritten) {
  ListMenu list(Menu::kList, "t", "");
  list.addItem({{{"Name", "short"}, {"Severity", "x"}}});
  ComparisonResult result = FormatComparisonResult(kMachine, list);
  EXPECT_NE(result.xml.find("<TOTAL>1</TOTAL>"), std::string::npos);
  EXPECT_EQ(result.xml.find("<PACKAGE>"), std::string::npos);
}

}  // namespace
