#pragma once
// Requests for user input. A controller creates a menu, posts it to the
// console thread, and receives the same object back, answered, through
// onInput. Posting hands it over (QLXController::postMenu): the console
// thread object keeps it until the run ends, so it outlives every message and
// reply that points to it; the console never copies it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One row of a list: lines of (name, value) pairs. The value of the first
// pair of the first line is the row's headline.
using MenuLine = std::vector<std::pair<std::string, std::string>>;
using MenuItem = std::vector<MenuLine>;

class Menu {
 public:
  static constexpr int kList = 1;
  static constexpr int kEntry = 2;
  static constexpr int kSelection = 3;
  static constexpr int kBoolean = 4;
  static constexpr int kAuthentication = 5;

  Menu(int type, std::string title, std::string text)
      : type_(type), title_(std::move(title)), text_(std::move(text)) {}
  virtual ~Menu() = default;

  int getType() const { return type_; }
  std::string getTitle() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  std::string getResult() const { return result_; }
  void setResult(const std::string& result) { result_ = result; }
  // Set by the console when the input ended while the menu was asked, so a
  // controller does not ask again where no one can answer.
  bool inputEnded() const { return inputEnded_; }
  void setInputEnded(bool ended) { inputEnded_ = ended; }

 private:
  int type_;
  bool inputEnded_ = false;
  std::string title_;
  std::string text_;
  std::string result_;
};

// A list of rows the user may select or deselect one by one.
class ListMenu : public Menu {
 public:
  using Menu::Menu;
  // Appends the row with its selection flag (false) and its note (empty),
  // so the three lists always have the same length.
  void addItem(MenuItem item);
  const std::vector<MenuItem>& getItems() const { return items_; }
  const MenuItem& getItem(size_t i) const { return items_.at(i); }
  std::pair<std::string, std::string> getItemField(size_t i, size_t line, size_t pair) const;
  size_t getItemCount() const { return items_.size(); }
  void setSelected(size_t i, bool flag) { selected_.at(i) = flag; }
  bool isSelected(size_t i) const { return selected_.at(i); }
  std::string getNote(size_t i) const { return notes_.at(i); }
  void setNote(size_t i, const std::string& note) { notes_.at(i) = note; }

 private:
  std::vector<MenuItem> items_;
  std::vector<bool> selected_;
  std::vector<std::string> notes_;
};

// Prompts answered with one line of text each.
class EntryMenu : public Menu {
 public:
  using Menu::Menu;
  // Appends one entry (prompt, empty value) per prompt.
  void setPrompts(const std::vector<std::string>& prompts);
  size_t getEntryCount() const { return entries_.size(); }
  std::pair<std::string, std::string> getEntry(size_t i) const { return entries_.at(i); }
  void setValue(size_t i, const std::string& value) { entries_.at(i).second = value; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// One option chosen from a list.
class SelectionMenu : public Menu {
 public:
  using Menu::Menu;
  std::vector<std::string> getOptions() const { return options_; }
  void setOptions(const std::vector<std::string>& options) { options_ = options; }
  int getSelection() const { return selection_; }
  void setSelection(int selection) { selection_ = selection; }

 private:
  std::vector<std::string> options_;
  int selection_ = 0;
};

// A yes/no question: entry 0 holds the question, its value "YES" or "NO".
class BooleanMenu : public EntryMenu {
 public:
  using EntryMenu::EntryMenu;
};

// Credentials: the last entry is read without echo.
class AuthenticationMenu : public EntryMenu {
 public:
  using EntryMenu::EntryMenu;
};

// A new menu of the class of `type` (a plain Menu for an unknown type), with
// an empty result.
std::unique_ptr<Menu> createMenu(int type, const std::string& title, const std::string& text);
