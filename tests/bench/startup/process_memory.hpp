#pragma once

// Memory of a whole process tree, for the start-up figures: a program and
// every process it started (web processes, helpers), from /proc.

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell::bench {

// `root` and all its descendants.
std::vector<pid_t> process_tree(pid_t root);

// Proportional set size of one process in KiB (0 when it is gone).
long pss_kib(pid_t pid);

struct TreeMemory {
  double pss_mib = 0;
  int processes = 0;
  std::string detail;  // "name PSS" per process, one line each
};
TreeMemory tree_memory(pid_t root);

double median(std::vector<double> values);

}  // namespace shell::bench
