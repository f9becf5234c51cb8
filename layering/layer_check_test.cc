/*
 * Tests the layer checker. LayerTable::Parse reads a table in which each line names a unit and the
 * units it may include, and the tests show that these lines are followed through other lines.
 * CheckFile reports upward includes and direct operating-system uses in one file, and CheckTree
 * does the same for the whole tree. The first tests use the small kTable with kRoots. The later
 * ones read the project's layers.txt, check every pair of run steps, the deployment folder, and
 * the whole source tree.
 */
#include "layering/layer_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace layering {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;

// A small tree of the same shape as ours.
const char* const kTable = R"(
platform/text:
platform/zpkcore: platform/text   # the core stands on the text helpers
platform/testing: platform/zpkcore
testing helpers: platform/testing
framework: platform/zpkcore
inventory: framework
comparison: inventory
framework/report: comparison   # a part of a folder on a layer of its own
inventory tests: comparison
operating system: platform/zpkcore framework/signal_handler.cc
)";

// Only includes whose path starts with one of these folders are checked: "gtest/gtest.h" and
// "text.h" pass, but "platform/newlib/x.h" is reported.
const std::set<std::string> kRoots{"platform", "framework", "inventory", "comparison"};

// The table is parsed again on each call, so every check starts from a fresh LayerTable.
std::vector<Violation> Check(const std::string& path, const std::string& text) {
  return CheckFile(path, text, LayerTable::Parse(kTable), kRoots);
}

TEST(LayerCheck, AnUpwardIncludeIsReportedWithFileLineAndEdge) {
  auto violations = Check("platform/zpkcore/logger.cc",
                          "#include \"platform/zpkcore/logger.h\"\n"
                          "#include \"platform/text/text.h\"\n"
                          "\n"
                          "  #  include \"framework/configuration_model.h\"\n");
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].file, "platform/zpkcore/logger.cc");
  // Lines are counted from 1 and include the empty third line.
  EXPECT_EQ(violations[0].line, 4);
  EXPECT_EQ(violations[0].text,
            "platform/zpkcore -> framework (#include \"framework/configuration_model.h\")");
}

TEST(LayerCheck, WhatEachKindOfFileMayInclude) {
  struct Case {
    const char* file;
    const char* include;
    bool allowed;
  } cases[] = {
      {"framework/menu.cc", "platform/text/text.h", true},           // through zpkcore's line
      {"framework/menu.cc", "inventory/system_info.h", false},       // upward
      {"inventory/query_step.cc", "comparison/association_factory.h", false},  // upward
      {"comparison/template_matching.cc", "inventory/system_info.h", true},
      {"comparison/template_matching.cc", "platform/text/text.h", true},  // through three lines
      // A part of a folder on its own layer, and the file names it holds.
      {"framework/report_table.cc", "comparison/association.h", true},
      {"framework/report_test.cc", "inventory/system_info.h", true},
      {"framework/menu.cc", "framework/report.h", false},  // the part sits above its folder
      {"framework/menu.cc", "comparison/association.h", false},
      // Tests and test helpers: the testing helpers and their own extra line.
      {"framework/menu_test.cc", "platform/testing/temp_dir.h", true},
      {"framework/menu.cc", "platform/testing/temp_dir.h", false},
      {"inventory/testing/query_fixture.cc", "comparison/comparison_controller.h", true},
      {"inventory/query_step.cc", "comparison/comparison_controller.h", false},
      {"framework/cli_thread_test.cc", "comparison/comparison_controller.h", false},
      // Includes that are not the tree's are not checked.
      {"platform/text/text.cc", "gtest/gtest.h", true},
      {"platform/text/text.cc", "text.h", true},
  };
  for (const auto& c : cases) {
    auto violations = Check(c.file, std::string("#include \"") + c.include + "\"\n");
    EXPECT_EQ(violations.empty(), c.allowed) << c.file << " includes " << c.include;
  }
}

TEST(LayerCheck, DirectUsesOfTheOperatingSystemAreReportedWhereTheTableDoesNotAllowThem) {
  auto violations = Check("inventory/query_step.cc",
                          "#include \"inventory/query_step.h\"\n"
                          "\n"
                          "#include <fstream>\n"
                          "  const char* home = std::getenv(\"HOME\");\n");
  ASSERT_EQ(violations.size(), 2u);
  EXPECT_EQ(violations[0].file, "inventory/query_step.cc");
  EXPECT_EQ(violations[0].line, 3);
  EXPECT_EQ(violations[0].text, "inventory -> the operating system (#include <fstream>)");
  EXPECT_EQ(violations[1].line, 4);
  EXPECT_EQ(violations[1].text, "inventory -> the operating system (std::getenv())");

  // The cases show which OS headers and getenv calls are reported, that words inside comments and
  // string or character literals are not, and that the units named on the "operating system" line
  // may use the OS. framework/signal_handler.cc is named as a whole file, so
  // framework/signal_handler_table.cc gets no such allowance.
  struct Case {
    const char* file;
    const char* line;
    bool allowed;
  } cases[] = {
      {"framework/menu.cc", "#include <filesystem>", false},
      {"framework/menu.cc", "# include <fcntl.h>", false},
      {"framework/menu.cc", "#include <unistd.h>", false},
      {"framework/menu.cc", "#include <sys/stat.h>", false},
      {"framework/menu.cc", "#include <spawn.h>", false},
      {"framework/menu.cc", "#include <dirent.h>", false},
      {"framework/menu.cc", "#include <dlfcn.h>", false},
      {"framework/menu.cc", "if (::getenv(name)) {", false},
      {"framework/menu.cc", "auto v = secure_getenv (name);", false},
      // Other headers, and the words in comments and texts, are no use.
      {"framework/menu.cc", "#include <cstdlib>", true},
      {"framework/menu.cc", "#include <sstream>", true},
      {"framework/menu.cc", "x = TOSSpecific::GetEnv(name);  // not std::getenv(name)", true},
      {"framework/menu.cc", "/* std::getenv(name) */ int x;", true},
      {"framework/menu.cc", "Say(\"see getenv(3)\"); char q = '\"'; // getenv(", true},
      // The seam, a file named on its own, and tests may.
      {"platform/zpkcore/posix_env.cc", "const char* v = std::getenv(name);", true},
      {"framework/signal_handler.cc", "#include <unistd.h>", true},
      {"framework/signal_handler_table.cc", "#include <unistd.h>", false},
      {"framework/menu_test.cc", "#include <fstream>", true},
      {"inventory/testing/query_fixture.cc", "#include <filesystem>", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.file, std::string(c.line) + "\n").empty(), c.allowed) << c.file << ": " << c.line;
  }
}

TEST(LayerCheck, FilesAndIncludesOutsideEveryUnitAreReported) {
  // A file outside every unit gets a single violation even when it is empty.
  EXPECT_THAT(Check("deployment/update_run.cc", ""),
              ElementsAre(Field(&Violation::text, HasSubstr("no unit"))));
  auto violations = Check("framework/menu.cc", "#include \"platform/newlib/x.h\"\n");
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_THAT(violations[0].text, HasSubstr("a folder without a unit"));
}

// Parse throws std::invalid_argument, and each case checks only a part of the message.
TEST(LayerCheck, TableErrorsNameTheirLine) {
  struct Case {
    const char* table;
    const char* error;
  } cases[] = {
      {"a:\nb: a\na: b\n", "line 3: a is named twice"},
      {"a: b\nb: c\nc: a\n", "cycle a -> b -> c -> a"},
      {"a: missing\n", "unknown unit missing"},
      {"a:\nthe tests a: a\n", "line 2"},
      {"a\n", "line 1: no ':'"},
  };
  for (const auto& c : cases) {
    try {
      LayerTable::Parse(c.table);
      // Reached only when Parse returns instead of throwing.
      ADD_FAILURE() << "accepted: " << c.table;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.table;
    }
  }
}

TEST(LayerCheck, TestCodeIsKnownByNameOrFolder) {
  // The cases cover names ending in _test, _bench or _support, a fake_ prefix, and files under
  // testing, testdata and fuzz folders.
  for (const char* path : {"framework/menu_test.cc", "inventory/testing/query_fixture.cc",
                           "platform/zpkcore/testdata/spawn_child.cc", "comparison/compare_bench.cc",
                           "inventory/fuzz/query_text_fuzz.cc", "elxprov/fake_hbacmd.cc",
                           "hkbcli/cli_test_support.h"}) {
    EXPECT_TRUE(IsTestCode(path)) << path;
  }
  for (const char* path : {"framework/menu.cc", "platform/zpkos/os_specific.h", "platform/cmpi/cmpi_host.cc"}) {
    EXPECT_FALSE(IsTestCode(path)) << path;
  }
}

std::string TreeTable() {
  // When the file cannot be read the text is empty, and TheSourceTreeKeepsItsLayers asserts that
  // it is not.
  std::ifstream in(std::filesystem::path(std::getenv("QLPKI_SOURCE_DIR")) / "layers.txt");
  std::stringstream table;
  table << in.rdbuf();
  return table.str();
}

// The installer's folders follow the order of a run, without exceptions:
// an earlier step never includes a later one.
TEST(LayerCheck, TheTreeTableKeepsTheOrderOfARun) {
  const auto table = LayerTable::Parse(TreeTable());
  const char* const order[] = {"base", "framework", "inventory", "comparison", "deployment",
                               "qlpki_cli"};
  const std::set<std::string> roots(std::begin(order), std::end(order));
  // Every pair of an earlier step including a later one is tried. The step names are also the
  // roots, so each include is checked.
  for (size_t low = 0; low < std::size(order); ++low) {
    for (size_t high = low + 1; high < std::size(order); ++high) {
      const std::string file = std::string(order[low]) + "/any_step.cc";
      const std::string include = std::string(order[high]) + "/any_part.h";
      auto violations = CheckFile(file, "// x\n#include \"" + include + "\"\n", table, roots);
      ASSERT_EQ(violations.size(), 1u) << file << " includes " << include;
      EXPECT_EQ(violations[0].file, file);
      EXPECT_EQ(violations[0].line, 2);
      EXPECT_EQ(violations[0].text, std::string(order[low]) + " -> " + order[high] +
                                        " (#include \"" + include + "\")");
    }
  }
}

// Every product file of deployment/ reaches the OS through the seam: an
// <fstream> added to any of them is reported with its file, line and edge.
TEST(LayerCheck, TheTreeTableKeepsDeploymentOffTheOperatingSystem) {
  namespace fs = std::filesystem;
  // The project root is the parent of the source directory, and file paths are made relative to
  // it.
  const fs::path root = fs::path(std::getenv("QLPKI_SOURCE_DIR")).parent_path();
  const auto table = LayerTable::Parse(TreeTable());
  const std::set<std::string> roots{"deployment"};
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root / "deployment")) {
    const std::string file = fs::relative(entry.path(), root).generic_string();
    const std::string ext = entry.path().extension().string();
    // Directories, other file types and test code are skipped, so only product .cc and .h files
    // count.
    if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h") || IsTestCode(file)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    // A missing final newline is added so that the appended include starts a line of its own.
    if (!source.empty() && source.back() != '\n') source += '\n';
    const int line = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + 1;
    auto violations = CheckFile(file, source + "#include <fstream>\n", table, roots);
    // Exactly one violation also means the file had none of its own before the include was
    // appended.
    ASSERT_EQ(violations.size(), 1u) << file;
    EXPECT_EQ(violations[0].file, file);
    EXPECT_EQ(violations[0].line, line);
    EXPECT_EQ(violations[0].text, table.UnitOf(file) + " -> the operating system (#include <fstream>)");
    ++checked;
  }
  // Fails when the scan found no product files, which would otherwise pass with nothing checked.
  EXPECT_GT(checked, 0);
}

// The tree itself keeps to the table of layers.txt.
TEST(LayerCheck, TheSourceTreeKeepsItsLayers) {
  const std::filesystem::path here = std::getenv("QLPKI_SOURCE_DIR");
  const std::string table = TreeTable();
  ASSERT_FALSE(table.empty());
  auto violations = CheckTree(here.parent_path().string(), LayerTable::Parse(table));
  std::string report;
  for (const auto& v : violations) {
    // Each violation is collected as "file:line: text", so a failure lists all of them at once.
    report += v.file + ":" + std::to_string(v.line) + ": " + v.text + "\n";
  }
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace layering
