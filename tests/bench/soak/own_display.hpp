#pragma once

// An X server of the soak's own: Xvfb on the first free display number (the
// server picks it and says which), so a long run never meets the displays of
// tests that run beside it. Stopped with the value.

#include <sys/types.h>

#include <string>

namespace shell::bench {

class OwnDisplay {
 public:
  // Starts Xvfb and waits until it accepts clients; throws std::runtime_error
  // when it cannot.
  OwnDisplay();
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":<number>"
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace shell::bench
