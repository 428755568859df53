#include "shell/bridge/bridge_message.hpp"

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

}  // namespace

support::Result<BridgeMessage> decode_bridge_message(std::string_view text) {
  auto document = support::parse_json(text);
  if (!document) return std::move(document).take_error();
  return decode(support::JsonInput(*document));
}

}  // namespace shell::bridge
