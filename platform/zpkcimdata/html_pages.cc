/*
 * Renders collected instances as HTML: an index page that links to one page per class, the class
 * pages themselves, and one document holding every class table. Every piece of text from the data
 * passes through EscapeMarkup. PageFileName produces both the link targets in the index and the
 * map keys of HTMLPages, so that each link names a key of the map. Class order follows
 * ClassNamesOf.
 */
#include "platform/zpkcimdata/html_pages.h"

#include <cctype>
#include <vector>

#include "platform/zpkcimdata/markup_text.h"

namespace NORXZPK20 {

namespace {

std::string Head(const std::string& title) {
  // The title is escaped in both places it appears.
  return "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"/><title>" + EscapeMarkup(title) +
         "</title></head>\n<body>\n<h1>" + EscapeMarkup(title) + "</h1>\n";
}

const char* const kTail = "</body>\n</html>\n";

// The table of one class: a column per property name, in first-seen order.
std::string ClassTable(const TCollectedData& data, const std::string& className) {
  // Columns are the union of the property names of the class, in first-seen order, found by a
  // linear search. An instance that lacks a column gets an empty cell.
  std::vector<std::string> columns;
  for (const auto& instance : data) {
    if (instance.className != className) continue;
    for (const auto& property : instance.properties) {
      bool known = false;
      for (const auto& c : columns) known = known || c == property.name;
      if (!known) columns.push_back(property.name);
    }
  }
  std::string html = "<table border=\"1\">\n<tr>";
  for (const auto& c : columns) html += "<th>" + EscapeMarkup(c) + "</th>";
  html += "</tr>\n";
  for (const auto& instance : data) {
    if (instance.className != className) continue;
    html += "<tr>";
    for (const auto& c : columns) {
      const std::string* value = instance.Find(c);
      html += "<td>" + (value ? EscapeMarkup(*value) : std::string()) + "</td>";
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

size_t CountOf(const TCollectedData& data, const std::string& className) {
  size_t n = 0;
  // The comparison adds 1 for each matching instance and 0 otherwise.
  for (const auto& instance : data) n += instance.className == className;
  return n;
}

// A class's page file: the class name with every character but letters,
// digits, "-" and "_" replaced, so that no name (whatever a provider serves)
// can make a page land outside its directory.
std::string PageFileName(const std::string& className) {
  std::string file = className;
  for (char& c : file) {
    // For example, "a/b.c" becomes "a_b_c.html". Bytes of non-ASCII names are replaced one by one.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  }
  return file + ".html";
}

std::string IndexPage(const TCollectedData& data) {
  std::string html = Head("Collected System Information") + "<ul>\n";
  for (const auto& name : ClassNamesOf(data)) {
    html += "<li><a href=\"" + EscapeMarkup(PageFileName(name)) + "\">" + EscapeMarkup(name) + "</a> (" +
            std::to_string(CountOf(data, name)) + ")</li>\n";
  }
  return html + "</ul>\n" + kTail;
}

std::string ClassPage(const TCollectedData& data, const std::string& className) {
  return Head(className) + ClassTable(data, className) +
         "<p><a href=\"index.html\">index</a></p>\n" + kTail;
}

}  // namespace

std::map<std::string, std::string> HTMLPages(const TCollectedData& data) {
  std::map<std::string, std::string> pages{{"index.html", IndexPage(data)}};
  for (const auto& name : ClassNamesOf(data)) pages[PageFileName(name)] = ClassPage(data, name);
  return pages;
}

std::optional<std::string> HTMLPage(const TCollectedData& data, const std::string& name) {
  std::string page = name;
  // The ".html" suffix is cut only from names longer than the suffix, so "html" alone is left
  // whole. The lookup then compares the real class name, not the file name, so a class whose name
  // had characters replaced is found under its own name. "index" is checked before any class name.
  if (page.size() > 5 && page.compare(page.size() - 5, 5, ".html") == 0) page.resize(page.size() - 5);
  if (page == "index") return IndexPage(data);
  for (const auto& className : ClassNamesOf(data)) {
    if (className == page) return ClassPage(data, className);
  }
  return std::nullopt;
}

std::string HTMLAllInstances(const TCollectedData& data) {
  std::string html = Head("Instances");
  for (const auto& name : ClassNamesOf(data)) {
    html += "<h2>" + EscapeMarkup(name) + "</h2>\n" + ClassTable(data, name);
  }
  return html + kTail;
}

}  // namespace NORXZPK20
