#pragma once
// co_result.xml, the comparison's result for scripts, and the "Initial
// Selection" block the log gets beside it. Both are built from the rows of
// the selection list: a PACKAGE per row, with NEWVERSION and INSTALLED for a
// plain row, a CHILDUPDATE per driver file for a driver-file row, neither
// for a multi-node row. Line ends are "\n"; the file has no final line end.

#include <functional>
#include <string>
#include <string_view>

#include "framework/menu.h"

struct ComparisonMachine {
  std::string machineType;
  std::string osName;
  std::string archName;
};

struct ComparisonResult {
  std::string xml;       // the whole file, values escaped for XML text
  std::string logBlock;  // the "Initial Selection" block
  bool empty = false;    // the list had no row to write
};

// Receives a text in consecutive pieces (of some tens of KiB), so a list of
// tens of thousands of rows is never held as one text.
using ComparisonTextSink = std::function<void(std::string_view)>;

// The file's text, piece by piece.
void WriteComparisonXml(const ComparisonMachine& machine, const ListMenu& list,
                        const ComparisonTextSink& sink);
// The log block's text, piece by piece.
void WriteComparisonLogBlock(const ComparisonMachine& machine, const ListMenu& list,
                             const ComparisonTextSink& sink);
// True when the list has no row to write (ComparisonResult::empty).
bool IsEmptyComparison(const ListMenu& list);

// Both texts whole.
ComparisonResult FormatComparisonResult(const ComparisonMachine& machine, const ListMenu& list);
