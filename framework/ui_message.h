#pragma once
// The two records that cross between the main thread and the console thread.
// A UIMessage goes from a controller to the console thread, which frees it
// after handling it; a UIReply goes from the console thread to the main pump,
// which frees it after dispatch. Both travel as unique_ptr, so the owner is
// always the one holding it. Menus and display objects they point to are not
// owned by the records: controllers hand them over with postMenu / postData,
// and the console thread object keeps them until the run ends.

#include <string>

#include "framework/display_data.h"
#include "framework/menu.h"

class UIMessage {
 public:
  static constexpr int kPrint = 0;          // print the text
  static constexpr int kShowData = 1;       // show `data`
  static constexpr int kShowMenu = 2;       // show `arg`, send back the answer
  static constexpr int kFinished = 4;       // the step of `target` has finished
  static constexpr int kSetExitCode = 5;    // set the exit code, print text or code message
  static constexpr int kFinishedWithErrors = 6;

  UIMessage(int target, int kind) : target_(target), kind_(kind) {}

  int getTarget() const { return target_; }
  int getKind() const { return kind_; }
  Menu* getArg() const { return arg_; }
  void setArg(Menu* menu) { arg_ = menu; }
  Data* getData() const { return data_; }
  void setData(Data* data) { data_ = data; }
  int getReturnCode() const { return returnCode_; }
  void setReturnCode(int code) { returnCode_ = code; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }

  // The fixed message of `code`; the message of -1 for a code not in the table.
  static std::string getReturnCodeText(int code);

 private:
  int target_;
  Menu* arg_ = nullptr;
  Data* data_ = nullptr;
  int returnCode_ = 0;
  int kind_;
  std::string text_;
};

class UIReply {
 public:
  static constexpr int kStart = 0;     // call Start of `target`
  static constexpr int kAnswered = 1;  // call onInput(arg) of `target`
  static constexpr int kExit = 2;      // end the run with `returnCode`

  UIReply(int target, int kind) : target_(target), kind_(kind) {}

  int getTarget() const { return target_; }
  int getKind() const { return kind_; }
  Menu* getArg() const { return arg_; }
  void setArg(Menu* menu) { arg_ = menu; }
  int getReturnCode() const { return returnCode_; }
  void setReturnCode(int code) { returnCode_ = code; }

 private:
  int target_;
  Menu* arg_ = nullptr;
  int returnCode_ = 0;
  int kind_;
};
