/*
 * Finds a process and its descendants through /proc and sums their proportional set sizes; a
 * median helper stands beside it. tree_memory() takes the pids from process_tree() and asks
 * pss_kib() about each. A process may end between these steps; it then still counts as a process
 * but adds 0 KiB.
 */
#include "tests/bench/startup/process_memory.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace shell::bench {

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may itself hold spaces and parentheses, so the last ')' ends it: in "12 (a)
    // b) S 1", close + 2 lands on "S 1", giving state S and parent 1.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, pid);
  }
  closedir(proc);
  std::vector<pid_t> tree{root};
  // The vector grows while it is walked, which reaches grandchildren too; an index survives the
  // reallocation that would invalidate an iterator.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [begin, end] = children.equal_range(tree[i]);
    for (auto it = begin; it != end; ++it) tree.push_back(it->second);
  }
  return tree;
}

long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

TreeMemory tree_memory(pid_t root) {
  TreeMemory memory;
  long total = 0;
  for (pid_t pid : process_tree(root)) {
    const long kib = pss_kib(pid);
    total += kib;
    ++memory.processes;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // Whole MiB here: 1535 KiB prints as 1, while the total keeps its fraction.
    memory.detail += "    " + name + " " + std::to_string(kib / 1024) + " MiB\n";
  }
  memory.pss_mib = total / 1024.0;
  return memory;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace shell::bench
