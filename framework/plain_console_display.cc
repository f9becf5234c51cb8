/*
 * Writes texts to the stream as they are, flushing each one; shows only text display objects, and
 * answers any menu with null.
 */
#include "framework/plain_console_display.h"

void PlainConsoleDisplay::print(const std::string& text) {
  out_ << text;
  out_.flush();
}

void PlainConsoleDisplay::displayData(Data* data) {
  if (auto* text = dynamic_cast<TextData*>(data); text != nullptr && data->getType() == Data::kText) {
    print(text->getDetail());
  }
}

Menu* PlainConsoleDisplay::displayMenu(Menu*, IUIThread&) { return nullptr; }
