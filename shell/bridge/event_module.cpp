/*
 * Turns a page's listen, unlisten or emit message into a task that acts on the event hub.
 * prepare() decodes the message and copies what the task needs; the task runs in the background
 * and posts the real work to the main thread, where scripts run and the answer is given. Listening
 * and unlistening change two records, the registry in the page and the hub's table, and the page's
 * comes first so that a failed script leaves the table as it was.
 */
#include "shell/bridge/event_module.hpp"

#include <variant>

#include "shell/bridge/event_scripts.hpp"
#include "shell/support/json.hpp"
#include "shell/support/name_rule.hpp"
#include "shell/support/random.hpp"

namespace shell::bridge {

namespace {

using support::Json;
using support::JsonInput;
using support::Result;

// window_label is the window whose events are wanted, absent for any source; handler is the number
// of the page's callback.
struct Listen {
  std::string event;
  std::optional<std::string> window_label;
  std::uint32_t handler = 0;
};
// event_id is the number that listen answered with.
struct Unlisten {
  std::string event;
  std::uint32_t event_id = 0;
};
// window_label is the window to deliver to, absent for all; a missing payload is sent as null.
struct Emit {
  std::string event;
  std::optional<std::string> window_label;
  std::optional<Json> payload;
};
using EventCommand = std::variant<Listen, Unlisten, Emit>;

// A value that is not a string fails with the decoder's own error; a string outside the name rule
// fails with `refusal`.
Result<std::string> decode_name(const JsonInput& in, const char* refusal) {
  auto text = support::decode_json<std::string>(in);
  if (!text) return text;
  if (!support::is_valid_name(*text)) return in.fail(refusal);
  return text;
}

Result<std::string> event_name(const JsonInput& in) {
  return decode_name(in, kEventNameText);
}
Result<std::string> window_label(const JsonInput& in) {
  return decode_name(in, kWindowLabelText);
}

// The "cmd" field picks the record. For example {"cmd":"unlisten","event":"saved","eventId":7}
// becomes Unlisten{"saved", 7}. The decoders are static, so they are built on the first call only
// and the lambdas can use them without a capture.
Result<EventCommand> decode_command(const JsonInput& in) {
  static const auto listen = support::JsonRecord<Listen>("Listen")
                                 .field("event", &Listen::event, event_name)
                                 .field("windowLabel", &Listen::window_label, window_label)
                                 .field("handler", &Listen::handler);
  static const auto unlisten = support::JsonRecord<Unlisten>("Unlisten")
                                   .field("event", &Unlisten::event, event_name)
                                   .field("eventId", &Unlisten::event_id);
  static const auto emit = support::JsonRecord<Emit>("Emit")
                               .field("event", &Emit::event, event_name)
                               .field("windowLabel", &Emit::window_label, window_label)
                               .field("payload", &Emit::payload);
  static const auto commands =
      support::JsonUnion<EventCommand>::internally_tagged("EventCommand", "cmd")
          .variant_with("listen",
                        [](const JsonInput& c) -> Result<EventCommand> {
                          auto v = listen.decode(c);
                          if (!v) return std::move(v).take_error();
                          return EventCommand(std::move(*v));
                        })
          .variant_with("unlisten",
                        [](const JsonInput& c) -> Result<EventCommand> {
                          auto v = unlisten.decode(c);
                          if (!v) return std::move(v).take_error();
                          return EventCommand(std::move(*v));
                        })
          .variant_with("emit", [](const JsonInput& c) -> Result<EventCommand> {
            auto v = emit.decode(c);
            if (!v) return std::move(v).take_error();
            return EventCommand(std::move(*v));
          });
  return commands.decode(in);
}

}  // namespace

// Both references are kept and passed on into the tasks, so the application and the hub must
// outlive this module and its tasks.
EventModule::EventModule(runtime::Application& app, EventHub& hub,
                         std::string listener_registry_name)
    : app_(app), hub_(hub), registry_name_(std::move(listener_registry_name)) {}

Result<ModuleTask> EventModule::prepare(const JsonInput& message,
                                        const runtime::WindowRecord& caller) {
  auto command = decode_command(message);
  if (!command) return std::move(command).take_error();
  // Local names for the members let the tasks capture the application and hub themselves instead
  // of `this`. The registry name, window record and command are copied, since the task runs after
  // prepare() has returned.
  runtime::Application& app = app_;
  EventHub& hub = hub_;
  const std::string registry = registry_name_;
  const runtime::WindowRecord window = caller;

  // The scripts go to the window on the main thread, in the order handed
  // over; each answer follows its script there.
  return std::visit(
      [&](auto&& cmd) -> ModuleTask {
        using C = std::decay_t<decltype(cmd)>;
        if constexpr (std::is_same_v<C, Listen>) {
          // The table of the document that asked: once that document has
          // ended, the window has another table and this listen is refused,
          // so nothing of the old page reaches the new one (the refusal
          // finds no callback there, as any answer to a reloaded page).
          std::shared_ptr<ListenerTable> asked_in = hub.table(window.id);
          return [&app, &hub, registry, window, cmd, asked_in](const Resolver& resolver) {
            // The number is drawn in the background; without one, the page is refused before
            // anything is posted.
            auto id = support::random_u32();
            if (!id) return resolver.reject(id.error());
            const std::uint32_t listener = *id;
            app.host().post([&app, &hub, registry, window, cmd, listener, resolver, asked_in] {
              // The captured pointer keeps the old table alive, so its address cannot be reused
              // for a new table and equal pointers do mean the same document.
              if (hub.table(window.id) != asked_in) {
                return resolver.reject(std::string("the page that asked to listen has gone"));
              }
              // The handler is the asking document's callback: only there.
              auto ran = app.host().evaluate_in_document(
                  window.id, resolver.document(),
                  listen_script(registry, cmd.event, cmd.window_label, listener, cmd.handler));
              if (!ran) return resolver.reject(ran.error());
              // Recorded only once the script was accepted. Otherwise the hub would count a
              // listener the page lacks, and for a close request it would keep the window open
              // with no handler to decide.
              asked_in->add(cmd.window_label, cmd.event, listener);
              resolver.resolve(listener);
            });
          };
        } else if constexpr (std::is_same_v<C, Unlisten>) {
          return [&app, &hub, registry, window, cmd](const Resolver& resolver) {
            app.host().post([&app, &hub, registry, window, cmd, resolver] {
              auto ran = app.host().evaluate_in_document(
                  window.id, resolver.document(),
                  unlisten_script(registry, cmd.event, cmd.event_id));
              if (!ran) return resolver.reject(ran.error());
              // The result is ignored: a number the table does not hold is still answered with
              // null, as a successful unlisten is.
              hub.table(window.id)->remove(cmd.event_id);
              resolver.resolve(nullptr);
            });
          };
        } else {
          return [&app, &hub, window, cmd](const Resolver& resolver) {
            app.host().post([&hub, window, cmd, resolver] {
              // The caller's label is the source the receivers see. A target label with no open
              // window resolves as well, because emit() reports only failed deliveries.
              auto sent = hub.emit(cmd.window_label, cmd.event, window.label,
                                   cmd.payload.value_or(Json(nullptr)));
              if (!sent) return resolver.reject(sent.error());
              resolver.resolve(nullptr);
            });
          };
        }
      },
      std::move(*command));
}

}  // namespace shell::bridge
