/*
 * Keeps what the host reports in plain vectors, in the order of arrival, so that a test can turn
 * the message loop and then compare. Two calls also need an answer: app requests get theirs from
 * app_pages, and close requests get allow_close, both of which a test sets beforehand.
 */
#pragma once

// Records everything a host reports; answers app requests from a table.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/runtime/host.hpp"

namespace shell::win32_test {

using runtime::WindowId;

class RecordingDelegate : public runtime::HostDelegate {
 public:
  struct Message {
    WindowId window;
    std::string text;
    std::string source;
    runtime::DocumentId document = 0;
  };
  std::vector<Message> messages;
  std::vector<std::pair<WindowId, runtime::AppRequest>> app_requests;
  std::map<std::string, runtime::AppResponse> app_pages;  // by URL
  std::vector<std::pair<WindowId, runtime::WindowEvent>> events;
  std::vector<WindowId> close_requests;
  bool allow_close = true;
  // Run on each page text, after it is recorded.
  std::function<void(WindowId, const std::string&)> on_message;

  void on_page_message(WindowId window, runtime::PageMessage message) override {
    // The braces fill Message in the order its fields are declared, so reordering the fields means
    // changing this line too.
    messages.push_back(
        {window, std::move(message.text), std::move(message.source), message.document});
    if (on_message) on_message(window, messages.back().text);
  }
  std::optional<runtime::AppResponse> on_app_request(WindowId window,
                                                     const runtime::AppRequest& request) override {
    app_requests.emplace_back(window, request);
    // The whole URL is the key, query included. An address not in the table gives no response, and
    // a listed one is copied out, so it can be asked for again.
    auto it = app_pages.find(request.url);
    if (it == app_pages.end()) return std::nullopt;
    return it->second;
  }
  bool on_close_requested(WindowId window) override {
    close_requests.push_back(window);
    return allow_close;
  }
  void on_window_event(WindowId window, const runtime::WindowEvent& event) override {
    events.emplace_back(window, event);
  }

  // Picks the events of one type for one window, still in the order they came; events of other
  // windows or types are skipped and stay recorded.
  template <class E>
  std::vector<E> events_of(WindowId window) const {
    std::vector<E> out;
    for (const auto& [id, event] : events) {
      if (id == window && std::holds_alternative<E>(event)) out.push_back(std::get<E>(event));
    }
    return out;
  }
};

}  // namespace shell::win32_test
