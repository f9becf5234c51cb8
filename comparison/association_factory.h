#pragma once
// Joins each update of the update pack to the installed inventory: holds the
// association templates, chooses the one that applies to an update and
// evaluates it into the update's Association record. One factory serves one
// comparison step; the container must not change while it is used, because
// the instance queries keep what they read of it for the factory's lifetime.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comparison/association.h"
#include "comparison/association_store.h"
#include "base/association_template.h"
#include "comparison/instance_queries.h"
#include "comparison/instance_source.h"
#include "comparison/named_texts.h"
#include "comparison/template_expression.h"
#include "comparison/template_matching.h"
#include "comparison/template_variables.h"
#include "platform/zpkcore/cim_namespace.h"
#include "platform/zpkcore/cim_property_index.h"
#include "platform/zpkcore/logger.h"

class configurationModel;

class AssociationFactory {
 public:
  // `logger` defaults to the core logger, `store` to the run's store. With
  // `cacheInstances` false every instance query asks the namespace again.
  AssociationFactory(std::shared_ptr<NORXZPK20::ICIMNamespace> nameSpace,
                     configurationModel* configuration, NORXZPK20::ILogger* logger = nullptr,
                     AssociationStore* store = nullptr, bool cacheInstances = true);
  AssociationFactory(const AssociationFactory&) = delete;
  AssociationFactory& operator=(const AssociationFactory&) = delete;

  // Reads every template file of ./assoc_templates. False when the folder is
  // missing or empty.
  bool LoadTemplateFiles();
  // Appends one template to the list, as if loaded after the others.
  void addTemplate(Template tmpl) {
    templates.push_back(std::move(tmpl));
    templatesChanged();
  }
  const std::vector<Template>& getTemplates() const { return templates; }

  // The template that applies to the update, the fallback ("Degraded"), or
  // an empty template.
  Template findMatchingTemplate(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);

  // One new record for the update, owned by the store: its uid, the
  // properties of the template's "values", the driver files of
  // "multiple-values" and the node list of "multiple-nodes". Never throws
  // for what the update pack or the inventory hold.
  Association* GenAssociation(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);

  // The names ("Values") and the codes ("ValueMap") of the driver-file
  // classifications of an update class.
  struct ClassificationCodes {
    std::vector<std::string> names;
    std::vector<std::string> codes;
  };

  // Evaluates one template expression (template_expression.h). Throws
  // TZPKException when the update's property cannot be read.
  std::string evaluateTemplateExpression(const std::string& expression,
                                         const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                                         const TemplateVariables& variables);

  static std::string trimRight(const std::string& text);
  static std::string extractRegexMatch(const std::string& text, const std::string& regex);
  static bool matchesRegex(const std::string& text, const std::string& regex);
  std::string convertToRegex(const std::string& pattern);
  std::string matchPropString2vectorString(const std::string& text,
                                           const std::vector<std::string>& needles, bool exact,
                                           bool strict, const std::string& list,
                                           const std::string& suffix,
                                           const NORXZPK20::ICIMInstance& instance,
                                           const std::string& property);

 private:
  // Forgets what was read of the templates: they may have moved.
  void templatesChanged() {
    valueSections.clear();
    driverFileSections.clear();
    chooser.reset();
  }
  // The template that applies, as an element of the list; nullptr for none.
  const Template* chooseTemplate(const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  // Logs at level 4 when the logger keeps such entries (the text is built only then).
  template <typename Text>
  void logDetail(Text&& text) {
    if (logger->GetLevel() >= 4) logger->Log(4, text());
  }
  // The expression's value; "" when it cannot be evaluated.
  std::string evaluateOrEmpty(const std::string& expression,
                              const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                              const TemplateVariables& variables);
  // What the "A" entries of one "values" section are: the property name
  // each one sets and, for a plain "U(property)", the property it reads.
  struct ValueEntry {
    AssociationProperties::Name name;
    const std::string* expression;
    std::optional<PropertyTextReader> updateProperty;
    // An expression that reads nothing of the update (no U function) gives
    // the same value for every update; it is kept once evaluated, for runs
    // that log no level-4 details of its evaluation.
    bool sameForEveryUpdate = false;
    std::optional<std::string> value;
  };
  std::vector<ValueEntry>& valueEntries(const TemplateSection& section);
  void genValues(Association& record, const TemplateSection& section,
                 const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  void genDriverFiles(Association& record, const TemplateSection& section,
                      const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  void genNodes(Association& record, const TemplateSection& section,
                const std::shared_ptr<NORXZPK20::ICIMInstance>& instance);
  // What the "A", "V" and "P" entries of one "multiple-values" section are:
  // the name each one sets (and, for V and P, its variable "%name%"), and
  // whether its expression is plain text or one variable alone, whose value
  // needs no evaluation unless it holds "(".
  struct DriverFileEntry {
    enum class Form : unsigned char { kText, kVariable, kExpression };
    char kind;
    std::string name;
    std::string variable;
    const std::string* expression;
    Form form;
  };
  const std::vector<DriverFileEntry>& driverFileEntries(const TemplateSection& section);
  // The entry's value for one file, as evaluateOrEmpty gives it.
  std::string driverFileValue(const DriverFileEntry& entry,
                              const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                              const TemplateVariables& variables);
  // The phases of genDriverFiles. One file's entries of "multiple-values":
  // false when a "V" entry came out empty, which drops the file.
  struct DriverFileValues;
  using ValueMap = NamedTexts;
  bool evalDriverFile(const std::vector<DriverFileEntry>& section,
                      const std::shared_ptr<NORXZPK20::ICIMInstance>& instance,
                      TemplateVariables& variables, DriverFileValues& current);
  // Of the files whose installed version came from a persistent variable, one is kept.
  void keepOnePersistentEntry(std::vector<DriverFileValues>& persistentEntries,
                              std::vector<ValueMap>& entries);
  // One driver-file row for each installed version of each entry.
  void addDriverFileEntries(MultiValueRecord& files, const std::vector<ValueMap>& entries);

  std::vector<Template> templates;
  std::shared_ptr<NORXZPK20::ICIMNamespace> ns;
  int uidCounter = 0;
  NORXZPK20::ILogger* logger;
  configurationModel* configuration;
  AssociationStore* store;
  std::unique_ptr<IInstanceSource> source;
  InstanceQueries queries;
  TemplateExpressionEvaluator evaluator;
  // By section, read once for the factory (cleared when the templates change).
  std::unordered_map<const TemplateSection*, std::vector<ValueEntry>> valueSections;
  std::unordered_map<const TemplateSection*, std::vector<DriverFileEntry>> driverFileSections;
  // The variables of the driver file being evaluated: kept from file to file
  // so their texts keep their room; an emptied variable reads as one not set.
  TemplateVariables fileVariables;
  std::vector<std::string> values;  // one record's values while they are made
  std::optional<TemplateChooser> chooser;  // over `templates`, made when first needed
  // The driver-file lists, read in place (the choice and the driver files).
  NORXZPK20::TCIMPropertyIndex driverFilesIndex{"driverFiles"};
  NORXZPK20::TCIMPropertyIndex classificationIndex{"driverFilesClassification"};
  // By update class, read when its first update with classifications comes.
  std::unordered_map<const void*, ClassificationCodes> classificationCodes;
};
