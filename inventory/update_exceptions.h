#pragma once
// The exceptions file of the duplicate filter (exceptions.upd beside the
// program). It names groups of driver updates that replace one another by
// an update-id prefix, whatever their driver files say. It is written in the
// line syntax of the template files (template_lines.h): every header with a
// non-empty name starts one exception (a repeated name starts another), a
// header with the empty name ends the current one, and each exception keeps
// its (key, value) entries in file order. Keys:
//   UidentificationCode     an update-id prefix of the exception's id list
//   UapplicableMachineType  the run's machine type is one of the blank-separated values
//   UdriverFiles            some expanded driver-file entry starts with the value
//   U<property>             the update's property text equals the value
// An exception applies to an update when all its conditions hold.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using UpdateException = std::vector<std::pair<std::string, std::string>>;

// The exceptions of the file's text, in file order; a text without any
// header gives one exception without entries.
std::vector<UpdateException> ParseUpdateExceptions(std::string_view text);

// The pieces between single blanks ("a  b" gives "a", "", "b").
std::vector<std::string> splitOnBlanks(const std::string& text);

// Whether the first id of `ids` that is a prefix of idU is a prefix of idK
// too; false when none is a prefix of idU.
bool sameExceptionPrefix(std::string_view idU, std::string_view idK, std::span<const std::string_view> ids);

// What the conditions of an exception are tested on: one update of one run.
struct ExceptionSubject {
  std::string machineType;                     // of the run
  std::vector<std::string_view> driverFiles;   // the update's expanded entries
  // The text of a property of the update ("" when it has none).
  std::function<std::string(const std::string& property)> propertyText;
};

// The id list of the first exception that applies, as views into
// `exceptions`; empty when none does.
std::vector<std::string_view> FirstExceptionIds(const std::vector<UpdateException>& exceptions,
                                           const ExceptionSubject& update);
