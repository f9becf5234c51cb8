#pragma once
// Which steps a command word runs. Each command controller gives the list of
// its own command; the console thread chooses among them by the first
// command word.

#include <string>

#include "framework/controller_lists.h"

struct CommandStepLists {
  ControllerStepList acquire;
  ControllerStepList update;
  ControllerStepList compare;
  ControllerStepList remote;
  ControllerStepList chassis;
};

// The steps of the bootable command word: one step that no controller serves.
ControllerStepList bootableCommandSteps();

// The first test that matches decides: the word contains "bo", "ac", "up",
// "co", or "cv"/"tarvisle"; "up" and "co" run the remote list instead when a
// remote option is given. Any other word runs no step.
ControllerStepList chooseCommandSteps(const std::string& word, bool remoteOptionGiven,
                                      const CommandStepLists& lists);
