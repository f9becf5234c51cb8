#pragma once
// Base of every command controller. Controllers never touch the console:
// they post UIMessages to the console thread, and the main pump calls Start
// for each step and onInput for each answered menu, on the main thread.

#include <string>

#include "framework/menu.h"

class IUIThread;
class configurationModel;

class QLXController {
 public:
  QLXController() = default;
  virtual ~QLXController() = default;
  QLXController(const QLXController&) = delete;
  QLXController& operator=(const QLXController&) = delete;

  // Runs the controller's command step; the base does nothing.
  virtual int Start() { return 0; }
  // Receives a menu the console thread has answered; the base only keeps it.
  virtual void onInput(Menu* menu) { lastInput = menu; }

  void setUIThread(IUIThread* thread) { ui = thread; }
  void setConfigurationModel(configurationModel* model) { config = model; }

  // Post a message (target, kind) with a return code and/or a text.
  void postUIMessage(int target, int kind, int returnCode);
  void postUIMessage(int target, int kind, const std::string& text, int returnCode);
  void postUIMessage(int target, int kind, const std::string& text);

 protected:
  // For a step this build does not hold yet: logs that the step is not part
  // of this build and ends it with errors (kind 6, return code 1).
  int finishUnbuiltStep(int target, const std::string& className, const std::string& step);

  IUIThread* ui = nullptr;
  configurationModel* config = nullptr;
  int returnCode = 0;
  Menu* lastInput = nullptr;
};
