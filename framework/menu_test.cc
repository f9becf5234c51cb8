/*
 * Tests the menu factory, the per-item state of a list menu, and how the command-line console
 * display shows text display objects. Each test builds its objects directly. The display test
 * gives the display empty input and output string streams, so everything it prints can be read
 * back from `out`.
 */
#include "framework/menu.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/display_data.h"
#include "framework/cli_console_display.h"
#include "framework/ui_thread.h"
#include "platform/testing/recording_logger.h"
#include "platform/console/fake_console.h"

namespace {

// For each type, the factory must return the matching subclass, keep the type and title it was
// given, and start with an empty result.
TEST(Menus, FactoryBuildsTheClassOfTheType) {
  struct Case {
    int type;
    bool (*isClass)(Menu*);
  };
  // Type 7 is none of the five named types, and the factory is expected to return a plain Menu for
  // it.
  const Case cases[] = {
      {Menu::kList, [](Menu* m) { return dynamic_cast<ListMenu*>(m) != nullptr; }},
      {Menu::kEntry, [](Menu* m) { return dynamic_cast<EntryMenu*>(m) != nullptr; }},
      {Menu::kSelection, [](Menu* m) { return dynamic_cast<SelectionMenu*>(m) != nullptr; }},
      {Menu::kBoolean, [](Menu* m) { return dynamic_cast<BooleanMenu*>(m) != nullptr; }},
      {Menu::kAuthentication, [](Menu* m) { return dynamic_cast<AuthenticationMenu*>(m) != nullptr; }},
      {7, [](Menu* m) { return typeid(*m) == typeid(Menu); }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Menu> menu = createMenu(c.type, "title", "text");
    EXPECT_TRUE(c.isClass(menu.get())) << c.type;
    EXPECT_EQ(menu->getType(), c.type);
    EXPECT_EQ(menu->getTitle(), "title");
    EXPECT_EQ(menu->getResult(), "");
  }
}

TEST(Menus, ListMenuKeepsOneFlagAndNotePerItem) {
  ListMenu list(Menu::kList, "", "");
  // Each item is a list of name/value pairs; every item here has a "name" pair and a "version"
  // pair.
  for (const char* name : {"a", "b", "c"}) list.addItem({{{"name", name}, {"version", "1"}}});
  ASSERT_EQ(list.getItemCount(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(list.isSelected(i));
    EXPECT_EQ(list.getNote(i), "");
  }
  list.setSelected(1, true);
  EXPECT_TRUE(list.isSelected(1));
  // Index 2 is the third item added, "c"; the value is the second member of the returned pair.
  EXPECT_EQ(list.getItemField(2, 0, 0).second, "c");
  // With three items, valid indexes are 0 to 2, so index 3 must throw.
  EXPECT_THROW(list.setSelected(3, true), std::out_of_range);
}

TEST(DisplayObjects, TextDataShowsOnlyItsDetail) {
  std::istringstream in;
  std::ostringstream out;
  FakeConsole console;
  RecordingLogger logger;
  CLIConsoleDisplay display(ConsoleSettings{}, in, out, console, &logger);
  std::unique_ptr<Data> data = createData(Data::kText);
  // The text set here must not be printed: the display prints only the detail.
  data->setText("not shown");
  display.displayData(data.get());
  EXPECT_EQ(out.str(), "");
  dynamic_cast<TextData&>(*data).setDetail("shown");
  display.displayData(data.get());
  EXPECT_EQ(out.str(), "shown");
  EXPECT_NE(dynamic_cast<StatusData*>(createData(Data::kStatus).get()), nullptr);
  // Type 5 is none of the handled types, so a plain Data is expected.
  EXPECT_EQ(typeid(*createData(5)), typeid(Data));
}

}  // namespace
