/*
 * Builds the application menu from the test build configuration and flattens it into one Row per
 * item, so the whole tree can be compared in order with an expected table. The other tests check
 * the About item's build metadata and that every accelerator parses. The last one checks that
 * menu_command_for maps only the exact custom item ids to MenuCommand values.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "menu/menu.hpp"
#include "platform/menu_accelerator.hpp"
#include "support/test_build_config.hpp"

namespace moravel {
namespace {

using platform::AboutMenuItem;
using platform::CustomMenuItem;
using platform::StandardMenuItem;

// One row per item, in menu order: submenu, then what the item is.
struct Row {
  std::string submenu;
  // rows_of also writes "separator" here for the separator standard item.
  std::string kind;  // "custom", "standard" or "about"
  std::string label;
  std::string id;
  std::string accelerator;
};

// Walks the submenus in order and asserts along the way that every submenu and custom item is
// enabled, so a disabled entry fails the calling test even when the rows match. An item that is
// neither custom nor About is read with std::get as a StandardMenuItem, which throws if the
// variant holds anything else.
std::vector<Row> rows_of(const platform::Menu& menu) {
  std::vector<Row> rows;
  for (const auto& submenu : menu.submenus) {
    EXPECT_TRUE(submenu.enabled) << submenu.label;
    for (const auto& item : submenu.items) {
      if (const auto* custom = std::get_if<CustomMenuItem>(&item)) {
        EXPECT_TRUE(custom->enabled) << custom->label;
        rows.push_back({submenu.label, "custom", custom->label, custom->id, custom->accelerator.value_or("")});
      } else if (std::holds_alternative<AboutMenuItem>(item)) {
        // The About row's label comes from about_label and not from the item's metadata, so the
        // metadata is checked in its own test.
        rows.push_back({submenu.label, "about", std::string(platform::about_label()), "", ""});
      } else {
        const auto standard = std::get<StandardMenuItem>(item);
        rows.push_back({submenu.label, standard == StandardMenuItem::Separator ? "separator" : "standard",
                        std::string(platform::standard_label(standard)), "", ""});
      }
    }
  }
  return rows;
}

BuildConfig test_config() { return testing::test_build_config(); }

TEST(ApplicationMenu, HasTheFiveSubmenusInOrder) {
  const std::vector<Row> expected = {
      {"File", "custom", "Capture a Thought", "moravel:menu:capture", "CmdOrCtrl+Alt+Shift+O"},
      {"File", "separator", "", "", ""},
      {"File", "custom", "Quit Moravel", "moravel:menu:quit", "CmdOrCtrl+Q"},
      {"Edit", "standard", "Undo", "", ""},
      {"Edit", "standard", "Redo", "", ""},
      {"Edit", "separator", "", "", ""},
      {"Edit", "standard", "Cu&t", "", ""},
      {"Edit", "standard", "&Copy", "", ""},
      {"Edit", "standard", "&Paste", "", ""},
      {"Edit", "standard", "Select &All", "", ""},
      {"View", "custom", "Reload", "moravel:menu:reload", "CmdOrCtrl+R"},
      {"Window", "standard", "&Minimize", "", ""},
      {"Window", "standard", "Ma&ximize", "", ""},
      {"Window", "separator", "", "", ""},
      {"Window", "standard", "C&lose Window", "", ""},
      {"Help", "custom", "Moravel Website", "moravel:menu:homepage", ""},
      {"Help", "custom", "Check for Updates\xE2\x80\xA6", "moravel:menu:check-updates", ""},
      {"Help", "separator", "", "", ""},
      {"Help", "about", "&About", "", ""},
  };
  const std::vector<Row> rows = rows_of(application_menu(test_config()));
  // The sizes are asserted first so that the indexed loop below never reads past either vector.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].submenu, expected[i].submenu);
    EXPECT_EQ(rows[i].kind, expected[i].kind);
    EXPECT_EQ(rows[i].label, expected[i].label);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].accelerator, expected[i].accelerator);
  }
  EXPECT_TRUE(platform::validate_menu(application_menu(test_config())));
}

TEST(ApplicationMenu, AboutCarriesTheBuildMetadata) {
  const platform::Menu menu = application_menu(test_config());
  // The About item must be the last item of the last submenu, as the expected table lists it;
  // std::get throws if that slot holds another kind of item.
  const auto& about = std::get<AboutMenuItem>(menu.submenus.back().items.back()).metadata;
  EXPECT_EQ(about.name, "Moravel");
  EXPECT_EQ(about.version, "0.1.0");
  EXPECT_EQ(about.copyright, "Copyright \u00a9 2026 Moravel Labs");
  EXPECT_EQ(about.website, "https://moravel.test");
}

TEST(ApplicationMenu, EveryAcceleratorParses) {
  for (const auto& row : rows_of(application_menu(test_config()))) {
    // rows_of writes an empty string for an item without an accelerator, and those items are
    // skipped.
    if (row.accelerator.empty()) continue;
    SCOPED_TRACE(row.accelerator);
    EXPECT_TRUE(platform::parse_accelerator(row.accelerator));
  }
}

TEST(MenuCommandFor, MatchesTheFiveIdsExactly) {
  struct Case {
    const char* id;
    std::optional<MenuCommand> command;
  };
  // Matching is exact: another letter case, a trailing space, an empty suffix and an unknown
  // suffix all give nullopt.
  const Case cases[] = {
      {"moravel:menu:capture", MenuCommand::Capture},
      {"moravel:menu:quit", MenuCommand::Quit},
      {"moravel:menu:reload", MenuCommand::Reload},
      {"moravel:menu:homepage", MenuCommand::Homepage},
      {"moravel:menu:check-updates", MenuCommand::CheckUpdates},
      {"MORAVEL:MENU:QUIT", std::nullopt},
      {"moravel:menu:quit ", std::nullopt},
      {"moravel:menu:", std::nullopt},
      {"moravel:menu:print", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(menu_command_for(c.id), c.command);
  }
}

}  // namespace
}  // namespace moravel
