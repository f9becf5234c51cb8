#pragma once
// co_result.xml, the comparison's result for scripts, and the "Initial
// Selection" block the log gets beside it. Both are built from the rows of
// the selection list: a PACKAGE per row, with NEWVERSION and INSTALLED for a
// plain row, a CHILDUPDATE per driver file for a driver-file row, neither
// for a multi-node row. Line ends are "\n"; the file has no final line end.

#include <cstddef>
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

// The rows both texts are made of, in list order, asked for one at a time:
// rows that are made as they are written need not be held all at once.
class ComparisonRows {
 public:
  virtual ~ComparisonRows() = default;
  virtual std::size_t count() const = 0;
  // Row i (i < count()); valid until the next call.
  virtual const MenuItem& row(std::size_t i) = 0;
  virtual bool selected(std::size_t i) const = 0;
};

// The rows of a selection list.
class ListRows : public ComparisonRows {
 public:
  explicit ListRows(const ListMenu& list) : list_(list) {}
  std::size_t count() const override { return list_.getItemCount(); }
  const MenuItem& row(std::size_t i) override { return list_.getItem(i); }
  bool selected(std::size_t i) const override { return list_.isSelected(i); }

 private:
  const ListMenu& list_;
};

// The file's text, piece by piece.
void WriteComparisonXml(const ComparisonMachine& machine, ComparisonRows& rows, const ComparisonTextSink& sink);
void WriteComparisonXml(const ComparisonMachine& machine, const ListMenu& list,
                        const ComparisonTextSink& sink);
// The log block's text, piece by piece.
void WriteComparisonLogBlock(const ComparisonMachine& machine, ComparisonRows& rows,
                             const ComparisonTextSink& sink);
void WriteComparisonLogBlock(const ComparisonMachine& machine, const ListMenu& list,
                             const ComparisonTextSink& sink);
// True when there is no row to write (ComparisonResult::empty).
bool IsEmptyComparison(ComparisonRows& rows);
bool IsEmptyComparison(const ListMenu& list);

// Both texts whole.
ComparisonResult FormatComparisonResult(const ComparisonMachine& machine, const ListMenu& list);
