// Build tool (not shipped): writes the files of the example update pack
// that its descriptor names into the program directory, so that the pack is
// whole there (a remote run copies them; -L and --noqlpk read the update
// files).
// - The payloads, from the table examples/update_pack/payloads.txt and the
//   script body flash_profile.sh. A "plain" payload is the script; an "nkw"
//   payload is the script followed by a cabinet whose wrapper configuration
//   runs the same script (stored under directories, so that masking and
//   flattening take place); a "brellic" payload is the script followed by a
//   generation-2 trailer.
// - Each update's own XML file (a CIM document holding its instance from the
//   descriptor), its read-me and its change history; the pack's read-me and
//   change history.
// - header.xml, which -L, --latest and --noqlpk read in the descriptor's
//   place: the declaration of the update class and the pack's product
//   instance.
// A payload that the descriptor names and the table does not list is an
// error: the pack would not be whole.
//
//   qlpki_example_pack <descriptor> <payloads.txt> <flash_profile.sh> <output dir>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cabinet/testing/cabinet_writer.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return bytes;
}

std::string Value(const std::string& field) { return field == "-" ? "" : field; }

bool WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out || chmod(path.c_str(), mode) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    return false;
  }
  return true;
}

// The instances of the descriptor: each VALUE.OBJECT element's text.
std::vector<std::string> Objects(const std::string& descriptor) {
  std::vector<std::string> objects;
  const std::string open = "<VALUE.OBJECT>", close = "</VALUE.OBJECT>";
  for (size_t start = descriptor.find(open); start != std::string::npos;
       start = descriptor.find(open, start)) {
    size_t end = descriptor.find(close, start);
    if (end == std::string::npos) break;
    end += close.size();
    objects.push_back(descriptor.substr(start, end - start));
    start = end;
  }
  return objects;
}

// The value of the single-valued property `name` of an instance's text, ""
// when it has none.
std::string Property(const std::string& object, const std::string& name) {
  const std::string start = "<PROPERTY NAME=\"" + name + "\"";
  size_t at = object.find(start);
  if (at == std::string::npos) return "";
  size_t end = object.find("</PROPERTY>", at);
  size_t value = object.find("<VALUE>", at);
  if (value == std::string::npos || value > end) return "";
  value += 7;
  size_t valueEnd = object.find("</VALUE>", value);
  return valueEnd == std::string::npos ? "" : object.substr(value, valueEnd - value);
}

std::string CimDocument(const std::string& objects) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">\n"
         "<DECLARATION>\n<DECLGROUP>\n" + objects + "\n</DECLGROUP>\n</DECLARATION>\n</CIM>\n";
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// The descriptor's other files: every update's XML file, read-me and change
// history, and the pack's read-me and change history. Fails for a payload
// that `payloads` does not hold.
bool WriteDescriptorFiles(const std::string& descriptor, const std::set<std::string>& payloads,
                          const std::string& dir) {
  int written = 0;
  for (const std::string& object : Objects(descriptor)) {
    const bool update = object.find("<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">") != std::string::npos;
    const bool product = object.find("<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateProduct\">") != std::string::npos;
    if (!update && !product) continue;
    const std::string name = Property(object, "Name");
    std::vector<std::pair<std::string, std::string>> files;
    if (update) {
      const std::string payload = Property(object, "payload");
      if (!payload.empty() && payloads.count(payload) == 0) {
        std::fprintf(stderr, "the descriptor names the payload %s, which the payload table does not list\n",
                     payload.c_str());
        return false;
      }
      files = {{Property(object, "xmlFilename"), CimDocument(object)},
               {Property(object, "readme"), "Read me of the example update " + name + "\n"},
               {Property(object, "revisionHistoryFile"), "Change history of the example update " + name + "\n"}};
    } else {
      const std::string updateClass =
          "<VALUE.OBJECT>\n<CLASS NAME=\"ORXTAM_SystemUpdateElement\">\n"
          "<PROPERTY NAME=\"identificationCode\" TYPE=\"string\"></PROPERTY>\n</CLASS>\n</VALUE.OBJECT>\n";
      files = {{"header.xml", CimDocument(updateClass + object)},
               {Property(object, "readmeFilename"), "Read me of the " + name + "\n"},
               {Property(object, "changeHistoryFilename"), "Change history of the " + name + "\n"}};
    }
    for (const auto& [file, content] : files) {
      if (file.empty()) continue;
      if (!IsPlainName(file)) {
        std::fprintf(stderr, "the descriptor names the file %s, which is no plain file name\n", file.c_str());
        return false;
      }
      if (!WriteFile(dir + "/" + file, content, 0644)) return false;
      ++written;
    }
  }
  std::printf("%d files of the example pack's descriptor written to %s\n", written, dir.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <descriptor> <payloads.txt> <flash_profile.sh> <output dir>\n", argv[0]);
    return 2;
  }
  const std::string descriptor = ReadAll(argv[1]);
  if (descriptor.empty()) {
    std::fprintf(stderr, "%s: empty or unreadable\n", argv[1]);
    return 1;
  }
  const std::string body = ReadAll(argv[3]);
  if (body.empty()) {
    std::fprintf(stderr, "%s: empty or unreadable\n", argv[3]);
    return 1;
  }
  std::ifstream table(argv[2]);
  if (!table) {
    std::fprintf(stderr, "%s: unreadable\n", argv[2]);
    return 1;
  }
  const std::string dir = argv[4];
  std::set<std::string> payloads;
  int written = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind, instance, version, build;
    if (!(fields >> name >> kind >> instance >> version >> build)) {
      std::fprintf(stderr, "%s: bad line: %s\n", argv[2], line.c_str());
      return 1;
    }
    const std::string script = "#!/bin/sh\n# Example payload " + name + " (" + kind + ")\nINSTANCE='" +
                               Value(instance) + "'\nVERSION='" + Value(version) + "'\nBUILD='" + Value(build) +
                               "'\n" + body;
    std::string content = script;
    if (kind == "nkw") {
      // The stub ends with "exit", so the shell never reads the cabinet.
      content += "#" + std::string(62, '-') + "\n" +
                 cabinet_testing::BuildCabinet(
                     {{"\\package\\config\\fenlock.cfg",
                       "; The configured command of the package\nmatchCmdLine=\"kelpra.exe --from-package\"\n"},
                      {"\\package\\bin\\x86\\kelpra.exe", script, 0x40},
                      {"\\package\\readme.txt", "Example NKW package of " + name + "\n"}});
    } else if (kind == "brellic") {
      const std::uint32_t size = static_cast<std::uint32_t>(content.size());
      content += Le32(size) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
    } else if (kind != "plain") {
      std::fprintf(stderr, "%s: unknown kind %s\n", argv[2], kind.c_str());
      return 1;
    }
    if (!WriteFile(dir + "/" + name, content, 0755)) return 1;
    payloads.insert(name);
    ++written;
  }
  std::printf("%d example payloads written to %s\n", written, dir.c_str());
  return WriteDescriptorFiles(descriptor, payloads, dir) ? 0 : 1;
}
