/*
 * Lists the query step's command options and starts the step through finishUnbuiltStep, passing
 * the query controller's id, its class name and the step name.
 */
#include "inventory/query_controller.h"

#include "framework/controller_ids.h"

ControllerOptionList QueryController::getCommandOptions() {
  // Each option is paired with a second text, and short and long spellings of one option stand
  // side by side, such as "-i" and "--include".
  return {{"compare", ""}, {"co", ""},        {"update", ""},     {"up", ""},      {"--local", "="},
          {"-l", " "},     {"-r", ""},        {"--report", ""},   {"--latest", ""}, {"-L", ""},
          {"-i", " "},     {"--include", "="}, {"-e", " "},        {"--exclude", "="}, {"-F", ""},
          {"--firmware", ""}, {"-D", ""},     {"--drivers", ""},  {"--noqlpk", ""}, {"-n", ""},
          {"--new", ""},   {"-x", ""},        {"--xml", ""}};
}

// The query step is not part of this build yet.
int QueryController::Start() {
  return finishUnbuiltStep(ControllerId::kQuery, "QueryController", "query");
}
