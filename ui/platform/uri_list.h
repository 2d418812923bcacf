#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::ui::platform {

// Local path of a file URI ("file:///a%20b", "file://localhost/x"); empty for
// other schemes, other hosts, bad escapes and encoded NUL or slash-less paths.
std::optional<std::string> fileUriToPath(std::string_view uri, std::string_view localHostName = {});

// Every local path in a text/uri-list body (CRLF or LF lines, # comments).
std::vector<std::string> decodeUriList(std::string_view body, std::string_view localHostName = {});

// A file URI for an absolute path, escaping everything but unreserved characters and '/'.
std::string pathToFileUri(std::string_view path);

}  // namespace varnholt::ui::platform
