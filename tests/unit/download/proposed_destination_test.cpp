/*
 * Checks how a download's save path is proposed from a folder, a suggested name and the URL,
 * without touching any real file system. Each test passes an ExistsFn made by holding, which fixes
 * which paths count as taken for that case. The name is first cut to its last component, a
 * data-URL stem that only echoes the media type is replaced, and then a counter is added if the
 * name is taken. The proposal then decides how the save dialog opens, including whether an
 * existing file is preselected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "download/proposed_destination.hpp"

namespace fs = std::filesystem;
using namespace moravel::download;

namespace {

// A file system that holds exactly the given paths.
ExistsFn holding(std::set<fs::path> paths) {
  // The set is moved into the closure, so the returned function owns its own copy and stays valid
  // after the caller's set is gone.
  return [paths = std::move(paths)](const fs::path& path) { return paths.contains(path); };
}

// The cut is at the first dot, not the last, so "report.tar.gz" keeps ".tar.gz" whole and a later
// counter goes before the whole extension; a leading-dot name has an empty stem.
TEST(ProposedDestination, SplitsAtTheFirstDot) {
  const struct {
    const char* name;
    NameParts parts;
  } cases[] = {
      {"report.tar.gz", {"report", ".tar.gz"}}, {"Chapter 3.pdf", {"Chapter 3", ".pdf"}}, {"README", {"README", ""}},
      {".profile", {"", ".profile"}},           {"trailing.", {"trailing", "."}},         {"", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_name(c.name), c.parts);
  }
}

// Only the last path component survives, and a name that reduces to nothing, ".", ".." or a
// trailing slash becomes "Unknown"; a backslash stays an ordinary character of the name.
TEST(ProposedDestination, KeepsOnlyTheFinalComponentOfASuggestedName) {
  const struct {
    const char* suggested;
    const char* kept;
  } cases[] = {
      {"notes.txt", "notes.txt"},
      {"../../.bashrc", ".bashrc"},
      {"../../../etc/passwd", "passwd"},
      {"/etc/cron.d/job", "job"},
      {"sub/dir/file.txt", "file.txt"},
      {"..", "Unknown"},
      {".", "Unknown"},
      {"a/..", "Unknown"},
      {"dir/", "Unknown"},
      {"", "Unknown"},
      {"..notes", "..notes"},  // dots inside a name are only dots
      {"back\\slash.txt", "back\\slash.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(safe_file_name(c.suggested), c.kept);
  }
}

// Each proposal is checked as written and after lexical normalisation, so a ".." left in the file
// name cannot lead out of the folder.
TEST(ProposedDestination, TraversingNamesStayInTheFolder) {
  const fs::path folder = "/home/ann/Downloads";
  for (const char* suggested : {"../../x.sh", "../Downloads2/y", "/tmp/z", "..", "a/../../b"}) {
    SCOPED_TRACE(suggested);
    // holding({}) means no file exists, so no counter is added and only the cleaning of the name
    // is tested.
    const fs::path proposed = proposed_destination(folder, suggested, "https://localhost/f", holding({}));
    EXPECT_EQ(proposed.parent_path(), folder);
    EXPECT_NE(proposed.filename(), "..");
    EXPECT_NE(proposed.filename(), ".");
    EXPECT_EQ(proposed.lexically_normal().parent_path(), folder);
  }
}

// Going by the cases, a stem becomes "Unknown" only for a data URL whose text after its first
// slash equals the stem and holds a comma: "csv,a,b" for "data:text/csv,a,b" is replaced, but
// "plain" for "data:text/plain,hello" is not.
TEST(ProposedDestination, DataUrlStemsThatRepeatTheMediaTypeBecomeUnknown) {
  const struct {
    const char* name;
    const char* url;
    const char* stem;
    const char* expected;
  } cases[] = {
      {"repeats subtype and parameters", "data:text/plain;base64,SGk=", "plain;base64,SGk=", "Unknown"},
      {"repeats a bare subtype", "data:text/csv,a,b", "csv,a,b", "Unknown"},
      {"a name of its own", "data:text/plain;base64,SGk=", "notes", "notes"},
      {"subtype without the comma", "data:text/plain,hello", "plain", "plain"},
      {"not a data URL", "https://localhost/text/plain,x", "plain,x", "plain,x"},
      {"no slash in the URL", "data:,hello", ",hello", ",hello"},
      {"no comma after the slash", "data:text/plain", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stem_for_url(c.url, c.stem), c.expected);
  }
}

// The counter takes the first free number from 1, not one past the highest: with "a.txt" and "a
// (2).txt" taken, the proposal is "a (1).txt". With no folder, the bare name is proposed and
// checked as a relative path.
TEST(ProposedDestination, CountsPastExistingNames) {
  const fs::path d = "/home/ann/Downloads";
  const struct {
    const char* name;
    std::optional<fs::path> folder;
    const char* suggested;
    const char* url;
    std::set<fs::path> existing;
    fs::path expected;
  } cases[] = {
      {"free name", d, "report.tar.gz", "https://localhost/r", {}, d / "report.tar.gz"},
      {"taken once", d, "report.tar.gz", "https://localhost/r", {d / "report.tar.gz"}, d / "report (1).tar.gz"},
      {"taken twice",
       d,
       "report.tar.gz",
       "https://localhost/r",
       {d / "report.tar.gz", d / "report (1).tar.gz"},
       d / "report (2).tar.gz"},
      {"gap in the counter", d, "a.txt", "https://localhost/a", {d / "a.txt", d / "a (2).txt"}, d / "a (1).txt"},
      {"no extension", d, "README", "https://localhost/r", {d / "README"}, d / "README (1)"},
      {"data URL", d, "plain,hi", "data:text/plain,hi", {d / "Unknown"}, d / "Unknown (1)"},
      {"no folder", std::nullopt, "notes.txt", "https://localhost/n", {}, "notes.txt"},
      {"no folder, taken", std::nullopt, "notes.txt", "https://localhost/n", {"notes.txt"}, "notes (1).txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(proposed_destination(c.folder, c.suggested, c.url, holding(c.existing)), c.expected);
  }
}

// The dialog always gets the "Save File" title and overwrite confirmation. The proposal is
// preselected only when it has a folder and the file already exists there. An empty file name
// gives no name, and a name that is not valid UTF-8 reaches the dialog with its bad byte replaced.
TEST(ProposedDestination, OpensTheSaveDialogOnTheProposal) {
  const fs::path d = "/home/ann/Downloads";
  const struct {
    const char* name;
    fs::path proposed;
    std::set<fs::path> existing;
    std::optional<fs::path> folder;
    std::optional<std::string> file_name;
    std::optional<fs::path> preselected;
  } cases[] = {
      {"folder and name", d / "a.txt", {}, d, "a.txt", std::nullopt},
      {"the folder holds the name", d / "a.txt", {d / "a.txt"}, d, "a.txt", d / "a.txt"},
      {"no folder", "a.txt", {"a.txt"}, std::nullopt, "a.txt", std::nullopt},
      {"no name", d / "", {}, d, std::nullopt, std::nullopt},
      {"name not UTF-8", d / "caf\xE9.txt", {}, d, "caf\xEF\xBF\xBD.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto request = save_dialog_request(c.proposed, holding(c.existing));
    EXPECT_EQ(request.title, "Save File");
    EXPECT_TRUE(request.confirm_overwrite);
    EXPECT_EQ(request.folder, c.folder);
    EXPECT_EQ(request.name, c.file_name);
    EXPECT_EQ(request.preselected, c.preselected);
  }
}

}  // namespace
