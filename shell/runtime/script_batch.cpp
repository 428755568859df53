/*
 * Joins scripts into one text, each in its own try block, leaving a lone script unwrapped until
 * add() accepts a second.
 */
#include "shell/runtime/script_batch.hpp"

#include <utility>

namespace shell::runtime {
namespace {

constexpr std::string_view kOpen = "try {\n";
// The leading newline ends a line comment on the script's last line, which would otherwise swallow
// the brace.
constexpr std::string_view kClose = "\n} catch (e) { setTimeout(() => { throw e; }); }\n";

void append_isolated(std::string& out, std::string_view script) {
  out += kOpen;
  out += script;
  out += kClose;
}

}  // namespace

ScriptBatch::ScriptBatch(WindowId window, DocumentId document, std::string script)
    : window_(window), document_(document), text_(std::move(script)) {}

bool ScriptBatch::add(WindowId window, DocumentId document, std::string_view script) {
  if (window != window_ || document != document_) return false;
  const std::size_t wrapping = kOpen.size() + kClose.size();
  // The first join also pays for wrapping the lone script: two of 100 characters make 100 + 55 +
  // 100 + 55 = 310.
  const std::size_t first = joined_ ? 0 : wrapping;
  if (text_.size() + first + script.size() + wrapping > kMaxJoinedLength) return false;
  if (!joined_) {
    std::string lone = std::move(text_);
    text_.clear();
    append_isolated(text_, lone);
    joined_ = true;
  }
  append_isolated(text_, script);
  return true;
}

}  // namespace shell::runtime
