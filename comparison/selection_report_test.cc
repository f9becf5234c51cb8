/*
 * Checks the report text for three rows, one selected and two not, whose records hold reasons 1
 * and 4 and no reason.
 */
#include "comparison/selection_report.h"

#include <gtest/gtest.h>

#include "comparison/testing/test_records.h"

namespace {

MenuItem Row(const std::string& name, const std::string& id) {
  return {{{"Name", name}, {"Severity", "Low"}, {"Reboot", "No"}, {"Update ID", id}}};
}

TEST(SelectionReport, OneLinePerRowWithSelectionAndReason) {
  TestRecords records;
  // The third record has no selectionReason, so its line ends with the "not set" text.
  std::vector<Association*> list = {records.Make({{"selectionReason", "1"}}),
                                    records.Make({{"selectionReason", "4"}}), records.Make({})};
  ListMenu menu(Menu::kList, "t", "");
  menu.addItem(Row("Firmware A", "fw-a"));
  menu.addItem(Row("Driver B", "drv-b"));
  menu.addItem(Row("Tool C", "tool-c"));
  // Only row 0 is selected; being first, it also carries the leading line feed.
  menu.setSelected(0, true);
  EXPECT_EQ(SelectionReportLines(menu, list),
            (std::vector<std::string>{"\nfw-a, Firmware A, Update selected, Installed version is back-level",
                                      "drv-b, Driver B, Not selected, Installed version is more recent",
                                      "tool-c, Tool C, Not selected, ERROR: Reason not set"}));
}

}  // namespace
