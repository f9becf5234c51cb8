#pragma once
// The "Selections:" report of -r/--report: one line per row of the selection
// list, "update id, name, selected or not, reason".

#include <string>
#include <vector>

#include "framework/menu.h"

class Association;

// The report line of each row that has a line, in list order; the first
// row's line starts with a line feed. records[k] belongs to row k.
std::vector<std::string> SelectionReportLines(const ListMenu& list,
                                              const std::vector<Association*>& records);
