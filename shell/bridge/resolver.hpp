#pragma once

// The answer side of one call: whatever handles the call settles its resolver
// exactly once, with a value or an error, from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/runtime/window_types.hpp"
#include "shell/support/json_value.hpp"

namespace shell::bridge {

// Runs scripts in documents on behalf of the bridge. From any thread; a
// window or document that has gone meanwhile is skipped silently.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void run_in_document(runtime::WindowId window, runtime::DocumentId document,
                               std::string script) = 0;
};

class Resolver {
 public:
  // Answers go to `document` of `window` only: the document that asked.
  Resolver(PageSink& sink, runtime::WindowId window, runtime::DocumentId document,
           std::uint32_t callback, std::uint32_t error);

  void resolve(const support::Json& value) const;
  void reject(const support::Json& value) const;
  void reject(const std::string& text) const { reject(support::Json(text)); }
  // A literal is a text, not a JSON value made from one.
  void reject(const char* text) const { reject(std::string(text)); }

  runtime::WindowId window() const { return window_; }
  runtime::DocumentId document() const { return document_; }

 private:
  void answer(std::uint32_t callback, const support::Json& value) const;

  PageSink* sink_;
  runtime::WindowId window_;
  runtime::DocumentId document_;
  std::uint32_t callback_;
  std::uint32_t error_;
  // Shared by copies, so a call is answered once whichever copy answers.
  std::shared_ptr<std::atomic<bool>> settled_;
};

}  // namespace shell::bridge
