#pragma once

// Scripts the shell runs in a page for events: delivering one event, and
// adding or removing a listener record in the page's listener registry.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::bridge {

// Calls the page's event dispatch function, if it has one, with one event.
// `payload` null stands for an event without payload.
std::string event_delivery_script(const std::string& event_dispatch_name, const std::string& event,
                                  const std::optional<std::string>& source_label,
                                  const nlohmann::ordered_json& payload);

// Appends {id, windowLabel, handler} to the registry's list for `event`; the
// handler is the page's callback `_<handler_callback>`.
std::string listen_script(const std::string& listener_registry_name, const std::string& event,
                          const std::optional<std::string>& window_label, std::uint32_t listener_id,
                          std::uint32_t handler_callback);

// Removes the first record of `event` whose id is `listener_id`.
std::string unlisten_script(const std::string& listener_registry_name, const std::string& event,
                            std::uint32_t listener_id);

}  // namespace shell::bridge
