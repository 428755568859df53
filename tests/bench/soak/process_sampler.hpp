#pragma once

// One look at every process of a program: proportional set size, private
// dirty memory, threads and open file descriptors, from /proc.

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell::bench {

struct ProcessFigures {
  pid_t pid = 0;
  std::string name;  // "client", "web", "network", else the kernel's name
  long pss_kib = 0;
  // Pages written by this process alone (Private_Dirty): its heaps and
  // stacks, where a leak grows. Unlike PSS (and clean private pages), not
  // changed when another program maps the same libraries.
  long private_kib = 0;
  int threads = 0;
  int fds = 0;
};

// `root` (named "client") and all its descendants. A process that ends
// while it is looked at is left out.
std::vector<ProcessFigures> sample_processes(pid_t root);

}  // namespace shell::bench
