#pragma once
// The driver files of one update: per entry the driver name and the version
// the update offers, the installed version text and whether the two versions
// are compared as plain strings. The three lists run in parallel as long as
// every entry is added with an installed text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MultiValueRecord {
 public:
  MultiValueRecord() = default;

  // Always appends (name, offered); appends installed and the flag only when
  // installed is not "".
  void add(const std::string& name, const std::string& offered, const std::string& installed,
           bool compareAsString);
  // Room for this many entries, each with an installed text.
  void reserve(std::size_t count) {
    entries.reserve(count);
    installed.reserve(count);
  }

  std::size_t size() const { return entries.size(); }
  // (name, offered version) of entry i; throws std::out_of_range when i >= size().
  std::pair<std::string, std::string> getEntry(std::size_t i) const {
    const Entry& entry = entries.at(i);
    return {text(entry.name), text(entry.offered)};
  }
  // The installed text of entry i; "" for an entry that was added without one.
  std::string getInstalled(std::size_t i) const;
  // The compare-as-string flag of entry i; false for an entry added without
  // an installed text.
  bool getCompareAsString(std::size_t i) const;

 private:
  // A record holds one per update with driver files: its texts are kept
  // one after the other in one string, each entry holding their places.
  struct Place {
    std::uint32_t offset;
    std::uint32_t length;
  };
  struct Entry {
    Place name;
    Place offered;
  };
  struct Installed {
    Place text;
    bool compareAsString;
  };
  Place keep(const std::string& value);
  std::string text(Place place) const { return texts.substr(place.offset, place.length); }

  std::string texts;
  std::vector<Entry> entries;
  std::vector<Installed> installed;
};
