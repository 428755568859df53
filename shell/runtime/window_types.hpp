#pragma once

// Value types for talking about windows across the host seam: sizes and
// positions, monitors, a snapshot of a window's state, the changes a page may
// ask for, and the events a platform reports.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/runtime/window_options.hpp"

namespace shell::runtime {

// Opaque handle of a native window, assigned by the host; never reused
// within a run.
using WindowId = std::uint64_t;

// Names one top-level document of a window, as its host tells documents
// apart: every new document (a navigation, a reload, a page loaded again
// after its web process ended) gets a new one. Never reused within a run;
// 0 names none.
using DocumentId = std::uint64_t;

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};
struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
using Size = std::variant<LogicalSize, PhysicalSize>;
using Position = std::variant<LogicalPosition, PhysicalPosition>;

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  double scale_factor = 1.0;
};

// Window icon: width x height pixels, 4 bytes each (red, green, blue, alpha),
// rows top to bottom.
struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Everything the getters of the manage commands read, in one snapshot.
struct WindowState {
  double scale_factor = 1.0;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = false;
  std::string title;
  Theme theme = Theme::kLight;
};

enum class UserAttention { kCritical, kInformational };

// Changes to an existing window. Closing is not among them: it removes the
// window from the registry and goes through Host::destroy_window.
namespace command {
struct Center {};
struct RequestUserAttention {
  std::optional<UserAttention> kind;
};  // none withdraws
struct SetResizable {
  bool value;
};
struct SetMaximizable {
  bool value;
};
struct SetMinimizable {
  bool value;
};
struct SetClosable {
  bool value;
};
struct SetTitle {
  std::string title;
};
struct Maximize {};
struct Unmaximize {};
struct Minimize {};
struct Unminimize {};
struct Show {};
struct Hide {};
struct SetDecorations {
  bool value;
};
struct SetAlwaysOnTop {
  bool value;
};
struct SetSize {
  Size size;
};
struct SetMinSize {
  std::optional<Size> size;
};  // none removes the limit
struct SetMaxSize {
  std::optional<Size> size;
};
struct SetPosition {
  Position position;
};
struct SetFullscreen {
  bool value;
};
struct SetFocus {};
struct SetIcon {
  Icon icon;
};
struct SetSkipTaskbar {
  bool value;
};
}  // namespace command

using WindowCommand =
    std::variant<command::Center, command::RequestUserAttention, command::SetResizable,
                 command::SetMaximizable, command::SetMinimizable, command::SetClosable,
                 command::SetTitle, command::Maximize, command::Unmaximize, command::Minimize,
                 command::Unminimize, command::Show, command::Hide, command::SetDecorations,
                 command::SetAlwaysOnTop, command::SetSize, command::SetMinSize,
                 command::SetMaxSize, command::SetPosition, command::SetFullscreen,
                 command::SetFocus, command::SetIcon, command::SetSkipTaskbar>;

// What a platform reports about a window, always on the main thread.
namespace event {
struct Resized {
  PhysicalSize size;
};
struct Moved {
  PhysicalPosition position;
};
struct Focused {
  bool focused;
};  // false: blur
struct ScaleChanged {
  double scale_factor;
  PhysicalSize size;
};
struct ThemeChanged {
  Theme theme;
};
enum class DropKind { kHover, kDrop, kCancelled };
struct FileDrop {
  DropKind kind;
  std::vector<std::string> paths;
};
struct Destroyed {};
// The window's top-level document is over: another one has been committed in
// its place, or the web process that held it has ended. Whatever that
// document asked the shell for (its listeners) went with it. Same-document
// navigations (history state, fragments) do not end it.
struct DocumentEnded {};
// A top-level load in the window failed before any document came of it (the
// engine shows its own error page in its place). `network` is set when the
// network was the cause: no answer, refused, reset, name not resolved, a TLS
// failure; an HTTP error status is a loaded page, never a failure.
struct LoadFailed {
  std::string url;
  bool network = false;
};
// A top-level document from `url` has been committed in the window: a page
// loaded, never an error page the engine put in place of a failed one.
struct PageLoaded {
  std::string url;
};
}  // namespace event

using WindowEvent = std::variant<event::Resized, event::Moved, event::Focused, event::ScaleChanged,
                                 event::ThemeChanged, event::FileDrop, event::Destroyed,
                                 event::DocumentEnded, event::LoadFailed, event::PageLoaded>;

}  // namespace shell::runtime
