/*
 * Tests LoadTemplateDirectory against real files in a temporary folder. The fixture creates the
 * assoc_templates subfolder only on the first Write, so a test can begin with it missing. Every
 * load uses IsTemplateFileName and distinct log texts that the checks can match.
 */
#include "base/template_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/recording_logger.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class TemplateDir : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(dir_);
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  bool Load(std::vector<Template>& out) {
    return LoadTemplateDirectory(dir_, IsTemplateFileName, texts_, logger_, out);
  }

  TempDir root_{"template_loader"};
  std::string dir_ = root_ / "assoc_templates";
  TemplateLoadTexts texts_{"no dir\n", "no templates\n", "cannot read "};
  RecordingLogger logger_;
};

TEST_F(TemplateDir, LoadsTemplateFilesInNameOrder) {
  // Of these files, the test expects IsTemplateFileName to accept only a.qlt.bak, b.qlt and z.qlt,
  // and the results to come back sorted by name.
  Write("b.qlt", "[template]\nTName: B\n");
  Write("a.qlt.bak", "[template]\nTName: A\n");
  Write("c.qlt~", "[template]\nTName: C\n");
  Write("~d.qlt", "[template]\nTName: D\n");
  Write("E.QLT", "[template]\nTName: E\n");
  Write("readme.txt", "[template]\nTName: R\n");
  Write("z.qlt", "# nothing\n");
  std::vector<Template> loaded;
  ASSERT_TRUE(Load(loaded));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(TemplateTitle(loaded[0]), "A");
  EXPECT_EQ(TemplateTitle(loaded[1]), "B");
  // z.qlt holds only a comment line, so its Template is empty but is still appended.
  EXPECT_TRUE(loaded[2].empty());  // a file without entries still counts
  EXPECT_TRUE(logger_.entries.empty());
}

TEST_F(TemplateDir, MissingEmptyAndUselessDirectories) {
  std::vector<Template> loaded;
  EXPECT_FALSE(Load(loaded));
  EXPECT_TRUE(logger_.Has(0, "no dir\n"));

  fs::create_directories(dir_);
  EXPECT_FALSE(Load(loaded));
  EXPECT_TRUE(logger_.Has(0, "no templates\n"));

  Write("notes.txt", "x");  // not empty, but no template file: still true
  EXPECT_TRUE(Load(loaded));
  EXPECT_TRUE(loaded.empty());

  fs::remove_all(dir_);
  // A plain file where the folder should be must fail the same way as a missing folder.
  std::ofstream(dir_) << "a file, not a folder";
  EXPECT_FALSE(Load(loaded));
}

TEST_F(TemplateDir, AnUnreadableEntryIsSkipped) {
  Write("a.qlt", "[template]\nTName: A\n");
  fs::create_directories(dir_ + "/b.qlt");  // a folder cannot be read as a file
  Write("c.qlt", "[template]\nTName: C\n");
  std::vector<Template> loaded;
  ASSERT_TRUE(Load(loaded));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(TemplateTitle(loaded[1]), "C");
  ASSERT_EQ(logger_.entries.size(), 1u);
  EXPECT_EQ(logger_.entries[0].first, 1);
  // Only the start of the message is pinned, because these tests do not fix the exception text
  // that follows the path.
  EXPECT_EQ(logger_.entries[0].second.rfind("cannot read " + dir_ + "/b.qlt", 0), 0u);
}

TEST(TemplateDirectoryPath, IsBesideTheProgram) { EXPECT_EQ(TemplateDirectory(), "./assoc_templates"); }

}  // namespace
