#pragma once
// One whole run of qlpki_cli as its entry runs it. No exception leaves it: a
// failure that nothing caught is logged, and the log flushed, before the main
// controller is destroyed (whose destructor ends the process at once when the
// console thread is stuck in a read), and the run then ends with code 1.

#include <functional>
#include <memory>

class MainController;

// `create` makes the main controller of the run (it may throw too); the
// result is the run's exit code.
int RunProgram(const std::function<std::unique_ptr<MainController>()>& create);
