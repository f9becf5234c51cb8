/*
 * Creates menus by type code and fills them. createMenu maps each known code to its class and
 * falls back to a plain Menu. addItem keeps a ListMenu's rows, flags and notes the same length.
 */
#include "framework/menu.h"

void ListMenu::addItem(MenuItem item) {
  items_.push_back(std::move(item));
  selected_.push_back(false);
  notes_.emplace_back();
}

std::pair<std::string, std::string> ListMenu::getItemField(size_t i, size_t line,
                                                           size_t pair) const {
  // at() throws std::out_of_range for a bad row, line or pair index instead of reading past the
  // end.
  return items_.at(i).at(line).at(pair);
}

void EntryMenu::setPrompts(const std::vector<std::string>& prompts) {
  // Appends rather than replaces, so a second call adds more entries after the first ones.
  for (const std::string& prompt : prompts) entries_.emplace_back(prompt, std::string());
}

std::unique_ptr<Menu> createMenu(int type, const std::string& title, const std::string& text) {
  switch (type) {
    case Menu::kList: return std::make_unique<ListMenu>(type, title, text);
    case Menu::kEntry: return std::make_unique<EntryMenu>(type, title, text);
    case Menu::kSelection: return std::make_unique<SelectionMenu>(type, title, text);
    case Menu::kBoolean: return std::make_unique<BooleanMenu>(type, title, text);
    case Menu::kAuthentication: return std::make_unique<AuthenticationMenu>(type, title, text);
    default: return std::make_unique<Menu>(type, title, text);
  }
}
