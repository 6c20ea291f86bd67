/*
 * Checks the window-state file. parse_states reads a JSON object mapping window labels to records
 * and rejects the whole text on any fault. serialize_states writes a fixed layout that parses back
 * to equal states. On disk, write_state_file replaces the file, and read_state_file turns a
 * missing or unreadable file into empty states, each test using its own temporary directory.
 */
#include "window_state/state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ws = moravel::window_state;
namespace fs = std::filesystem;

namespace {

// All ten keys on one line, with ", " between fields and fullscreen last, which record_with
// depends on.
const std::string complete_record = R"({"width": 1280, "height": 832, "x": -10, "y": 40, "prev_x": 3, "prev_y": 4,)"
                                    R"( "maximized": true, "visible": false, "decorated": false, "fullscreen": true})";

// `complete_record` with one field's text replaced, or removed when `value` is empty.
std::string record_with(const std::string& key, const std::string& value) {
  std::string record = complete_record;
  // Quoting the key keeps "x" from matching inside "prev_x"; the key must be one of the record's
  // ten.
  const std::string quoted = "\"" + key + "\": ";
  const auto start = record.find(quoted);
  // end is the comma or brace that closes the value.
  auto end = record.find_first_of(",}", start);
  if (value.empty()) {
    const bool last = record[end] == '}';
    // Removing the last field cuts back to the comma before it; any other field goes together with
    // the ", " after it, hence end + 2.
    return last ? record.substr(0, record.rfind(',', start)) + "}" : record.erase(start, end + 2 - start);
  }
  // Replaces only the value text, so a value containing a comma and a second key yields a field
  // named twice.
  return record.replace(start + quoted.size(), end - start - quoted.size(), value);
}

std::string file_of(const std::string& record) { return R"({"main": )" + record + "}"; }

TEST(StateFileParse, ACompleteRecordIsReadFieldByField) {
  auto states = ws::parse_states(file_of(complete_record));
  ASSERT_TRUE(states) << states.error().message;
  ASSERT_EQ(states->size(), 1u);
  const ws::SavedWindowState expected{1280, 832, -10, 40, 3, 4, true, false, false, true};
  EXPECT_EQ(states->at("main"), expected);
}

// Sizes take the unsigned 32-bit range and positions the signed one, written as plain integers (-0
// passes, 12.0 and 1e3 do not). Flags take only true and false, and every key must be present.
TEST(StateFileParse, EveryFieldIsRequiredWithItsTypeAndRange) {
  struct Case {
    const char* key;
    const char* value;  // "" removes the key
    bool accepted;
  };
  const Case cases[] = {
      {"width", "", false},
      {"width", "4294967295", true},
      {"width", "4294967296", false},
      {"width", "-1", false},
      {"width", "12.0", false},
      {"width", "\"1280\"", false},
      {"height", "", false},
      {"height", "0", true},
      {"height", "-0", true},
      {"height", "1e3", false},
      {"height", "null", false},
      {"x", "", false},
      {"x", "-2147483648", true},
      {"x", "2147483647", true},
      {"x", "2147483648", false},
      {"x", "-2147483649", false},
      {"x", "1.5", false},
      {"y", "", false},
      {"y", "true", false},
      {"prev_x", "", false},
      {"prev_x", "-5", true},
      {"prev_x", "[1]", false},
      {"prev_y", "", false},
      {"prev_y", "99999999999", false},
      {"maximized", "", false},
      {"maximized", "false", true},
      {"maximized", "1", false},
      {"visible", "", false},
      {"visible", "\"true\"", false},
      {"decorated", "", false},
      {"decorated", "null", false},
      {"fullscreen", "", false},
      {"fullscreen", "0", false},
  };
  for (const Case& c : cases) {
    const std::string text = file_of(record_with(c.key, c.value));
    SCOPED_TRACE(text);
    EXPECT_EQ(ws::parse_states(text).has_value(), c.accepted);
  }
}

// Inserted right after the opening brace, so the unknown keys and their nested values must be
// skipped before the known ones are read.
TEST(StateFileParse, UnknownKeysAreSkipped) {
  std::string record = complete_record;
  record.insert(1, R"("extra": {"nested": [1, 2, {"deep": null}]}, "zoom": 1.5, )");
  auto states = ws::parse_states(file_of(record));
  ASSERT_TRUE(states) << states.error().message;
  EXPECT_EQ(states->at("main").width, 1280u);
}

// Nothing is kept from a text that fails, even when only one record is wrong.
TEST(StateFileParse, ABadDocumentOrOneBadRecordDiscardsEverything) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not json", "window state"},
      {"truncated", file_of(complete_record).substr(0, 60)},
      {"trailing text", file_of(complete_record) + " x"},
      {"an array", "[" + complete_record + "]"},
      {"a record that is not an object", R"({"main": 5})"},
      {"a field named twice", file_of(record_with("width", "1, \"width\": 1280"))},
      {"one bad record among good ones",
       R"({"main": )" + complete_record + R"(, "other": )" + record_with("fullscreen", "") + "}"},
      {"not UTF-8", "{\"m\xff\": " + complete_record + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ws::parse_states(c.text).has_value());
  }
}

TEST(StateFileParse, AnEmptyObjectAndSeveralWindowsAreFine) {
  auto empty = ws::parse_states("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto two = ws::parse_states(R"({"main": )" + complete_record + R"(, "second": )" + complete_record + "}");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

// Two-space indents, one field per line, and no newline after the final brace.
TEST(StateFileWrite, OneWindowIsFourteenLinesInTheFixedOrder) {
  const ws::SavedStates states{{"main", {1280, 832, 160, -84, 0, 7, false, true, true, false}}};
  const std::string expected =
      "{\n"
      "  \"main\": {\n"
      "    \"width\": 1280,\n"
      "    \"height\": 832,\n"
      "    \"x\": 160,\n"
      "    \"y\": -84,\n"
      "    \"prev_x\": 0,\n"
      "    \"prev_y\": 7,\n"
      "    \"maximized\": false,\n"
      "    \"visible\": true,\n"
      "    \"decorated\": true,\n"
      "    \"fullscreen\": false\n"
      "  }\n"
      "}";
  EXPECT_EQ(ws::serialize_states(states), expected);
}

TEST(StateFileWrite, EmptyAndRoundTrip) {
  EXPECT_EQ(ws::serialize_states({}), "{}");
  // Extremes of each range, and a label with non-ASCII bytes and quotes that must be escaped; the
  // second record is the default one.
  const ws::SavedStates states{
      {"main", {4294967295u, 1, -2147483647 - 1, 2147483647, -1, 1, true, false, false, true}},
      {"l\xc3\xa4"
       "bel \"quoted\"",
       {}},
  };
  auto back = ws::parse_states(ws::serialize_states(states));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, states);
}

class StateFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/moravel-window-state-XXXXXX";
    // mkdtemp fills in the X's of pattern in place; root_ copies the result before pattern goes
    // out of scope.
    root_ = mkdtemp(pattern);
    // Two directory levels that do not exist yet, so the first write has to create them.
    file_ = root_ / "config" / "app.id" / ".window-state.json";
  }
  void TearDown() override {
    // Owner permissions are added back first so remove_all can enter and delete everything.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
  fs::path file_;
};

TEST_F(StateFileOnDisk, PathIsTheConfigurationHomeAndAppId) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // A copy, since setenv may overwrite the text getenv pointed at; the variable is put back
  // afterwards so later tests see the real value.
  const std::string restore = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
  EXPECT_EQ(ws::state_file_path("a.b-c"), root_ / "cfg" / "a.b-c" / ".window-state.json");
  if (saved) {
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(StateFileOnDisk, WritingCreatesTheDirectoryAndReplacesTheWholeFile) {
  ASSERT_TRUE(ws::write_state_file(file_, std::string(500, 'x')));
  // A shorter second write must leave no tail of the 500 x's.
  ASSERT_TRUE(ws::write_state_file(file_, "{}"));
  EXPECT_EQ(content(file_), "{}");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(ws::read_state_file(file_).empty());
}

TEST_F(StateFileOnDisk, AFailedWriteKeepsThePreviousContent) {
  const std::string previous = ws::serialize_states({{"main", {640, 480, 1, 2, 0, 0, false, true, true, false}}});
  ASSERT_TRUE(ws::write_state_file(file_, previous));
  // Stands for a full or read-only disk (root ignores permissions): a directory sits where the
  // replacement's new file would go, so the replacement cannot even start.
  fs::create_directory(file_.string() + "." + std::to_string(getpid()) + ".tmp");
  auto written = ws::write_state_file(file_, "{}");
  EXPECT_FALSE(written);
  // The failed write leaves the earlier content byte for byte, and it still reads back.
  EXPECT_EQ(content(file_), previous);
  EXPECT_EQ(ws::read_state_file(file_).at("main").width, 640u);
}

TEST_F(StateFileOnDisk, AMissingOrBrokenFileReadsAsEmpty) {
  EXPECT_TRUE(ws::read_state_file(file_).empty());
  // A record missing its fullscreen key makes the whole file read as empty.
  ASSERT_TRUE(ws::write_state_file(file_, file_of(record_with("fullscreen", ""))));
  EXPECT_TRUE(ws::read_state_file(file_).empty());
  ASSERT_TRUE(ws::write_state_file(file_, file_of(complete_record)));
  EXPECT_EQ(ws::read_state_file(file_).at("main").x, -10);
}

}  // namespace
