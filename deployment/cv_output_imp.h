#pragma once
// The chassis step's output sink: the library's console lines become
// messages of the console thread, its log lines entries of the core log
// ("QLCV: " + text), shown on the console too in verbose mode.

#include <string>

#include "platform/qlcv/qlcv.h"

class CVController;

class CVOutputImp : public CVOutputInterface {
 public:
  explicit CVOutputImp(CVController* owner) : owner_(owner) {}

  void print(std::string text) override;
  void printLine(std::string text) override;
  void logInfo(std::string text) override;
  void log(int level, std::string text) override;
  void logError(std::string text) override;
  // `format` is always the library's own text; the result is not cut short.
  void printFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  ~CVOutputImp() override = default;
  void printText(std::string text) override;

 private:
  CVController* owner_;
};
