// AssociationFactory::GenAssociation: one update instance evaluated through
// its template into an Association record.

#include <cctype>
#include <climits>
#include <exception>
#include <map>
#include <string_view>
#include <optional>

#include "comparison/association_factory.h"
#include "comparison/instance_source.h"
#include "comparison/template_text.h"
#include "framework/configuration_model.h"

using NORXZPK20::ICIMInstance;
using NORXZPK20::TCIMValue;

namespace {

using ValueMap = NamedTexts;

const char kGen[] = "AssociationFactory::GenAssociation() : ";

const std::string& Get(const ValueMap& map, std::string_view name) {
  static const std::string kNone;
  const std::string* text = map.find(name);
  return text != nullptr ? *text : kNone;
}

// The texts of a list value; throws when the value is null or no list.
std::vector<std::string> ListTexts(const TCIMValue& value) {
  std::vector<std::string> texts;
  for (const TCIMValue& item : value.GetArray()) texts.push_back(item.ToString(10));
  return texts;
}

// The number at the start of the text: blanks skipped, an optional sign and
// the digits after it; 0 without a digit. Large numbers saturate.
long LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (n < (LONG_MAX - 9) / 10) n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

// "Slot1Port2" -> "Slot1, Port2": ", " after the first run of digits.
std::string SplitAfterFirstNumber(std::string unique) {
  std::string::size_type digit = unique.find_first_of("0123456789");
  if (digit == std::string::npos) return unique;
  std::string::size_type end = unique.find_first_not_of("0123456789", digit);
  unique.insert(end == std::string::npos ? unique.size() : end, ", ");
  return unique;
}

// Room in a record's block for what the comparison sets later: the
// selection reason and a rewritten order.
constexpr std::size_t kReasonRoom = 8;

// The property P of an expression "U(P)" that the evaluator reads as the
// update's property P and nothing else: no variable, no nested expression.
std::optional<std::string> PlainUpdateProperty(const std::string& expression) {
  if (expression.size() < 3 || expression[0] != 'U' || expression[1] != '(') return std::nullopt;
  if (expression.find_first_of("%(", 2) != std::string::npos) return std::nullopt;
  std::string::size_type close = expression.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  return expression.substr(2, close - 2);
}

// The driver-file list of an update and how its files are classified.
struct DriverFileLists {
  std::vector<std::string> files;
  bool classified = true;               // the update has a readable classification list
  std::vector<std::string> classification;  // a code for each file
  // The names of the classification codes: codeNames[j] names codes[j].
  const std::vector<std::string>* codeNames = nullptr;
  const std::vector<std::string>* codes = nullptr;
};

// The names and the codes of the classification qualifiers of the class;
// none when they cannot be read.
AssociationFactory::ClassificationCodes ReadClassificationCodes(const ICIMInstance& instance) {
  AssociationFactory::ClassificationCodes codes;
  try {
    auto decl = instance.GetClassDecl()->GetPropertyDecl("driverFilesClassification");
    codes.names = ListTexts(decl->GetQualifier("Values")->GetValue());
    codes.codes = ListTexts(decl->GetQualifier("ValueMap")->GetValue());
  } catch (const std::exception&) {
    codes.names.clear();
    codes.codes.clear();
  }
  return codes;
}

// Nothing when the update has no readable driver-file list. The qualifiers
// of a class are read once.
std::optional<DriverFileLists> ReadDriverFileLists(
    const ICIMInstance& instance, NORXZPK20::TCIMPropertyIndex& filesIndex,
    NORXZPK20::TCIMPropertyIndex& classificationIndex,
    std::unordered_map<const void*, AssociationFactory::ClassificationCodes>& classCodes) {
  DriverFileLists lists;
  std::shared_ptr<NORXZPK20::ICIMProperty> held;
  try {
    lists.files = ListTexts(NORXZPK20::PropertyValue(instance, filesIndex, held));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  try {
    lists.classification = ListTexts(NORXZPK20::PropertyValue(instance, classificationIndex, held));
  } catch (const std::exception&) {
    lists.classified = false;
  }
  if (lists.classified) {
    const void* cls = instance.GetClassDecl().get();
    auto known = classCodes.find(cls);
    if (known == classCodes.end()) known = classCodes.emplace(cls, ReadClassificationCodes(instance)).first;
    lists.codeNames = &known->second.names;
    lists.codes = &known->second.codes;
  }
  return lists;
}

// Makes the variables those of file `k` alone: %DFN% and %DFV%, its name
// and version around "-#", and %DFC%, the name of its classification ("" for
// an update without classifications, unset when its code has no name).
// Every other variable is emptied, which reads as not set.
void SetDriverFileVariables(const DriverFileLists& lists, std::size_t k, TemplateVariables& variables) {
  static const std::string kName = "%DFN%", kVersion = "%DFV%", kClass = "%DFC%";
  for (auto& [name, value] : variables) value.clear();
  const std::string_view file = lists.files[k];
  const std::string_view::size_type mark = file.find("-#");
  variables[kName].assign(file.substr(0, mark));
  if (mark != std::string_view::npos) variables[kVersion].assign(file.substr(mark + 2));
  if (lists.classified && k < lists.classification.size()) {
    for (std::size_t j = 0; j < lists.codeNames->size() && j < lists.codes->size(); ++j) {
      if ((*lists.codes)[j] == lists.classification[k]) variables[kClass] = (*lists.codeNames)[j];
    }
  }
}

// An expression that is one variable and nothing else: "%NAME%".
bool IsOneVariable(const std::string& expression) {
  return expression.size() >= 2 && expression[0] == '%' && expression.find('%', 1) == expression.size() - 1 &&
         expression.find('(') == std::string::npos;
}

}  // namespace

// One driver-file entry that its "V" entries kept.
struct AssociationFactory::DriverFileValues {
  ValueMap values;      // the "A" entries
  ValueMap persistent;  // the "P" entries with a value
  bool persistentVersion = false;  // a "P" entry named ...MultipleIVer... had a value
};

Association* AssociationFactory::GenAssociation(const std::shared_ptr<ICIMInstance>& instance) {
  Association* record = store->newAssociation(std::to_string(uidCounter++));
  const Template* chosen = nullptr;
  try {
    chosen = chooseTemplate(instance);
  } catch (const std::exception&) {
    chosen = nullptr;
  }
  static const Template kNone;
  const Template& tmpl = chosen != nullptr ? *chosen : kNone;
  logDetail([&] { return std::string(kGen) + "current working template:  " + TemplateTitle(tmpl) + "\n"; });
  if (const TemplateSection* values = FindSection(tmpl, "values")) genValues(*record, *values, instance);
  if (const TemplateSection* multiple = FindSection(tmpl, "multiple-values")) {
    genDriverFiles(*record, *multiple, instance);
  }
  if (const TemplateSection* nodes = FindSection(tmpl, "multiple-nodes")) genNodes(*record, *nodes, instance);
  return record;
}

std::vector<AssociationFactory::ValueEntry>& AssociationFactory::valueEntries(
    const TemplateSection& section) {
  auto known = valueSections.find(&section);
  if (known != valueSections.end()) return known->second;
  std::vector<ValueEntry> entries;
  for (const TemplateEntry& entry : section) {
    if (entry.first.empty() || entry.first[0] != 'A') continue;
    std::optional<PropertyTextReader> reader;
    if (std::optional<std::string> property = PlainUpdateProperty(entry.second)) reader.emplace(std::move(*property));
    // Without variables only a U function reads the update: plain text, or
    // an expression without any "U" (function names are read letter by
    // letter), is the same for every update.
    const bool same = !reader && (entry.second.find('(') == std::string::npos ||
                                  entry.second.find('U') == std::string::npos);
    entries.push_back({AssociationProperties::Intern(std::string_view(entry.first).substr(1)), &entry.second,
                       std::move(reader), same, std::nullopt});
  }
  return valueSections.emplace(&section, std::move(entries)).first->second;
}

void AssociationFactory::genValues(Association& record, const TemplateSection& section,
                                   const std::shared_ptr<ICIMInstance>& instance) {
  std::vector<ValueEntry>& entries = valueEntries(section);
  // All values first, so the record's block is allocated once at its size.
  values.resize(entries.size());
  std::size_t bytes = record.getProperties().at("uid").size() + kReasonRoom;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ValueEntry& entry = entries[i];
    if (entry.updateProperty) {
      // What the evaluator gives for U(property), without parsing it again,
      // into the room of the last record's value.
      if (instance && entry.updateProperty->ReadInto(*instance, values[i])) {
        // Its trailing blanks cut in place.
        values[i].erase(values[i].find_last_not_of(' ') + 1);
      } else {
        values[i].clear();
      }
    } else if (entry.sameForEveryUpdate && logger->GetLevel() < 4) {
      if (!entry.value) entry.value = evaluateOrEmpty(*entry.expression, instance, {});
      values[i] = *entry.value;
    } else {
      values[i] = evaluateOrEmpty(*entry.expression, instance, {});
    }
    bytes += values[i].size();
  }
  // The uid and the selection reason the comparison adds.
  record.reserveProperties(entries.size() + 2, bytes);
  for (std::size_t i = 0; i < entries.size(); ++i) record.setProperty(entries[i].name, values[i]);
}

const std::vector<AssociationFactory::DriverFileEntry>& AssociationFactory::driverFileEntries(
    const TemplateSection& section) {
  auto known = driverFileSections.find(&section);
  if (known != driverFileSections.end()) return known->second;
  std::vector<DriverFileEntry> entries;
  for (const TemplateEntry& entry : section) {
    if (entry.first.empty()) continue;
    const char kind = entry.first[0];
    if (kind != 'A' && kind != 'V' && kind != 'P') continue;  // sets nothing
    std::string name = entry.first.substr(1);
    std::string variable = kind == 'A' ? std::string() : "%" + name + "%";
    // Without "%" and "(" an expression is its own value.
    const std::string& expression = entry.second;
    DriverFileEntry::Form form = DriverFileEntry::Form::kExpression;
    if (expression.find_first_of("%(") == std::string::npos) {
      form = DriverFileEntry::Form::kText;
    } else if (IsOneVariable(expression)) {
      form = DriverFileEntry::Form::kVariable;
    }
    entries.push_back({kind, std::move(name), std::move(variable), &expression, form});
  }
  return driverFileSections.emplace(&section, std::move(entries)).first->second;
}

std::string AssociationFactory::driverFileValue(const DriverFileEntry& entry,
                                                const std::shared_ptr<ICIMInstance>& instance,
                                                const TemplateVariables& variables) {
  if (entry.form == DriverFileEntry::Form::kText) return *entry.expression;
  if (entry.form == DriverFileEntry::Form::kVariable) {
    static const std::string kNone;
    auto it = variables.find(*entry.expression);
    const std::string& value = it != variables.end() ? it->second : kNone;
    // A value with "(" is evaluated as an expression, except a driver-file
    // name that does not begin with one.
    if (value.find('(') == std::string::npos || (*entry.expression == "%DFN%" && value[0] != '(')) return value;
  }
  return evaluateOrEmpty(*entry.expression, instance, variables);
}

void AssociationFactory::genDriverFiles(Association& record, const TemplateSection& templateSection,
                                        const std::shared_ptr<ICIMInstance>& instance) {
  MultiValueRecord* files = store->newMultiValueRecord();
  record.setMultiValueRecord("driverFiles", files);
  std::optional<DriverFileLists> lists =
      ReadDriverFileLists(*instance, driverFilesIndex, classificationIndex, classificationCodes);
  if (!lists) return;  // an update without a readable list has no driver files

  const std::vector<DriverFileEntry>& section = driverFileEntries(templateSection);
  TemplateVariables& variables = fileVariables;
  std::vector<ValueMap> entries;
  std::vector<DriverFileValues> persistentEntries;
  for (std::size_t k = 0; k < lists->files.size(); ++k) {
    SetDriverFileVariables(*lists, k, variables);
    DriverFileValues current;
    if (!evalDriverFile(section, instance, variables, current)) continue;
    if (current.persistentVersion) {
      persistentEntries.push_back(std::move(current));
    } else {
      entries.push_back(std::move(current.values));
    }
  }
  keepOnePersistentEntry(persistentEntries, entries);
  addDriverFileEntries(*files, entries);
}

bool AssociationFactory::evalDriverFile(const std::vector<DriverFileEntry>& section,
                                        const std::shared_ptr<ICIMInstance>& instance,
                                        TemplateVariables& variables, DriverFileValues& current) {
  for (const DriverFileEntry& entry : section) {
    const std::string& name = entry.name;
    if (entry.kind == 'A') {
      std::string& value = current.values[name];
      value = driverFileValue(entry, instance, variables);
      logDetail([&] {
        return std::string(kGen) + "multiple-values 'A' key=" + name + " : mval[key]" + value + "\n";
      });
    } else if (entry.kind == 'V') {
      std::string& value = variables[entry.variable];
      value = driverFileValue(entry, instance, variables);
      if (value.empty()) return false;
      logDetail([&] {
        return std::string(kGen) + "multiple-values 'V' key=" + name + " : vars[key]" + value + "\n";
      });
    } else {
      std::string value = driverFileValue(entry, instance, variables);
      variables[entry.variable] = value;
      if (value.find_first_not_of('$') == std::string::npos) continue;
      current.persistent[name] = value;
      if (name.find("MultipleIVer") != std::string::npos) current.persistentVersion = true;
      logDetail([&] { return std::string(kGen) + "multiple-values 'P' key=" + name + " : persistvars[key]" +
                         value + "\n"; });
    }
  }
  return true;
}

void AssociationFactory::keepOnePersistentEntry(std::vector<DriverFileValues>& persistentEntries,
                                                std::vector<ValueMap>& entries) {
  if (persistentEntries.empty()) return;
  logDetail([&] { return std::string(kGen) + "finish processing all DFN and found persistmultvarsvec.\n"; });
  if (persistentEntries.size() == 1) {
    DriverFileValues& only = persistentEntries.front();
    const char* n = only.persistent.contains("MultipleIVer1") ? "1" : "2";
    only.values["MultipleIVer"] = Get(only.persistent, std::string("MultipleIVer") + n);
    logDetail([&] { return std::string(kGen) + "only one persistvar found persistvars[DevID" + n + "] " +
                       Get(only.persistent, std::string("DevID") + n) + "\n"; });
    logDetail([&] { return std::string(kGen) + "only one persistvar found persistvars[MultipleIVer" + n +
                       "] " + only.values["MultipleIVer"] + "\n"; });
    entries.push_back(std::move(only.values));
    return;
  }
  for (DriverFileValues& candidate : persistentEntries) {
    if (!candidate.persistent.contains("MultipleIVer1")) continue;
    candidate.values["MultipleIVer"] = candidate.persistent["MultipleIVer1"];
    logDetail([&] { return std::string(kGen) + "more than one persistvar found, persistvars[DevID1] " +
                       Get(candidate.persistent, "DevID1") + "\n"; });
    entries.push_back(std::move(candidate.values));
    break;
  }
}

void AssociationFactory::addDriverFileEntries(MultiValueRecord& files,
                                              const std::vector<ValueMap>& entries) {
  // Most entries give one row: one installed version.
  files.reserve(entries.size());
  for (const ValueMap& values : entries) {
    const std::string& name = Get(values, "MultipleName");
    const std::string& offered = Get(values, "MultipleUVer");
    bool asString = Get(values, "CompareVersionAsString") == "True";
    bool useUnique = Get(values, "UseUniqueName") == "True";
    std::string unique = useUnique ? Get(values, "UniqueName") : std::string();
    std::vector<std::string> versions = configurationModel::tokenize(Get(values, "MultipleIVer"), "$$");
    std::vector<std::string> uniqueNames;
    if (unique.find_first_not_of("?$ ") != std::string::npos) {
      logDetail([&] { return std::string(kGen) + "multvalcont.at(l)[UniqueName] exists: " + unique + "\n"; });
      uniqueNames = configurationModel::tokenize(unique, "$$");
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (versions[i].empty()) continue;
      std::string entryName = name;
      if (useUnique && uniqueNames.empty()) {
        if (versions.size() >= 2) entryName = name + " (#" + std::to_string(i + 1) + ")";
      } else if (useUnique && i < uniqueNames.size()) {
        std::string u = uniqueNames[i];
        if (matchesRegex(u, "\\D+\\d+\\D+\\d+$")) u = SplitAfterFirstNumber(u);
        entryName = name + " (" + u + ")";
      }
      files.add(entryName, offered, versions[i], asString);
    }
  }
}

void AssociationFactory::genNodes(Association& record, const TemplateSection& section,
                                  const std::shared_ptr<ICIMInstance>& instance) {
  if (section.empty() || section.front().first.size() < 1 ||
      section.front().first.substr(1) != "NumNodes") {
    return;
  }
  TemplateVariables variables;
  if (LeadingNumber(evaluateOrEmpty(section.front().second, instance, variables)) <= 1) return;
  ValueMap values;
  for (std::size_t e = 1; e < section.size(); ++e) {
    const TemplateEntry& entry = section[e];
    if (entry.first.empty()) continue;
    std::string name = entry.first.substr(1);
    if (entry.first[0] == 'A') {
      values[name] = evaluateOrEmpty(entry.second, instance, variables);
      logDetail([&] {
        return std::string(kGen) + "multiple-nodes 'A' key=" + name + " : mval[key]" + values[name] + "\n";
      });
    } else if (entry.first[0] == 'V') {
      std::string value = evaluateOrEmpty(entry.second, instance, variables);
      variables["%" + name + "%"] = value;
      logDetail([&] {
        return std::string(kGen) + "multiple-nodes 'V' key=" + name + " : vars[key]" + value + "\n";
      });
    }
  }
  std::vector<std::string> names = configurationModel::tokenize(Get(values, "NodeName"), "$$");
  std::vector<std::string> versions = configurationModel::tokenize(Get(values, "NodeIVer"), "$$");
  if (names.size() != versions.size()) return;
  NodeList* nodes = store->newNodeList();
  for (std::size_t i = 0; i < names.size(); ++i) nodes->add(names[i], versions[i]);
  record.setNodeList("multinode", nodes);
}
