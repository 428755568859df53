/*
 * Reads version text into a SemVer and writes one back. Parsing peels the text from its end: first
 * the build part after "+", then the pre-release part after "-", and what remains must be three
 * numbers separated by dots. The first failure ends the parse with its error text, so a caller
 * gets a complete version or none.
 */
#include "shell/support/semver.hpp"

#include <charconv>

namespace shell::support {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Also catches a trailing dot: for "a." the last pass starts at the end of the text and gets
    // an empty part.
    if (part.empty()) return false;
    for (char c : part)
      if (!is_identifier_char(c)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty()) return error("empty string, expected a semver version");
  // A lone "0" is a valid number; "01" is not.
  if (text.size() > 1 && text[0] == '0')
    return error("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range)
    return error("value of " + std::string(what) + " version number exceeds u64::MAX");
  // from_chars stops at the first non-digit without an error, so "3x" is caught only by comparing
  // where it stopped.
  if (ec != std::errc() || end != text.data() + text.size())
    return error("unexpected character in " + std::string(what) + " version number");
  return value;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The build part goes first because it may itself contain "-": in "1.0.0+a-b" no pre-release
  // part exists.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build)) return error("invalid build metadata");
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = std::string(core.substr(dash + 1));
    // A bare trailing "-" is refused here, so an empty `pre` means that there was none, which
    // to_string() relies on.
    if (!valid_identifiers(version.pre)) return error("invalid pre-release identifier");
    core = core.substr(0, dash);
  }
  std::size_t first = core.find('.');
  if (first == std::string_view::npos)
    return error("unexpected end of input while parsing minor version number");
  std::size_t second = core.find('.', first + 1);
  if (second == std::string_view::npos)
    return error("unexpected end of input while parsing patch version number");
  auto major = parse_number(core.substr(0, first), "major");
  if (!major) return std::move(major).take_error();
  auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) return std::move(minor).take_error();
  auto patch = parse_number(core.substr(second + 1), "patch");
  if (!patch) return std::move(patch).take_error();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace shell::support
