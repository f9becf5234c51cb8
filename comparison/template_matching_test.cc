/*
 * Tests the template choice against FakeUpdate, an update backed by a property map. It throws for
 * an unknown property and, unless told otherwise, for the driver-file list. Named builds a
 * template titled through TName, with or without a "match" section. Chosen reports the chosen
 * template's title, which is the empty text when nothing is chosen. The cases cover exact and
 * fuzzy conditions, ranking by entry count, the Degraded fallback and the logging of candidates.
 */
#include "comparison/template_matching.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/testing/recording_logger.h"
#include "platform/zpkos/zpk_exception.h"

namespace {

using NORXZPK20::TZPKException;
using NORXZPK20::TZPKStatusCode;
using Props = std::map<std::string, std::string>;

// An update with the given properties; driverFiles is a list or missing.
class FakeUpdate : public ITemplateMatchSubject {
 public:
  // hasDriverFiles decides whether ReadDriverFileList succeeds or throws.
  FakeUpdate(std::map<std::string, std::string> properties, bool hasDriverFiles = false)
      : properties_(std::move(properties)), hasDriverFiles_(hasDriverFiles) {}
  const std::string& GetPropertyText(const std::string& name) override {
    auto it = properties_.find(name);
    // The chooser turns this into a failed condition, so a template that reads a missing property
    // is no candidate.
    if (it == properties_.end()) throw TZPKException(TZPKStatusCode::kNotFound, name);
    return it->second;
  }
  void ReadDriverFileList() override {
    if (!hasDriverFiles_) throw TZPKException(TZPKStatusCode::kTypeMismatch, "driverFiles");
  }

 private:
  std::map<std::string, std::string> properties_;
  bool hasDriverFiles_;
};

Template Named(const std::string& name, TemplateSection match, bool withMatch = true) {
  Template t;
  t["template"] = {{"TName", name}};
  if (withMatch) t["match"] = std::move(match);
  return t;
}

// The update is taken by value so that callers can pass temporaries, because the chooser needs a
// non-const reference.
std::string Chosen(const std::vector<Template>& templates, FakeUpdate update) {
  RecordingLogger logger;
  return TemplateTitle(FindMatchingTemplate(templates, update, logger));
}

TEST(TemplateMatching, ConditionsOnUpdateProperties) {
  FakeUpdate update(Props{{"Name", "XLANY"}, {"xmlFilename", "Fw_Net.XML"}, {"Type", "fw"}});
  struct Case {
    const char* what;
    TemplateSection match;
    bool candidate;
  } cases[] = {
      {"exact equal", {{"UType", "fw"}}, true},
      {"exact is case-sensitive", {{"UType", "FW"}}, false},
      {"exact does not contain", {{"UName", "lan"}}, false},
      {"fuzzy name contains, any case", {{"CFuzzyNameMatch", "True"}, {"UName", "lan"}}, true},
      {"fuzzy empty text is contained in any name", {{"CFuzzyNameMatch", "True"}, {"UName", ""}}, true},
      {"fuzzy flag after the entry has no effect", {{"UName", "lan"}, {"CFuzzyNameMatch", "True"}}, false},
      {"fuzzy flag needs the value True", {{"CFuzzyNameMatch", "true"}, {"UName", "lan"}}, false},
      {"fuzzy name flag leaves other properties exact", {{"CFuzzyNameMatch", "True"}, {"UType", "f"}}, false},
      {"fuzzy xml file name", {{"CFuzzyxmlFilenameMatch", "True"}, {"UxmlFilename", "fw_net"}}, true},
      {"missing property is no candidate", {{"UVersion", "1"}}, false},
      {"entries of other kinds are skipped", {{" UName", "lan"}, {"AName", "x"}, {"", "x"}}, true},
      {"driver files required but missing", {{"CUsesDriverFiles", "True"}}, false},
      {"driver-file flag off", {{"CUsesDriverFiles", "False"}}, true},
  };
  // Each case is a one-template list, and "T" is no fallback, so the title appears only when the
  // template is a candidate. In the skipped-entries case, " UName" starts with a blank, so none of
  // its three keys becomes a condition and the template passes.
  for (const Case& c : cases) {
    EXPECT_EQ(Chosen({Named("T", c.match)}, update), c.candidate ? "T" : "") << c.what;
  }
  // With a readable driver-file list, the required flag holds.
  EXPECT_EQ(Chosen({Named("T", {{"CUsesDriverFiles", "True"}})}, FakeUpdate(Props{}, true)), "T");
}

TEST(TemplateMatching, MostMatchEntriesWinsAndTheEarlierOnTies) {
  FakeUpdate update(Props{{"Type", "fw"}});
  // three has a matchSize of 3 although only UType is a property condition. four counts its
  // duplicate UType and both X entries, giving 4.
  TemplateSection three = {{"UType", "fw"}, {"CFuzzyNameMatch", "True"}, {"Xother", "1"}};
  TemplateSection four = {{"UType", "fw"}, {"UType", "fw"}, {"Xa", ""}, {"Xb", ""}};
  EXPECT_EQ(Chosen({Named("first", three), Named("second", three)}, update), "first");
  EXPECT_EQ(Chosen({Named("first", three), Named("second", three), Named("four", four)}, update),
            "four");
  // The later three-entry template is not strictly larger, so four stays chosen.
  EXPECT_EQ(Chosen({Named("four", four), Named("first", three)}, update), "four");
}

TEST(TemplateMatching, FallbackWhenNothingMatches) {
  FakeUpdate update(Props{{"Type", "drv"}});
  Template noMatchSection = Named("plain", {}, false);
  Template degradedA = Named("Degraded", {{"UType", "fw"}});
  // This template has no match section and is never a candidate. It is still a fallback, and
  // because it comes after degradedA it replaces degradedA.
  Template degradedB = Named("Degraded", {}, false);
  degradedB["template"].push_back({"Other", "last fallback"});
  Template fw = Named("fw", {{"UType", "fw"}});

  EXPECT_TRUE(Chosen({noMatchSection, fw}, update).empty());  // no fallback: empty template
  RecordingLogger logger;
  Template chosen = FindMatchingTemplate({degradedA, fw, degradedB}, update, logger);
  EXPECT_EQ(chosen, degradedB);  // the last fallback loaded
  // No template matched, so no candidate was logged.
  EXPECT_TRUE(logger.entries.empty());

  // A fallback still takes part in the matching itself.
  FakeUpdate firmware(Props{{"Type", "fw"}});
  // degradedA and fw both match with one entry each, and the tie goes to the earlier one,
  // degradedA.
  EXPECT_EQ(FindMatchingTemplate({degradedA, fw}, firmware, logger), degradedA);
}

TEST(TemplateMatching, LogsEveryCandidate) {
  FakeUpdate update(Props{{"Type", "fw"}});
  // Without a "template" section the title is empty, hence the log line ending in "for \n".
  Template untitled;
  untitled["match"] = {{"CFuzzyNameMatch", "True"}};  // only control entries: always a candidate
  RecordingLogger logger;
  FindMatchingTemplate({Named("A", {{"UType", "fw"}}), untitled}, update, logger);
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::findMatchingTemplate() : Found Template for A\n"));
  EXPECT_TRUE(logger.Has(4, "AssociationFactory::findMatchingTemplate() : Found Template for \n"));
}

}  // namespace
