/*
 * Decodes a page's request to the window module in nested steps, from the outer command name down
 * to single payload values. decode_window_request picks create or manage by name; a manage request
 * goes on to decode_manage_command, whose table maps a type name to a ready command or to a
 * payload decoder that builds one. The small templates at the top build those payload decoders. A
 * failure at an inner level is passed outwards as an error, so a caller gets either a complete
 * request or a text. Nothing is carried out here.
 */
#include "shell/modules/window_request.hpp"

#include <utility>

#include "shell/modules/window_options_json.hpp"
#include "shell/support/json.hpp"

namespace shell::modules {

namespace {

namespace cmd = runtime::command;
using support::JsonInput;
using support::JsonRecord;
using support::JsonUnion;
using support::Result;

// Wraps a concrete command twice, first as a WindowCommand and then as a ManageCommand. Queries,
// toggling and closing do not come through here, because they are alternatives of ManageCommand
// itself.
template <class Command>
ManageCommand change(Command command) {
  return ManageCommand(runtime::WindowCommand(std::move(command)));
}

// A record in one of the two units, made the value of a size or position.
template <class Value, class Unit>
typename JsonUnion<Value>::Decoder in_unit(JsonRecord<Unit> record) {
  // The closure owns the record, because the parameter ends with this call while the returned
  // decoder lives on inside a static table.
  return [record = std::move(record)](const JsonInput& data) -> Result<Value> {
    auto value = support::decode_json_with<Unit>(
        data, [&record](const JsonInput& present) { return record.decode(present); });
    // The error has to be moved across by hand, since Result<Unit> and Result<Value> are different
    // types.
    if (!value) return std::move(value).take_error();
    return Value(std::move(*value));
  };
}

// Sizes and positions: {"type": "Logical" | "Physical", "data": {...}}.
template <class Value, class Logical, class Physical>
JsonUnion<Value> either_unit(std::string name, JsonRecord<Logical> logical,
                             JsonRecord<Physical> physical) {
  // The tag alone decides which struct the value holds. With {"type": "Logical", "data": {"width":
  // 800, "height": 600}} and Value as Size, the first decoder runs and the result is a Size
  // holding a LogicalSize of 800 by 600.
  return JsonUnion<Value>::adjacently_tagged(std::move(name), "type", "data")
      .variant_with("Logical", in_unit<Value>(std::move(logical)))
      .variant_with("Physical", in_unit<Value>(std::move(physical)));
}

// Both units use the same keys, so the data object cannot tell them apart and the type key is
// needed. No conversion between units takes place; the chosen unit travels on inside the Size.
Result<runtime::Size> decode_size(const JsonInput& in) {
  using runtime::LogicalSize;
  using runtime::PhysicalSize;
  static const auto size = either_unit<runtime::Size>("Size",
                                                      JsonRecord<LogicalSize>("LogicalSize")
                                                          .field("width", &LogicalSize::width)
                                                          .field("height", &LogicalSize::height),
                                                      JsonRecord<PhysicalSize>("PhysicalSize")
                                                          .field("width", &PhysicalSize::width)
                                                          .field("height", &PhysicalSize::height));
  return size.decode(in);
}

// Works as decode_size does, with x and y: {"type": "Physical", "data": {"x": 10, "y": 20}} gives
// a Position holding a PhysicalPosition.
Result<runtime::Position> decode_position(const JsonInput& in) {
  using runtime::LogicalPosition;
  using runtime::PhysicalPosition;
  static const auto position =
      either_unit<runtime::Position>("Position",
                                     JsonRecord<LogicalPosition>("LogicalPosition")
                                         .field("x", &LogicalPosition::x)
                                         .field("y", &LogicalPosition::y),
                                     JsonRecord<PhysicalPosition>("PhysicalPosition")
                                         .field("x", &PhysicalPosition::x)
                                         .field("y", &PhysicalPosition::y));
  return position.decode(in);
}

// {"type": "Critical" | "Informational"}
Result<runtime::UserAttention> decode_attention(const JsonInput& in) {
  // Internally tagged, unlike sizes and positions: the type key is the whole content and there is
  // no data object beside it.
  static const auto attention =
      JsonUnion<runtime::UserAttention>::internally_tagged("UserAttentionType", "type")
          .unit("Critical", runtime::UserAttention::kCritical)
          .unit("Informational", runtime::UserAttention::kInformational);
  return attention.decode(in);
}

// Only raw pixels make an icon; a path or encoded image bytes do not.
Result<runtime::Icon> decode_icon(const JsonInput& in) {
  // This has to be a static, since the lambda below uses it without capturing it and is kept in a
  // table that outlives the call.
  static const auto rgba = JsonRecord<runtime::Icon>("IconData")
                               .field("rgba", &runtime::Icon::rgba)
                               .field("width", &runtime::Icon::width)
                               .field("height", &runtime::Icon::height);
  // The single untagged alternative passes the input straight to the record, so an icon is written
  // as a plain object with rgba, width and height.
  static const auto icon =
      support::JsonUntagged<runtime::Icon>("IconData").alternative_with([](const JsonInput& value) {
        return rgba.decode(value);
      });
  return icon.decode(in);
}

// setIcon wraps its value in an object of its own, {"icon": {"rgba": ..., "width": 32, "height":
// 32}}, whereas setTitle takes the text itself as payload. This struct stands for that extra
// level.
struct SetIconPayload {
  runtime::Icon icon;
};

// A payload decoded by `decode` and turned into a command by `make`.
template <class Value, class Decode, class Make>
auto payload(Decode decode, Make make) {
  // Both callables are captured by copy, because the decoder is stored in the static command table
  // after this call has returned.
  return [decode, make](const JsonInput& content) -> Result<ManageCommand> {
    auto value = support::decode_json_with<Value>(content, decode);
    // Leaving here keeps a failed payload from reaching make, which therefore only has to deal
    // with decoded values.
    if (!value) return std::move(value).take_error();
    return make(std::move(*value));
  };
}

// The type key selects an entry and the payload key holds its argument. {"type": "theme"} gives
// WindowQuery::kTheme without further decoding, while {"type": "setResizable", "payload": false}
// runs the flag decoder and ends as change(SetResizable{false}).
Result<ManageCommand> decode_manage_command(const JsonInput& in) {
  // Shortens the entries whose payload is a bare boolean. It is needed only while the table is
  // being built; payload copies make, so the table does not refer back to this local.
  auto flag = [](auto make) {
    return payload<bool>([](const JsonInput& v) { return support::decode_json<bool>(v); }, make);
  };
  // Kept outside the table and static, so that the setIcon entry can reach it from a lambda
  // without a capture.
  static const auto set_icon =
      JsonRecord<SetIconPayload>("SetIcon").field("icon", &SetIconPayload::icon, decode_icon);
  // toggleMaximize and __toggleMaximize yield the same type and differ only in only_if_resizable,
  // false for the first and true for the second, so whoever carries out the command must look at
  // that flag. A new command needs an entry here, as a unit if it has no payload.
  static const auto commands =
      JsonUnion<ManageCommand>::adjacently_tagged("WindowManagerCmd", "type", "payload")
          .unit("scaleFactor", WindowQuery::kScaleFactor)
          .unit("innerPosition", WindowQuery::kInnerPosition)
          .unit("outerPosition", WindowQuery::kOuterPosition)
          .unit("innerSize", WindowQuery::kInnerSize)
          .unit("outerSize", WindowQuery::kOuterSize)
          .unit("isFullscreen", WindowQuery::kIsFullscreen)
          .unit("isMinimized", WindowQuery::kIsMinimized)
          .unit("isMaximized", WindowQuery::kIsMaximized)
          .unit("isFocused", WindowQuery::kIsFocused)
          .unit("isDecorated", WindowQuery::kIsDecorated)
          .unit("isResizable", WindowQuery::kIsResizable)
          .unit("isMaximizable", WindowQuery::kIsMaximizable)
          .unit("isMinimizable", WindowQuery::kIsMinimizable)
          .unit("isClosable", WindowQuery::kIsClosable)
          .unit("isVisible", WindowQuery::kIsVisible)
          .unit("title", WindowQuery::kTitle)
          .unit("currentMonitor", WindowQuery::kCurrentMonitor)
          .unit("primaryMonitor", WindowQuery::kPrimaryMonitor)
          .unit("availableMonitors", WindowQuery::kAvailableMonitors)
          .unit("theme", WindowQuery::kTheme)
          .unit("center", change(cmd::Center{}))
          .variant_with("requestUserAttention",
                        payload<std::optional<runtime::UserAttention>>(
                            decode_attention,
                            [](std::optional<runtime::UserAttention> kind) {
                              // decode_attention yields a plain value, so an empty optional can
                              // only come from decode_json_with. It is handed on inside the
                              // command rather than treated as an error.
                              return change(cmd::RequestUserAttention{kind});
                            }))
          .variant_with("setResizable", flag([](bool v) { return change(cmd::SetResizable{v}); }))
          .variant_with("setMaximizable",
                        flag([](bool v) { return change(cmd::SetMaximizable{v}); }))
          .variant_with("setMinimizable",
                        flag([](bool v) { return change(cmd::SetMinimizable{v}); }))
          .variant_with("setClosable", flag([](bool v) { return change(cmd::SetClosable{v}); }))
          .variant<std::string>(
              "setTitle", [](std::string title) { return change(cmd::SetTitle{std::move(title)}); })
          .unit("maximize", change(cmd::Maximize{}))
          .unit("unmaximize", change(cmd::Unmaximize{}))
          .unit("toggleMaximize", ToggleMaximize{false})
          .unit("minimize", change(cmd::Minimize{}))
          .unit("unminimize", change(cmd::Unminimize{}))
          .unit("show", change(cmd::Show{}))
          .unit("hide", change(cmd::Hide{}))
          .unit("close", CloseWindow{})
          .variant_with("setDecorations",
                        flag([](bool v) { return change(cmd::SetDecorations{v}); }))
          .variant_with("setAlwaysOnTop",
                        flag([](bool v) { return change(cmd::SetAlwaysOnTop{v}); }))
          .variant_with("setSize", payload<runtime::Size>(decode_size,
                                                          [](runtime::Size size) {
                                                            return change(cmd::SetSize{size});
                                                          }))
          .variant_with("setMinSize", payload<std::optional<runtime::Size>>(
                                          decode_size,
                                          [](std::optional<runtime::Size> size) {
                                            // The size is optional here and for setMaxSize, in
                                            // contrast to setSize, so the command can also carry
                                            // no limit at all.
                                            return change(cmd::SetMinSize{size});
                                          }))
          .variant_with("setMaxSize", payload<std::optional<runtime::Size>>(
                                          decode_size,
                                          [](std::optional<runtime::Size> size) {
                                            return change(cmd::SetMaxSize{size});
                                          }))
          .variant_with("setPosition",
                        payload<runtime::Position>(decode_position,
                                                   [](runtime::Position position) {
                                                     return change(cmd::SetPosition{position});
                                                   }))
          .variant_with("setFullscreen", flag([](bool v) { return change(cmd::SetFullscreen{v}); }))
          .unit("setFocus", change(cmd::SetFocus{}))
          .variant_with("setIcon", payload<SetIconPayload>(
                                       [](const JsonInput& v) { return set_icon.decode(v); },
                                       [](SetIconPayload p) {
                                         // Moved, because the payload ends here and the pixels
                                         // need not be copied.
                                         return change(cmd::SetIcon{std::move(p.icon)});
                                       }))
          .variant_with("setSkipTaskbar",
                        flag([](bool v) { return change(cmd::SetSkipTaskbar{v}); }))
          .unit("__toggleMaximize", ToggleMaximize{true});
  return commands.decode(in);
}

// The window options sit one level down: {"options": {"label": "about"}} gives a CreateWebview
// whose label is "about" and whose other options keep their defaults.
Result<CreateWebview> decode_create(const JsonInput& in) {
  static const auto record = JsonRecord<CreateWebview>("CreateWebview")
                                 .field("options", &CreateWebview::options, decode_window_options);
  return record.decode(in);
}

// The cmd key means two things on the way down: in the request it is a name, here it is an object
// with type and payload. An absent label and an empty one stay distinct in the result, and the
// code that uses it has to treat both as the asking page's window.
Result<ManageWindow> decode_manage(const JsonInput& in) {
  static const auto record = JsonRecord<ManageWindow>("Manage")
                                 .field("label", &ManageWindow::label)
                                 .field("cmd", &ManageWindow::command, decode_manage_command);
  return record.decode(in);
}

}  // namespace

// For {"cmd": "manage", "data": {"label": "main", "cmd": {"type": "setTitle", "payload": "Hi"}}}
// the outer name picks decode_manage, which stores "main" and has decode_manage_command build
// SetTitle{"Hi"}. The result is a WindowRequest holding a ManageWindow.
Result<WindowRequest> decode_window_request(const JsonInput& message) {
  static const auto requests =
      JsonUnion<WindowRequest>::adjacently_tagged("WindowRequest", "cmd", "data")
          .variant_with("createWebview",
                        [](const JsonInput& data) -> Result<WindowRequest> {
                          auto create =
                              support::decode_json_with<CreateWebview>(data, decode_create);
                          if (!create) return std::move(create).take_error();
                          return WindowRequest(std::move(*create));
                        })
          .variant_with("manage", [](const JsonInput& data) -> Result<WindowRequest> {
            auto manage = support::decode_json_with<ManageWindow>(data, decode_manage);
            if (!manage) return std::move(manage).take_error();
            return WindowRequest(std::move(*manage));
          });
  return requests.decode(message);
}

}  // namespace shell::modules
