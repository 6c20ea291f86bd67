/*
 * Renders the shell's built-in pages from one self-contained HTML template, filling in the product
 * name, heading, reason, button label and button target by name, each HTML-escaped first. The
 * button's click reads its target from the data-target attribute, so the address is only ever
 * attribute text and never becomes part of the script itself.
 */
#include "lib/local_pages.hpp"

#include <fmt/format.h>

namespace moravel {
namespace {

// Calm, in the app's colours, and self-contained: no network, no scripts but the button's.
constexpr std::string_view page_template = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{product}</title>
<meta name="color-scheme" content="light dark">
<style>
  :root {{ color-scheme: light dark; --bg: #E6E6E0; --ink: #1E2B29; --muted: #5D6B67; --accent: #2F4A45; }}
  @media (prefers-color-scheme: dark) {{ :root {{ --bg: #1D2321; --ink: #E6E6E0; --muted: #A8B2AE; --accent: #8FB3A9; }} }}
  html, body {{ height: 100%; margin: 0; background: var(--bg); color: var(--ink);
    font: 16px/1.5 "Cantarell", "Noto Sans", sans-serif; }}
  main {{ height: 100%; display: flex; flex-direction: column; align-items: center; justify-content: center;
    text-align: center; padding: 0 2rem; box-sizing: border-box; }}
  .product {{ letter-spacing: .08em; text-transform: uppercase; font-size: .8rem; color: var(--muted); }}
  h1 {{ font-weight: 600; font-size: 1.6rem; margin: .6rem 0; }}
  p {{ max-width: 32rem; color: var(--muted); margin: 0 0 1.6rem; }}
  button {{ font: inherit; padding: .55rem 1.4rem; border-radius: .5rem; border: 0; cursor: pointer;
    background: var(--accent); color: var(--bg); }}
</style></head>
<body><main>
  <div class="product">{product}</div>
  <h1>{heading}</h1>
  <p id="reason">{reason}</p>
  <button id="action" autofocus data-target="{target}" onclick="location.href = this.dataset.target">{action}</button>
</main></body></html>
)html";

}  // namespace

// Replaces the five characters that can end a text run, an attribute value or an entity; every
// other byte, multi-byte UTF-8 included, is copied unchanged. The reserve fits text that needs no
// escaping; for example "a<b" grows to "a&lt;b".
std::string escape_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string render_local_page(std::string_view product_name, const LocalPage& page) {
  // The template's doubled braces are literal CSS braces for fmt, and only these five names are
  // substituted. The target is escaped like the rest because it lands inside a double-quoted
  // attribute.
  return fmt::format(page_template, fmt::arg("product", escape_html(product_name)),
                     fmt::arg("heading", escape_html(page.heading)), fmt::arg("reason", escape_html(page.reason)),
                     fmt::arg("action", escape_html(page.action)), fmt::arg("target", escape_html(page.target)));
}

}  // namespace moravel
