#pragma once

// What a client tells its keeper, one record per message of the channel:
// a beat at each turn of its main loop, a line for the log, the status it
// is about to end with, or a request to be started again.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell::keeper {

namespace record {
struct Beat {};
struct Line {
  std::string text;
};
struct Ending {
  int status = 0;
};
struct Restart {
  std::string cause;
};
}  // namespace record

using Record = std::variant<record::Beat, record::Line, record::Ending, record::Restart>;

// The longest record a client sends; longer lines are cut.
inline constexpr std::size_t kLongestRecord = 2048;

std::string encode_record(const Record& record);
// Nullopt for a message that is none of the records.
std::optional<Record> decode_record(std::string_view message);

}  // namespace shell::keeper
