/*
 * Walks the process tree under a root pid and reads the figures of each process from its /proc
 * entries. The readers tell of a process that has gone by value, not by exception, and
 * sample_processes drops a process whose thread or descriptor reading came back that way. Nothing
 * is kept between calls, so each look stands alone.
 */
#include "tests/bench/soak/process_sampler.hpp"

#include <dirent.h>

#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "tests/bench/startup/process_memory.hpp"

namespace shell::bench {

namespace {

std::string proc(pid_t pid, const char* what) {
  return "/proc/" + std::to_string(pid) + "/" + what;
}

// PSS and private dirty memory from one read of smaps_rollup; {0, 0} when
// gone.
std::pair<long, long> memory_of(pid_t pid) {
  std::ifstream in(proc(pid, "smaps_rollup"));
  std::string key;
  long pss = 0, private_kib = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> pss;
    } else if (key == "Private_Dirty:") {
      in >> private_kib;
    }
    // Drops the rest of the line, unit included, so the next read starts at a key.
    in.ignore(1 << 20, '\n');
  }
  return {pss, private_kib};
}

int threads_of(pid_t pid) {
  std::ifstream in(proc(pid, "status"));
  std::string key;
  while (in >> key) {
    if (key == "Threads:") {
      int n = 0;
      in >> n;
      return n;
    }
    in.ignore(1 << 20, '\n');
  }
  return 0;
}

// -1 when the process is gone.
int fds_of(pid_t pid) {
  DIR* dir = opendir(proc(pid, "fd").c_str());
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

std::string role_of(pid_t pid, pid_t root) {
  if (pid == root) return "client";
  std::ifstream in(proc(pid, "comm"));
  std::string name;
  std::getline(in, name);
  // The kernel keeps 15 characters of a name.
  if (name.rfind("WebKitWebProces", 0) == 0) return "web";
  // "WebKitNetworkProcess" cut to 15 characters is "WebKitNetworkPr".
  if (name.rfind("WebKitNetworkPr", 0) == 0) return "network";
  return name;
}

}  // namespace

std::vector<ProcessFigures> sample_processes(pid_t root) {
  std::vector<ProcessFigures> out;
  for (pid_t pid : process_tree(root)) {
    ProcessFigures figures;
    figures.pid = pid;
    figures.name = role_of(pid, root);
    std::tie(figures.pss_kib, figures.private_kib) = memory_of(pid);
    figures.threads = threads_of(pid);
    figures.fds = fds_of(pid);
    // A process can end between the reads. A live one has at least one thread, so 0 means status
    // gave no count. Zero memory alone does not drop it.
    if (figures.fds < 0 || figures.threads == 0) continue;
    out.push_back(std::move(figures));
  }
  return out;
}

}  // namespace shell::bench
