#pragma once

// The soak's figures over time: samples of every client process, the
// table printed as they come, and the growth after warm-up at the end.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/bench/soak/process_sampler.hpp"

namespace shell::bench {

struct Sample {
  double at_s = 0;  // seconds since the run began
  // Per process name ("client", "web", "web#2", "network", ...).
  std::map<std::string, ProcessFigures> processes;
};

// Names the processes of one look: a second process of one kind is "#2".
Sample make_sample(double at_s, const std::vector<ProcessFigures>& processes);

// Medians of one figure of one process over some samples.
struct Medians {
  double pss_kib = 0;
  double private_kib = 0;
  double threads = 0;
  double fds = 0;
  bool present = false;
};
Medians medians_of(const std::vector<const Sample*>& samples, const std::string& process);
// The same for all processes added up in each sample.
Medians total_medians(const std::vector<const Sample*>& samples);

class FigureTable {
 public:
  explicit FigureTable(std::FILE* out) : out_(out) {}
  // One row; a header first, and again whenever the set of processes changes.
  void print(const Sample& sample, const std::string& answers);

 private:
  std::FILE* out_;
  std::vector<std::string> columns_;
};

// The samples that stand for one moment: those within `half_width` seconds
// of `at_s`, else the one closest to it.
std::vector<const Sample*> around(const std::vector<Sample>& samples, double at_s,
                                  double half_width);
std::vector<const Sample*> last(const std::vector<Sample>& samples, std::size_t n);

// "+1.2 %"
std::string percent_change(double from, double to);

}  // namespace shell::bench
