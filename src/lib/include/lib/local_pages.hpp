#pragma once
// The shell's built-in pages, shown in place of the app when it cannot be shown.
#include <string>
#include <string_view>

namespace moravel {

struct LocalPage {
  std::string_view heading;
  std::string_view reason;  // plain words; escaped when rendered
  std::string_view action;  // the button's label
  std::string_view target;  // where the button goes: the app URL
};

std::string render_local_page(std::string_view product_name, const LocalPage& page);

std::string escape_html(std::string_view text);

}  // namespace moravel
