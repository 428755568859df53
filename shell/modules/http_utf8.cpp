/*
 * Walks the text one sequence at a time and turns the first faulty step into a message.
 */
#include "shell/modules/http_utf8.hpp"

#include "shell/support/utf8.hpp"

namespace shell::modules {

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const support::Utf8Step step = support::utf8_step(bytes, at);
    switch (step.status) {
      case support::Utf8Status::kValid:
        // Moving by whole sequences keeps `at` on a first byte: for "a" followed by 0xFF the error
        // names index 1.
        at += step.length;
        break;
      case support::Utf8Status::kInvalid:
        return "invalid utf-8 sequence of " + std::to_string(step.length) + " bytes from index " +
               std::to_string(at);
      case support::Utf8Status::kTruncated:
        return "incomplete utf-8 byte sequence from index " + std::to_string(at);
    }
  }
  return std::nullopt;
}

}  // namespace shell::modules
