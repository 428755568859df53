#pragma once

// One call from a page: the JSON text a page posts over the host channel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/support/json_document.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::bridge {

struct BridgeMessage {
  std::string cmd;
  std::optional<std::string> module;      // `__bridgeModule`
  std::optional<std::string> invoke_key;  // `__BRIDGE_INVOKE_KEY__`
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  support::Json args = support::Json::object();  // every other field
  // What only the text shows of the arguments: keys of the message it gave
  // more than once (other than the fields above), and where in the text the
  // `message` argument stood, so that a module command is decoded as strictly
  // as any other text.
  std::vector<std::string> repeated_args;
  std::optional<support::JsonMarks> message_marks;
};

// Decodes a posted text; failures are the reader's description of the fault
// (with its line and column).
support::Result<BridgeMessage> decode_bridge_message(std::string_view text);

}  // namespace shell::bridge
