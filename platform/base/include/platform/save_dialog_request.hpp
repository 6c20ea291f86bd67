#pragma once
// What the save-file chooser is asked to show, as plain values.
#include <filesystem>
#include <optional>
#include <string>

namespace moravel::platform {

struct SaveDialogRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;       // the folder the dialog opens in
  std::optional<std::filesystem::path> preselected;  // an existing file to select, instead of `name`
  std::optional<std::string> name;                   // put into the name field
  bool confirm_overwrite = true;
};

}  // namespace moravel::platform
