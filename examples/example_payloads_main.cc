// Build tool (not shipped): writes the payloads of the example update pack
// into the program directory from the table examples/update_pack/payloads.txt
// and the script body flash_profile.sh. A "plain" payload is the script;
// an "nkw" payload is the script followed by a cabinet whose wrapper
// configuration runs the same script (stored under directories, so that
// masking and flattening take place); a "brellic" payload is the script
// followed by a generation-2 trailer.
//
//   qlpki_example_payloads <payloads.txt> <flash_profile.sh> <output dir>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <payloads.txt> <flash_profile.sh> <output dir>\n", argv[0]);
    return 2;
  }
  const std::string body = ReadAll(argv[2]);
  if (body.empty()) {
    std::fprintf(stderr, "%s: empty or unreadable\n", argv[2]);
    return 1;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::fprintf(stderr, "%s: unreadable\n", argv[1]);
    return 1;
  }
  int written = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind, instance, version, build;
    if (!(fields >> name >> kind >> instance >> version >> build)) {
      std::fprintf(stderr, "%s: bad line: %s\n", argv[1], line.c_str());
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
      std::fprintf(stderr, "%s: unknown kind %s\n", argv[1], kind.c_str());
      return 1;
    }
    const std::string path = std::string(argv[3]) + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out || chmod(path.c_str(), 0755) != 0) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d example payloads written to %s\n", written, argv[3]);
  return 0;
}
