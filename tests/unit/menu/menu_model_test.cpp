/*
 * Table-driven checks of the platform menu model's pure helpers: mnemonic_label rewrites
 * access-key marks, standard_label and about_label give the built-in labels, and validate_menu
 * accepts or refuses a whole Menu with a message. Each row is one case, traced with SCOPED_TRACE
 * so that a failure names its input.
 */
#include <gtest/gtest.h>

#include "platform/menu.hpp"

namespace moravel::platform {
namespace {

TEST(MnemonicLabel, TurnsAccessKeyMarksIntoMnemonics) {
  struct Case {
    const char* label;
    const char* mnemonic;
  };
  // A single ampersand becomes an underscore before the next character, and a doubled ampersand
  // becomes one literal ampersand. Each existing underscore is doubled so it stays literal, and a
  // trailing ampersand with nothing after it is kept. "&_x" shows both rules at once: the mark
  // gives one underscore and the literal underscore gives two more.
  const Case cases[] = {
      {"Cu&t", "Cu_t"},
      {"&Copy", "_Copy"},
      {"Select &All", "Select _All"},
      {"C&lose Window", "C_lose Window"},
      {"Undo", "Undo"},
      {"Check for Updates\u2026", "Check for Updates\u2026"},
      {"Save && Quit", "Save & Quit"},
      {"snake_case", "snake__case"},
      {"&_x", "__x"},
      {"trailing&", "trailing&"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(mnemonic_label(c.label), c.mnemonic);
  }
}

TEST(StandardLabel, MarksTheUsualAccessKeys) {
  struct Case {
    StandardMenuItem item;
    const char* label;
  };
  // Undo and Redo carry no access key, and Separator has an empty label.
  const Case cases[] = {
      {StandardMenuItem::Undo, "Undo"},
      {StandardMenuItem::Redo, "Redo"},
      {StandardMenuItem::Cut, "Cu&t"},
      {StandardMenuItem::Copy, "&Copy"},
      {StandardMenuItem::Paste, "&Paste"},
      {StandardMenuItem::SelectAll, "Select &All"},
      {StandardMenuItem::Minimize, "&Minimize"},
      {StandardMenuItem::Maximize, "Ma&ximize"},
      {StandardMenuItem::CloseWindow, "C&lose Window"},
      {StandardMenuItem::Separator, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(standard_label(c.item), c.label);
  EXPECT_EQ(about_label(), "&About");
}

TEST(ValidateMenu, RefusesItemsThatCannotBeCreated) {
  struct Case {
    const char* name;
    Menu menu;
    const char* error;  // nullptr: accepted
  };
  const AboutMetadata about{"Moravel", "0.1.0", "Copyright", "https://moravel.test"};
  // A nullptr error means the menu must validate. An accelerator that cannot be parsed, such as
  // "Hyper+Q", is not a validation error, so accelerators are checked apart from validate_menu.
  const Case cases[] = {
      {"complete",
       Menu{{Submenu{"File", true, {CustomMenuItem{"a:b", "A", true, "CmdOrCtrl+Q"}, StandardMenuItem::Separator}},
             Submenu{"Help", true, {AboutMenuItem{about}}}}},
       nullptr},
      {"bad accelerator is not an error", Menu{{Submenu{"File", true, {CustomMenuItem{"a:b", "A", true, "Hyper+Q"}}}}},
       nullptr},
      {"submenu without label", Menu{{Submenu{"", true, {}}}}, "a submenu has no label"},
      {"item without id", Menu{{Submenu{"File", true, {CustomMenuItem{"", "A", true, std::nullopt}}}}},
       "a custom item in \"File\" has no id"},
      {"item without label", Menu{{Submenu{"View", true, {CustomMenuItem{"x:y", "", true, std::nullopt}}}}},
       "the menu item \"x:y\" has no label"},
      {"nameless about", Menu{{Submenu{"Help", true, {AboutMenuItem{AboutMetadata{}}}}}},
       "the About item in \"Help\" names no program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto valid = validate_menu(c.menu);
    if (c.error == nullptr) {
      EXPECT_TRUE(valid) << valid.error().message;
    } else {
      ASSERT_FALSE(valid);
      EXPECT_EQ(valid.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace moravel::platform
