/*
 * Sets up an AssociationFactory and chooses the template for an update. The constructor picks a
 * cached or a direct instance source over the namespace and builds the instance queries and the
 * expression evaluator on that source and the logger. The template chooser is made over the
 * template list on the first choice and dropped each time the list changes, because its results
 * point into the list. The choice reads the update through a subject that reads each property text
 * once per update and shares the factory's driver-file index.
 */
#include "comparison/association_factory.h"

#include <exception>
#include <utility>
#include <vector>

#include "comparison/cached_instance_source.h"
#include "base/template_loader.h"
#include "comparison/template_matching.h"
#include "comparison/template_regex.h"
#include "comparison/template_text.h"
#include "platform/zpkcore/root_object.h"

using NORXZPK20::ICIMInstance;

namespace {

// What the template choice reads of an update instance. Every template asks
// again for the same few properties: each text is read once (a property that
// cannot be read fails again each time it is asked for).
class UpdateInstanceSubject : public ITemplateMatchSubject {
 public:
  // `driverFiles` is the factory's index of the driver-file list, kept from
  // update to update.
  UpdateInstanceSubject(const std::shared_ptr<ICIMInstance>& instance, NORXZPK20::TCIMPropertyIndex& driverFiles)
      : instance(instance), driverFiles(driverFiles) {
    // Four slots, so the usual two or three reads never reallocate and move texts already returned
    // by reference.
    read.reserve(kUsualCount);
  }
  // First match by the address of the name the chooser passes, which finds a repeat without
  // comparing text, then by the text itself; only a name found neither way is read from the
  // instance.
  const std::string& GetPropertyText(const std::string& name) override {
    // The chooser asks by the same text each time: known by its address first.
    for (const Read& known : read) {
      if (known.asked == &name) return known.text;
    }
    for (const Read& known : read) {
      if (known.name == name) return known.text;
    }
    std::string text = PropertyText(*instance, name);
    read.push_back({&name, name, std::move(text)});
    return read.back().text;
  }
  // Reads the update's driver-file list and drops it; anything the read throws reaches the caller,
  // and GenAssociation treats a throwing choice as no template.
  void ReadDriverFileList() override {
    std::shared_ptr<NORXZPK20::ICIMProperty> held;
    NORXZPK20::PropertyValue(*instance, driverFiles, held).GetArray();
  }

 private:
  struct Read {
    const std::string* asked;
    std::string name;
    std::string text;
  };
  // The templates ask for two or three properties of an update.
  static constexpr std::size_t kUsualCount = 4;
  // Holds a reference to the caller's pointer, so the subject must not outlive the call that made
  // it, as in chooseTemplate, where it is local.
  const std::shared_ptr<ICIMInstance>& instance;
  NORXZPK20::TCIMPropertyIndex& driverFiles;
  // A text is asked for until the next call only: the list may move.
  std::vector<Read> read;
};

std::unique_ptr<IInstanceSource> MakeSource(std::shared_ptr<NORXZPK20::ICIMNamespace> ns, bool cached) {
  if (cached) return std::make_unique<CachedInstanceSource>(std::move(ns));
  return std::make_unique<DirectInstanceSource>(std::move(ns));
}

}  // namespace

// The source is made from the member ns after it has been moved in, and queries and evaluator take
// *source and *logger; this relies on the members being declared in that order.
AssociationFactory::AssociationFactory(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace,
                                       configurationModel* config, NORXZPK20::ILogger* log,
                                       AssociationStore* records, bool cacheInstances)
    : ns(std::move(nameSpace)),
      logger(log != nullptr ? log : NORXZPK20::TRootObject::GetCoreLogger()),
      configuration(config),
      store(records != nullptr ? records : &AssociationStore::ForRun()),
      source(MakeSource(ns, cacheInstances)),
      queries(*source, *logger),
      evaluator(queries, *logger) {}

bool AssociationFactory::LoadTemplateFiles() {
  static const TemplateLoadTexts texts{
      "AssociationFactory::LoadTemplateFiles() : no assoc_template directory.\n",
      "AssociationFactory::LoadTemplateFiles() : no templates in assoc_template directory.\n",
      "AssociationFactory::LoadTemplateFiles() : cannot read "};
  const bool loaded = LoadTemplateDirectory(TemplateDirectory(), IsTemplateFileName, texts, *logger, templates);
  // Runs whatever the load returns, because the load may have grown the list and moved its
  // elements.
  templatesChanged();
  return loaded;
}

Template AssociationFactory::findMatchingTemplate(const std::shared_ptr<ICIMInstance>& instance) {
  const Template* chosen = chooseTemplate(instance);
  // A copy, so the caller keeps it after the list changes; with no template chosen it is a default
  // Template.
  return chosen != nullptr ? *chosen : Template();
}

const Template* AssociationFactory::chooseTemplate(const std::shared_ptr<ICIMInstance>& instance) {
  if (!instance) return nullptr;
  UpdateInstanceSubject subject(instance, driverFilesIndex);
  // Made on the first choice after each change of the list.
  if (!chooser) chooser.emplace(templates);
  return chooser->Choose(subject, *logger);
}

std::string AssociationFactory::evaluateTemplateExpression(const std::string& expression,
                                                           const std::shared_ptr<ICIMInstance>& instance,
                                                           const TemplateVariables& variables) {
  return evaluator.Evaluate(expression, instance, variables);
}

std::string AssociationFactory::evaluateOrEmpty(const std::string& expression,
                                                const std::shared_ptr<ICIMInstance>& instance,
                                                const TemplateVariables& variables) {
  // Both an empty result from TryEvaluate and any std::exception give "", so one bad expression
  // empties one value instead of ending the record.
  try {
    return evaluator.TryEvaluate(expression, instance, variables).value_or(std::string());
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string AssociationFactory::trimRight(const std::string& text) { return TrimRightBlanks(text); }

std::string AssociationFactory::extractRegexMatch(const std::string& text, const std::string& regex) {
  return ExtractRegexMatch(text, regex);
}

bool AssociationFactory::matchesRegex(const std::string& text, const std::string& regex) {
  return MatchesRegex(text, regex);
}

std::string AssociationFactory::convertToRegex(const std::string& pattern) {
  return queries.convertToRegex(pattern);
}

std::string AssociationFactory::matchPropString2vectorString(
    const std::string& text, const std::vector<std::string>& needles, bool exact, bool strict,
    const std::string& list, const std::string& suffix, const ICIMInstance& instance,
    const std::string& property) {
  return queries.matchPropString2vectorString(text, needles, exact, strict, list, suffix, instance,
                                              property);
}
