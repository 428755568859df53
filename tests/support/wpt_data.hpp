#pragma once

// Loading web-platform-tests JSON data from tests/data.

#include <nlohmann/json.hpp>
#include <string>

namespace shell::testing {

// Reads `path` (relative to tests/data) as JSON. Escaped lone surrogates
// ("\ud900") become U+FFFD first, as JavaScript does when such a string is
// handed to the URL API.
nlohmann::json load_wpt_json(const std::string& path);

}  // namespace shell::testing
