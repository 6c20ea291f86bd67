#pragma once
// Absolute URLs as the updater handles them: parsed and written back in a normal form, and the
// endpoint templates that put the running program's details into an endpoint.
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace moravel::updater {

// Parses an absolute URL and returns its normal form: scheme in lower case, an empty path
// written as "/", and the characters that may not appear literally percent-encoded ("{", "}",
// quotes, angle brackets, backquote and non-ASCII bytes in the path; quotes, angle brackets,
// the apostrophe and non-ASCII bytes in the query). Braces in the query therefore stay as they
// are, while braces in the path become %7B and %7D. The error is the URL parser's message.
Result<std::string> parse_url(std::string_view text);

// The scheme of a URL in normal form ("https").
std::string_view url_scheme(std::string_view normalized_url);

// Control characters (0x00-0x1F, 0x7F), bytes of 0x80 and above, and "+" as %XX (upper-case hex).
std::string percent_encode_version(std::string_view version);

struct EndpointValues {
  std::string current_version;  // canonical semantic version, not yet encoded
  std::string target;           // operating system name: "linux"
  std::string arch;             // "x86_64"
  std::string bundle_type;      // installer name of the package kind, or "unknown"
};

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, first in their
// percent-encoded form (as they appear in a parsed path), then in their literal form (as they
// appear in a query), each everywhere it occurs.
std::string render_endpoint(std::string_view url, const EndpointValues& values);

}  // namespace moravel::updater
