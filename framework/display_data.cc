/*
 * Builds a display object of the class that matches its type code, falling back to plain Data.
 */
#include "framework/display_data.h"

std::unique_ptr<Data> createData(int type) {
  switch (type) {
    case Data::kText: return std::make_unique<TextData>(type);
    case Data::kStatus: return std::make_unique<StatusData>(type);
    default: return std::make_unique<Data>(type);
  }
}
