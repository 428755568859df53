// Window module requests from arbitrary text: decoding never crashes, hangs
// or leaks, and what reads from the text reads from its value too (the text
// is the stricter: only it shows a key given twice).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/modules/window_request.hpp"
#include "shell/support/json.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = shell::support::parse_json(text);
  if (!document) return 0;
  auto from_text = shell::modules::decode_window_request(*document);
  auto from_value = shell::modules::decode_window_request(document->value());
  if (from_text) check(from_value.has_value());
  if (!from_value) check(!from_value.error().empty());
  return 0;
}
