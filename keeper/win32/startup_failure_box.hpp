#pragma once

// A client that cannot start (status 101) says why on standard error. A
// keeper started from Explorer or the Start menu has none, so a person
// would see nothing: there the keeper shows the same text in a message box.

#include <string>
#include <string_view>

#include "keeper/core/supervisor.hpp"

namespace shell::keeper {

// Passes every line on and keeps the last one the client wrote (or the
// keeper's own alert): the start-up text, when the client ends with 101.
class LastLineJournal final : public Journal {
 public:
  explicit LastLineJournal(Journal& next) : next_(next) {}

  void client_line(std::string_view text) override {
    last_line_ = text;
    next_.client_line(text);
  }
  void note(std::string_view text) override { next_.note(text); }
  void alert(std::string_view text) override {
    last_line_ = text;
    next_.alert(text);
  }

  const std::string& last_line() const { return last_line_; }

 private:
  Journal& next_;
  std::string last_line_;
};

// Whether this process has a standard error someone could read: a
// console, a file or a pipe.
bool has_standard_error();

// Whether some WebView2 runtime is installed, checked as Microsoft
// documents it (the runtime's client key names its version).
bool webview2_runtime_installed();

// The box's text: `line` as the client wrote it, after words a shop
// employee understands when the cause is the missing runtime.
std::wstring startup_failure_text(std::string_view line, bool runtime_missing);

// Shows `text` in a box titled with the product's name until someone
// closes it.
void show_startup_failure(const std::wstring& text);

}  // namespace shell::keeper
