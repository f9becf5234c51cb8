#pragma once
// Base of every command controller. Controllers never touch the console:
// they post UIMessages to the console thread, and the main pump calls Start
// for each step and onInput for each answered menu, on the main thread.

#include <memory>
#include <string>

#include "framework/display_data.h"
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

  // Hands a menu to the console thread to ask (kind 2) or a display object to
  // show (kind 1). The console thread keeps it until the run ends, so the
  // returned pointer (the menu onInput receives back) stays valid until then.
  template <typename M>
  M* postMenu(int target, std::unique_ptr<M> menu) {
    M* kept = menu.get();
    postMenuObject(target, std::move(menu));
    return kept;
  }
  template <typename D>
  D* postData(int target, std::unique_ptr<D> data) {
    D* kept = data.get();
    postDataObject(target, std::move(data));
    return kept;
  }
  // A text display object (kind 1) showing `detail` as it is.
  void postText(int target, const std::string& detail);

 protected:
  // For a step this build does not hold yet: logs that the step is not part
  // of this build and ends it with errors (kind 6, return code 1).
  int finishUnbuiltStep(int target, const std::string& className, const std::string& step);

  IUIThread* ui = nullptr;
  configurationModel* config = nullptr;
  int returnCode = 0;
  Menu* lastInput = nullptr;

 private:
  void postMenuObject(int target, std::unique_ptr<Menu> menu);
  void postDataObject(int target, std::unique_ptr<Data> data);
};
