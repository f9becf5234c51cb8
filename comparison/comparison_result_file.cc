#include "comparison/comparison_result_file.h"

#include "platform/text/xml_escape.h"

namespace {

const std::string kRule55(55, '=');

std::string Element(const std::string& indent, const std::string& tag, const std::string& value) {
  return "\n" + indent + "<" + tag + ">" + NORXZPK20::EscapeXmlText(value) + "</" + tag + ">";
}

void AppendPackage(const MenuItem& row, bool selected, ComparisonResult& result) {
  const MenuLine& first = row[0];
  std::string& xml = result.xml;
  std::string& log = result.logBlock;
  xml += "\n\t\t<PACKAGE>";
  xml += Element("\t\t\t", "NAME", first[0].second);
  xml += Element("\t\t\t", "SEVERITY", first[1].second);
  xml += Element("\t\t\t", "REBOOT", first[2].second);
  xml += Element("\t\t\t", "UPDATEID", first[3].second);
  log += "Update:   " + first[0].second + "\n";
  log += "Severity: " + first[1].second + "\n";
  log += "Reboot:   " + first[2].second + "\n";
  log += "UpdateID: " + first[3].second + "\n";
  if (first.size() == 6) {
    xml += Element("\t\t\t", "NEWVERSION", first[4].second);
    xml += Element("\t\t\t", "INSTALLED", first[5].second);
    log += "Version:  " + first[4].second + "\n";
    log += "Install:  " + first[5].second + "\n";
  } else if (first.size() < 6) {
    for (size_t line = 1; line < row.size(); ++line) {
      const MenuLine& child = row[line];
      if (child.size() < 3) continue;  // node lines carry no versions here
      xml += "\n\t\t\t<CHILDUPDATE>";
      xml += Element("\t\t\t\t", "CNAME", child[0].second);
      xml += Element("\t\t\t\t", "CNEWVERSION", child[1].second);
      xml += Element("\t\t\t\t", "CINSTALLED", child[2].second);
      xml += "\n\t\t\t</CHILDUPDATE>";
      log += "Name:     " + child[0].second + "\n";
      log += "Version:  " + child[1].second + "\n";
      log += "Install:  " + child[2].second + "\n";
    }
  }
  xml += Element("\t\t\t", "SELECTED", selected ? "1" : "0");
  xml += "\n\t\t</PACKAGE>";
  log += std::string("Select:    ") + (selected ? "Yes" : "No") + "\n\n";
}

}  // namespace

ComparisonResult FormatComparisonResult(const ComparisonMachine& machine, const ListMenu& list) {
  ComparisonResult result;
  result.logBlock = "\n" + kRule55 + "\n\nInitial Selection\n\n";
  const size_t rows = list.getItemCount();
  result.empty = rows == 0 || list.getItem(0).empty() || list.getItem(0)[0].empty();

  // The header is written also for an empty list, so the file stays
  // well-formed and says TOTAL 0.
  result.xml = "<COMPARISON>";
  result.xml += "\n\t<CONTENT>";
  result.xml += Element("\t\t", "MT", machine.machineType);
  result.xml += Element("\t\t", "OS", machine.osName);
  result.xml += Element("\t\t", "ARCH", machine.archName);
  result.xml += Element("\t\t", "TOTAL", std::to_string(rows));
  result.logBlock += "Machine Type: " + machine.machineType + " OS: " + machine.osName +
                     " Arch: " + machine.archName + "\n\n";
  for (size_t i = 0; i < rows; ++i) {
    const MenuItem& row = list.getItem(i);
    if (row.empty() || row[0].size() < 4) continue;
    AppendPackage(row, list.isSelected(i), result);
  }
  result.logBlock += kRule55 + "\n";
  result.xml += "\n\t</CONTENT>";
  result.xml += "\n</COMPARISON>";
  return result;
}
