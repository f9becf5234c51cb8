#pragma once
// Display objects: something a controller wants shown, posted in a kind-1
// console message. Posting hands it over (QLXController::postData): the
// console thread object keeps it until the run ends.

#include <memory>
#include <string>
#include <vector>

#include "framework/menu.h"

class Data {
 public:
  static constexpr int kText = 0;
  static constexpr int kStatus = 1;

  explicit Data(int type) : type_(type) {}
  virtual ~Data() = default;

  int getType() const { return type_; }
  std::string getText() const { return text_; }
  void setText(const std::string& text) { text_ = text; }

 private:
  int type_;
  std::string text_;
};

// Shows only its detail text (not the text of the base).
class TextData : public Data {
 public:
  using Data::Data;
  std::string getDetail() const { return detail_; }
  void setDetail(const std::string& detail) { detail_ = detail; }

 private:
  std::string detail_;
};

// Rows in the same three-level form as the rows of a ListMenu.
class StatusData : public Data {
 public:
  using Data::Data;
  void addItem(const MenuItem& item) { items_.push_back(item); }
  std::vector<MenuItem> getItems() const { return items_; }
  std::pair<std::string, std::string> getItemField(size_t i, size_t line, size_t pair) const {
    return items_.at(i).at(line).at(pair);
  }

 private:
  std::vector<MenuItem> items_;
};

// A new display object of the class of `type` (a plain Data for an unknown
// type), with an empty text.
std::unique_ptr<Data> createData(int type);
