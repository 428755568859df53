#pragma once

// Which pages may use the bridge: the shell's own pages (the app origin)
// always; remote pages only as far as a remote-access entry allows.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/runtime/shell_config.hpp"
#include "shell/support/url.hpp"

namespace shell::bridge {

struct AccessDecision {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kRemote;
  // For a remote page: the first entry naming both the window and the
  // address's host, if any.
  std::optional<runtime::RemoteAccessEntry> entry;
  bool window_matched = false;  // some entry names the window
  bool domain_matched = false;  // some entry matches the address

  bool local() const { return kind == Kind::kLocal; }
};

class RemoteAccessPolicy {
 public:
  RemoteAccessPolicy(std::string_view app_origin, std::vector<runtime::RemoteAccessEntry> entries);

  // `address` is the window's current top-level address as the engine reports
  // it; an address that does not parse is treated as remote with no entry.
  AccessDecision decide(std::string_view window_label, std::string_view address) const;

  // The answer for a remote page that no entry admits.
  static std::string refusal_text(const AccessDecision& decision, std::string_view window_label,
                                  std::string_view address);

 private:
  std::string app_scheme_;
  std::string app_host_;
  std::optional<std::uint16_t> app_port_;
  mutable std::mutex mutex_;  // the entry list is shared with other threads
  std::vector<runtime::RemoteAccessEntry> entries_;
};

}  // namespace shell::bridge
