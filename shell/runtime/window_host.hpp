#pragma once

// What every backend's host does alike with a call that names a window: it
// finds the native window by its identifier, answers "window not found"
// where there is none (or it is already destroyed), and otherwise hands the
// call on. Each backend derives its host from this over its own native
// window type, which has destroyed(), destroy(), evaluate_script(),
// evaluate_in_document(), document(), load_url(), current_url(), state()
// and apply(); the backend keeps its windows in `windows_` and describes the
// monitor a window is on.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/runtime/host.hpp"

namespace shell::runtime {

template <class NativeWindow>
class WindowHost : public Host {
 public:
  void destroy_window(WindowId window) override {
    if (NativeWindow* w = find(window)) w->destroy();
  }

  Result<void> evaluate_script(WindowId window, const std::string& script) override {
    NativeWindow* w = find(window);
    if (!w) return unknown_window();
    w->evaluate_script(script);
    return {};
  }

  Result<void> evaluate_in_document(WindowId window, DocumentId document,
                                    const std::string& script) override {
    NativeWindow* w = find(window);
    if (!w) return unknown_window();
    w->evaluate_in_document(document, script);
    return {};
  }

  DocumentId current_document(WindowId window) const override {
    const NativeWindow* w = find(window);
    return w ? w->document() : 0;
  }

  Result<void> load_url(WindowId window, const std::string& url) override {
    NativeWindow* w = find(window);
    if (!w) return unknown_window();
    w->load_url(url);
    return {};
  }

  std::string current_url(WindowId window) const override {
    const NativeWindow* w = find(window);
    return w ? w->current_url() : std::string();
  }

  Result<WindowState> window_state(WindowId window) const override {
    const NativeWindow* w = find(window);
    if (!w) return unknown_window();
    return w->state();
  }

  Result<void> apply(WindowId window, const WindowCommand& command) override {
    NativeWindow* w = find(window);
    if (!w) return unknown_window();
    return w->apply(command);
  }

  std::optional<Monitor> current_monitor(WindowId window) const override {
    const NativeWindow* w = find(window);
    if (!w) return std::nullopt;
    return monitor_of(*w);
  }

 protected:
  static support::Error unknown_window() { return support::error("window not found"); }

  // The open window with this identifier, or null.
  NativeWindow* find(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() || it->second->destroyed() ? nullptr : it->second.get();
  }

  // The monitor `window` is on, as the backend describes monitors.
  virtual std::optional<Monitor> monitor_of(const NativeWindow& window) const = 0;

  // Every window the host made and has not freed. The backend ends them
  // before its own members go (in its destructor).
  std::map<WindowId, std::unique_ptr<NativeWindow>> windows_;
};

}  // namespace shell::runtime
