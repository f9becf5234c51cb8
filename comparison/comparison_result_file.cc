/*
 * Turns the rows of a comparison, read one at a time through ComparisonRows, into two texts: the
 * XML result file and a plain "Initial Selection" log block. Both writers walk the rows in order
 * and skip rows whose first line has fewer than four pairs, though the XML still counts them in
 * TOTAL. A row's layout follows its first line's pair count: exactly six gives version elements,
 * fewer gives one child entry per later line of three or more pairs, and more gives neither. Text
 * builds up in a Pieces buffer, which hands a piece to the sink whenever it reaches 64 KiB after a
 * row and the rest at the end. FormatComparisonResult runs both writers over one list and joins
 * their pieces into whole strings.
 */
#include "comparison/comparison_result_file.h"

#include "platform/text/xml_escape.h"

namespace {

// Fifty-five '=' characters, written as the first and last line of the log block.
const std::string kRule55(55, '=');
// 64 << 10 is 65536 bytes. A piece is handed on only once the text has reached this size, so every
// piece but the last is at least this long and can run past it by up to one row.
constexpr std::size_t kPieceSize = 64u << 10;

// Collects a text and hands it on whenever a piece is full.
class Pieces {
 public:
  // Reserves one piece plus 4096 bytes for the row that crosses the threshold. The sink is held by
  // reference, so it must outlive this object; the writers keep both on their own stack.
  explicit Pieces(const ComparisonTextSink& sink) : sink_(sink) { text_.reserve(kPieceSize + 4096); }
  std::string& text() { return text_; }
  // Between rows: hands on a full piece.
  void rowDone() {
    // Checked only after a whole row has been appended, so each piece handed on ends on a row
    // boundary.
    if (text_.size() >= kPieceSize) flush();
  }
  void flush() {
    // An empty text is never passed to the sink. This means the final flush after an exact-size
    // piece sends nothing.
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  const ComparisonTextSink& sink_;
  std::string text_;
};

// An element on a line of its own: the line break, indent and start tag in
// one text, the end tag in another, so each row's many elements are two
// appends of known length around their escaped values.
struct Element {
  std::string_view open;
  std::string_view close;
};
constexpr Element kMachineType{"\n\t\t<MT>", "</MT>"};
constexpr Element kOsName{"\n\t\t<OS>", "</OS>"};
constexpr Element kArchName{"\n\t\t<ARCH>", "</ARCH>"};
constexpr Element kTotal{"\n\t\t<TOTAL>", "</TOTAL>"};
constexpr Element kName{"\n\t\t\t<NAME>", "</NAME>"};
constexpr Element kSeverity{"\n\t\t\t<SEVERITY>", "</SEVERITY>"};
constexpr Element kReboot{"\n\t\t\t<REBOOT>", "</REBOOT>"};
constexpr Element kUpdateId{"\n\t\t\t<UPDATEID>", "</UPDATEID>"};
constexpr Element kNewVersion{"\n\t\t\t<NEWVERSION>", "</NEWVERSION>"};
constexpr Element kInstalled{"\n\t\t\t<INSTALLED>", "</INSTALLED>"};
constexpr Element kChildName{"\n\t\t\t\t<CNAME>", "</CNAME>"};
constexpr Element kChildNewVersion{"\n\t\t\t\t<CNEWVERSION>", "</CNEWVERSION>"};
constexpr Element kChildInstalled{"\n\t\t\t\t<CINSTALLED>", "</CINSTALLED>"};

// Only the value is escaped; the tags are literal. For example, "High & low" becomes "High &amp;
// low", as the controller test expects.
void AppendElement(std::string& xml, const Element& element, const std::string& value) {
  xml.append(element.open);
  NORXZPK20::AppendEscapedXmlText(xml, value);
  xml.append(element.close);
}

// The value is written unescaped, so the log shows names such as BIOS <flash> & "more" as they
// are.
void AppendLogLine(std::string& log, std::string_view label, const std::string& value) {
  log.append(label).append(value).append(1, '\n');
}

// Rows with fewer than four pairs in their first line count but are not written.
bool Written(const MenuItem& row) { return !row.empty() && row[0].size() >= 4; }

// NAME, SEVERITY, REBOOT and UPDATEID come from the .second of pairs 0 to 3; the keys are never
// read. A first line of 6 pairs adds NEWVERSION and INSTALLED. Fewer than 6 adds a CHILDUPDATE for
// each later line. More than 6 adds neither.
void AppendPackageXml(const MenuItem& row, bool selected, std::string& xml) {
  const MenuLine& first = row[0];
  xml += "\n\t\t<PACKAGE>";
  AppendElement(xml, kName, first[0].second);
  AppendElement(xml, kSeverity, first[1].second);
  AppendElement(xml, kReboot, first[2].second);
  AppendElement(xml, kUpdateId, first[3].second);
  if (first.size() == 6) {
    AppendElement(xml, kNewVersion, first[4].second);
    AppendElement(xml, kInstalled, first[5].second);
  } else if (first.size() < 6) {
    for (size_t line = 1; line < row.size(); ++line) {
      const MenuLine& child = row[line];
      // A node line such as {Node, Node Version} has two pairs and is skipped, so a multi-node row
      // gets no child entries.
      if (child.size() < 3) continue;  // node lines carry no versions here
      xml += "\n\t\t\t<CHILDUPDATE>";
      AppendElement(xml, kChildName, child[0].second);
      AppendElement(xml, kChildNewVersion, child[1].second);
      AppendElement(xml, kChildInstalled, child[2].second);
      xml += "\n\t\t\t</CHILDUPDATE>";
    }
  }
  // Written as "1" or "0", taken from the list's selection for this row.
  xml += "\n\t\t\t<SELECTED>";
  xml += selected ? "1" : "0";
  xml += "</SELECTED>\n\t\t</PACKAGE>";
}

// Mirrors AppendPackageXml branch for branch, so the log and the file list the same rows with the
// same values. The block for each row ends with a Select line and a blank line.
void AppendPackageLog(const MenuItem& row, bool selected, std::string& log) {
  const MenuLine& first = row[0];
  AppendLogLine(log, "Update:   ", first[0].second);
  AppendLogLine(log, "Severity: ", first[1].second);
  AppendLogLine(log, "Reboot:   ", first[2].second);
  AppendLogLine(log, "UpdateID: ", first[3].second);
  if (first.size() == 6) {
    AppendLogLine(log, "Version:  ", first[4].second);
    AppendLogLine(log, "Install:  ", first[5].second);
  } else if (first.size() < 6) {
    for (size_t line = 1; line < row.size(); ++line) {
      const MenuLine& child = row[line];
      if (child.size() < 3) continue;
      AppendLogLine(log, "Name:     ", child[0].second);
      AppendLogLine(log, "Version:  ", child[1].second);
      AppendLogLine(log, "Install:  ", child[2].second);
    }
  }
  log += selected ? "Select:    Yes\n\n" : "Select:    No\n\n";
}

}  // namespace

// Only row 0 is examined. A list with no rows, or whose first row has no line or an empty first
// line, counts as empty. A first row with two pairs, as in the short-row test, does not.
bool IsEmptyComparison(ComparisonRows& rows) {
  return rows.count() == 0 || rows.row(0).empty() || rows.row(0)[0].empty();
}

bool IsEmptyComparison(const ListMenu& list) {
  ListRows rows(list);
  return IsEmptyComparison(rows);
}

// TOTAL is rows.count(), which includes rows that Written skips. xml refers to the Pieces buffer,
// so the plain assignment below starts the text afresh.
void WriteComparisonXml(const ComparisonMachine& machine, ComparisonRows& rows, const ComparisonTextSink& sink) {
  Pieces pieces(sink);
  std::string& xml = pieces.text();
  // Read once. Each row returned by row(i) is only valid until the next call, so it is fully
  // appended before the loop asks for the next one.
  const size_t count = rows.count();
  // The header is written also for an empty list, so the file stays
  // well-formed and says TOTAL 0.
  xml = "<COMPARISON>";
  xml += "\n\t<CONTENT>";
  AppendElement(xml, kMachineType, machine.machineType);
  AppendElement(xml, kOsName, machine.osName);
  AppendElement(xml, kArchName, machine.archName);
  AppendElement(xml, kTotal, std::to_string(count));
  for (size_t i = 0; i < count; ++i) {
    const MenuItem& row = rows.row(i);
    if (!Written(row)) continue;
    AppendPackageXml(row, rows.selected(i), xml);
    pieces.rowDone();
  }
  xml += "\n\t</CONTENT>";
  xml += "\n</COMPARISON>";
  // Hands on whatever remains after the closing tags. No line end follows </COMPARISON>.
  pieces.flush();
}

void WriteComparisonXml(const ComparisonMachine& machine, const ListMenu& list,
                        const ComparisonTextSink& sink) {
  ListRows rows(list);
  WriteComparisonXml(machine, rows, sink);
}

// Rule line, blank line, "Initial Selection", the machine line, one block per written row, then
// the closing rule. Unlike the XML, this block has no total.
void WriteComparisonLogBlock(const ComparisonMachine& machine, ComparisonRows& rows,
                             const ComparisonTextSink& sink) {
  Pieces pieces(sink);
  std::string& log = pieces.text();
  log = "\n" + kRule55 + "\n\nInitial Selection\n\n";
  log += "Machine Type: " + machine.machineType + " OS: " + machine.osName + " Arch: " +
         machine.archName + "\n\n";
  const size_t count = rows.count();
  for (size_t i = 0; i < count; ++i) {
    const MenuItem& row = rows.row(i);
    if (!Written(row)) continue;
    AppendPackageLog(row, rows.selected(i), log);
    pieces.rowDone();
  }
  log += kRule55 + "\n";
  pieces.flush();
}

void WriteComparisonLogBlock(const ComparisonMachine& machine, const ListMenu& list,
                             const ComparisonTextSink& sink) {
  ListRows rows(list);
  WriteComparisonLogBlock(machine, rows, sink);
}

// Walks the list twice, once per writer, and appends each writer's pieces onto its own string.
// empty is worked out separately by IsEmptyComparison.
ComparisonResult FormatComparisonResult(const ComparisonMachine& machine, const ListMenu& list) {
  ComparisonResult result;
  result.empty = IsEmptyComparison(list);
  WriteComparisonXml(machine, list, [&](std::string_view piece) { result.xml += piece; });
  WriteComparisonLogBlock(machine, list, [&](std::string_view piece) { result.logBlock += piece; });
  return result;
}
