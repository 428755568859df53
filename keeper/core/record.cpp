/*
 * Translates records to channel messages and back: the first byte is the kind, the rest its text
 * or decimal status. Both directions must use the same letters, or the keeper drops what the
 * client sends.
 */
#include "keeper/core/record.hpp"

#include <charconv>

#include "keeper/core/log_line.hpp"
#include "shell/support/overloaded.hpp"

namespace shell::keeper {

namespace {

// One byte is set aside for the kind, so the whole message stays within kLongestRecord.
std::string with_kind(char kind, std::string_view text) {
  std::string out(1, kind);
  out += cut_line(text, kLongestRecord - 1);
  return out;
}

}  // namespace

std::string encode_record(const Record& record) {
  return std::visit(
      support::Overloaded{
          [](const record::Beat&) { return std::string("b"); },
          [](const record::Line& line) { return with_kind('l', line.text); },
          [](const record::Ending& ending) { return "e" + std::to_string(ending.status); },
          [](const record::Restart& restart) { return with_kind('r', restart.cause); }},
      record);
}

std::optional<Record> decode_record(std::string_view message) {
  if (message.empty()) return std::nullopt;
  const std::string_view rest = message.substr(1);
  switch (message.front()) {
    case 'b':
      if (rest.empty()) return record::Beat{};
      return std::nullopt;
    case 'l':
      return record::Line{std::string(rest)};
    case 'r':
      return record::Restart{std::string(rest)};
    case 'e': {
      int status = 0;
      const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
      // The whole rest must be a number: "e3" gives status 3, while "e" and "e3x" are refused.
      if (rest.empty() || failure != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
      }
      return record::Ending{status};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace shell::keeper
