#pragma once
// The two lists every command controller gives: the options it accepts and
// the steps its command word runs.

#include <string>
#include <utility>
#include <vector>

// (option name, value separator): "=" joins name and value, " " takes the next
// word as the value, "" marks a flag. Entries that do not begin with "-" are
// the command words that select the controller.
using ControllerOptionList = std::vector<std::pair<std::string, std::string>>;

// The controller ids that one command word runs, in order.
using ControllerStepList = std::vector<int>;
