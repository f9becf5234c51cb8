/*
 * Builds one report line per list row from the update id and name in the row's first line, the
 * row's selection state and the reason text of the matching record.
 */
#include "comparison/selection_report.h"

#include "comparison/association.h"
#include "comparison/selection_reasons.h"

std::vector<std::string> SelectionReportLines(const ListMenu& list,
                                              const std::vector<Association*>& records) {
  std::vector<std::string> lines;
  // Stops at the shorter of the list and the records, so a row without a record gets no line.
  for (size_t k = 0; k < list.getItemCount() && k < records.size(); ++k) {
    const MenuItem& row = list.getItem(k);
    if (row.empty()) continue;
    const MenuLine& first = row[0];
    auto value = [&](size_t i) { return i < first.size() ? first[i].second : std::string(); };
    std::string text = k == 0 ? "\n" : "";
    text += value(3) + ", " + value(0) + ", ";
    text += list.isSelected(k) ? "Update selected, " : "Not selected, ";
    text += UpdateSelectionReasons(records[k]->getProperty("selectionReason"));
    lines.push_back(text);
  }
  return lines;
}
