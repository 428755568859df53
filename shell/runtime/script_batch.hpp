#pragma once

// Scripts for one document of a window that reach it as one evaluation. Each engine
// evaluation costs a message to the page and a parse, so answers that pile
// up while a page makes many calls are handed over together. Each script
// still runs on its own: one that throws does not stop the others, and its
// error is thrown again on its own turn of the page's loop, so the page sees
// it as an uncaught error, as it would had the script run alone.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/runtime/window_types.hpp"

namespace shell::runtime {

class ScriptBatch {
 public:
  // A batch stops taking scripts at this size; a larger script always runs
  // alone.
  static constexpr std::size_t kMaxJoinedLength = 256 * 1024;

  ScriptBatch(WindowId window, DocumentId document, std::string script);

  // Takes `script` if it is for this batch's document and the batch stays
  // within the limit; false leaves the batch as it was.
  bool add(WindowId window, DocumentId document, std::string_view script);

  WindowId window() const { return window_; }
  DocumentId document() const { return document_; }
  // The text to evaluate: a lone script exactly as given.
  const std::string& text() const { return text_; }

 private:
  WindowId window_;
  DocumentId document_;
  std::string text_;
  bool joined_ = false;
};

}  // namespace shell::runtime
