/*
 * Reads a whole test data file and parses it as JSON, after replacing escapes of unpaired
 * surrogates in the raw text, since the parser rejects them.
 */
#include "tests/support/wpt_data.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace shell::testing {
namespace {

// The value of a "\uXXXX" escape at `i`, or -1.
int escape_at(const std::string& text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  return std::stoi(text.substr(i + 2, 4), nullptr, 16);
}

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const int unit = escape_at(text, i);
    if (unit < 0xd800 || unit > 0xdfff) {
      // Any other escape, copied whole so "\\u" is not read as an escape.
      out += text[i];
      out += text[i + 1];
      ++i;
      continue;
    }
    const int next = escape_at(text, i + 6);
    if (unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      out.append(text, i, 12);
      // The loop's own step adds the last one: 11 + 1 for a pair, 5 + 1 for a single escape.
      i += 11;
    } else {
      out += "\\ufffd";
      i += 5;
    }
  }
  return out;
}

}  // namespace

nlohmann::json load_wpt_json(const std::string& path) {
  std::ifstream file(std::string(TIVALONA_TEST_DATA) + "/" + path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open test data " + path);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace shell::testing
