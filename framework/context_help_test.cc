/*
 * Tests program-name cleaning, topic parsing, and the shipped contexthelp.dat, which is read from
 * under QLPKI_SOURCE_DIR.
 */
#include "framework/context_help.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(ContextHelp, ProgramNameLosesCliThenItsBitSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"qlpki_cli", "qlpki"},       {"qlpki_cli_64", "qlpki"},
      {"qlpki_64", "qlpki_64"},     // "_64" goes only after "_cli" did
      {"_cli_64", "_cli_64"},       // at the start nothing is removed
      {"./qlpki_cli", "./qlpki"},   {"/opt/q/qlpki_64_cli", "/opt/q/qlpki"},
  };
  for (const auto& [name, cleaned] : cases) EXPECT_EQ(cleanProgramName(name), cleaned) << name;
  EXPECT_EQ(shortProgramName("./qlpki"), "qlpki");
  EXPECT_EQ(shortProgramName(".\\qlpki"), "qlpki");
  EXPECT_EQ(shortProgramName("/opt/q/qlpki"), "/opt/q/qlpki");
}

TEST(ContextHelp, TopicsTakeTheirLinesWithTheProgramName) {
  const std::string text =
      "before any topic\n"
      "[default] trailing\n"
      "Usage: %PROGRAM% <command>\n"
      "100% sure\n"
      "\n"
      "[empty]\n"
      "[compare]\r\n"
      "%a% compare and %b%\r\n"
      "a last line without its line end";
  // Trace: the line before any topic is ignored, and " trailing" after "]" is dropped. "100% sure"
  // keeps only "100", and the empty line adds "\n". "[empty]" is kept with no text because a topic
  // follows it; the "\r" are dropped; the unended last line is lost.
  EXPECT_THAT(parseContextHelp(text, "qlpki"),
              ElementsAre(Pair("default", "Usage: qlpki <command>\n100\n\n"), Pair("empty", ""),
                          Pair("compare", "qlpki compare and qlpki\n")));
  // The last topic is kept only with a name and a text.
  EXPECT_THAT(parseContextHelp("[a]\nx\n[b]\n", "q"), ElementsAre(Pair("a", "x\n")));
  // "[]" is the last topic and has an empty name, so it is dropped even though it has text.
  EXPECT_THAT(parseContextHelp("[a]\nx\n[]\ny\n", "q"), ElementsAre(Pair("a", "x\n")));
  EXPECT_TRUE(parseContextHelp("no topic\n", "q").empty());
}

TEST(ContextHelp, ShippedFileHoldsTheFiveTopics) {
  // Read in binary so the bytes reach the parser exactly as they are in the file.
  std::ifstream in(std::string(std::getenv("QLPKI_SOURCE_DIR")) + "/data/contexthelp.dat",
                   std::ios::binary);
  ASSERT_TRUE(in);
  std::string text(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "a last line without its line end would be lost";
  HelpTopics topics = parseContextHelp(text, "qlpki");
  std::vector<std::string> names;
  for (const auto& [name, body] : topics) {
    names.push_back(name);
    // Each topic must show a usage line with the program's full "_cli" name.
    EXPECT_NE(body.find("Usage: qlpki_cli"), std::string::npos) << name;
  }
  EXPECT_THAT(names, ElementsAre("default", "compare", "update", "acquire", "qlcv"));
}

}  // namespace
