/*
 * Decodes a page's posted JSON text into a BridgeMessage. The text is parsed once; the declared
 * fields are filled from the resulting document and the remaining members gathered in `args`. For
 * module calls, keep_text_marks() then adds what the decoded values cannot show, which the
 * dispatcher uses to refuse repeated keys.
 */
#include "shell/bridge/bridge_message.hpp"

#include <algorithm>
#include <iterator>

#include "shell/support/json.hpp"

namespace shell::bridge {

namespace {

support::Result<BridgeMessage> decode(const support::JsonInput& in) {
  static const auto record = support::JsonRecord<BridgeMessage>("BridgeMessage")
                                 .field("cmd", &BridgeMessage::cmd)
                                 .field("__bridgeModule", &BridgeMessage::module)
                                 .field("__BRIDGE_INVOKE_KEY__", &BridgeMessage::invoke_key)
                                 .field("callback", &BridgeMessage::callback)
                                 .field("error", &BridgeMessage::error)
                                 .rest(&BridgeMessage::args);
  return record.decode(in);
}

// The argument keys the text repeated, and the marks of `message`.
void keep_text_marks(const support::JsonDocument& document, BridgeMessage& message) {
  // Must list the same names as the record in decode(); a declared field left out here would be
  // reported as a repeated argument.
  static constexpr std::string_view kFields[] = {"cmd", "__bridgeModule", "__BRIDGE_INVOKE_KEY__",
                                                 "callback", "error"};
  const support::JsonMarks& marks = document.marks();
  for (const auto& repeat : marks.repeats) {
    if (std::find(std::begin(kFields), std::end(kFields), repeat.key) == std::end(kFields)) {
      message.repeated_args.push_back(repeat.key);
    }
  }
  // `index` pairs each member with its entry in marks.items, so both must run in the same order.
  std::size_t index = 0;
  for (const auto& member : document.value().items()) {
    if (member.key() == "message") {
      message.message_marks = marks.items[index];
      return;
    }
    ++index;
  }
}

}  // namespace

support::Result<BridgeMessage> decode_bridge_message(std::string_view text) {
  auto document = support::parse_json(text);
  if (!document) return std::move(document).take_error();
  auto message = decode(support::JsonInput(*document));
  // `message` is tested first because decoding may have failed. Calls without a module skip this,
  // as only the module path reads the marks.
  if (message && message->module) keep_text_marks(*document, *message);
  return message;
}

}  // namespace shell::bridge
