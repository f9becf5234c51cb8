#pragma once
// One whole run of qlpki_cli as its entry runs it. No exception leaves it: a
// failure that nothing caught is logged, and the log flushed, before the main
// controller is destroyed (whose destructor ends the process at once when the
// console thread is stuck in a read), and the run then ends with code 1.

#include <functional>
#include <memory>

class MainController;

// How a run that returned its exit code ends.
enum class TRunEnding {
  // The main controller and all it built are destroyed, then the code is returned.
  kTearDown,
  // The log and the standard streams are flushed and the process ends with
  // the code at once: freeing a namespace of a hundred thousand instances
  // only to exit costs a few percent of a large compare. Every result file
  // is complete by then (each is written whole when its step ends). A run
  // that holds remote sessions, and a sanitizer build (whose leak check
  // needs the teardown), tear down all the same.
  kExitAtOnce,
};

// `create` makes the main controller of the run (it may throw too); the
// result is the run's exit code.
int RunProgram(const std::function<std::unique_ptr<MainController>()>& create,
               TRunEnding ending = TRunEnding::kTearDown);
