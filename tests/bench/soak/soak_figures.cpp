/*
 * Turns raw process readings into named samples, prints them as rows and reduces chosen samples to
 * medians. The name given by make_sample is the key of later lookups, so a process is followed
 * over time by name, not by pid. around and last pick samples as pointers into the caller's
 * vector, and the median functions take those pointers. They hold only while that vector neither
 * grows nor goes away.
 */
#include "tests/bench/soak/soak_figures.hpp"

#include <algorithm>
#include <cmath>

#include "tests/bench/startup/process_memory.hpp"

namespace shell::bench {

Sample make_sample(double at_s, const std::vector<ProcessFigures>& processes) {
  Sample sample;
  sample.at_s = at_s;
  std::vector<ProcessFigures> sorted = processes;
  // Pid order keeps the numbering steady between looks: web processes 210 and 305 become "web" and
  // "web#2". When 210 ends, 305 is "web" in the next sample.
  std::sort(sorted.begin(), sorted.end(),
            [](const ProcessFigures& a, const ProcessFigures& b) { return a.pid < b.pid; });
  std::map<std::string, int> seen;
  for (const ProcessFigures& p : sorted) {
    const int n = ++seen[p.name];
    sample.processes[n == 1 ? p.name : p.name + "#" + std::to_string(n)] = p;
  }
  return sample;
}

namespace {

struct Series {
  std::vector<double> pss, private_kib, threads, fds;

  void add(double p, double u, double t, double f) {
    pss.push_back(p);
    private_kib.push_back(u);
    threads.push_back(t);
    fds.push_back(f);
  }
  Medians medians() const {
    Medians m;
    // Tells a process found in none of the samples from one whose figures are zero.
    m.present = !pss.empty();
    m.pss_kib = median(pss);
    m.private_kib = median(private_kib);
    m.threads = median(threads);
    m.fds = median(fds);
    return m;
  }
};

}  // namespace

Medians medians_of(const std::vector<const Sample*>& samples, const std::string& process) {
  Series series;
  for (const Sample* s : samples) {
    auto it = s->processes.find(process);
    // An absent process adds no value rather than a zero, which would pull the median down.
    if (it == s->processes.end()) continue;
    const ProcessFigures& p = it->second;
    series.add(double(p.pss_kib), double(p.private_kib), p.threads, p.fds);
  }
  return series.medians();
}

Medians total_medians(const std::vector<const Sample*>& samples) {
  Series series;
  for (const Sample* s : samples) {
    // Adds up within a sample before taking the median, which differs from adding medians: 1, 2, 9
    // and 9, 1, 2 total 10, 3, 11 with median 10, while their own medians add up to 4.
    double p = 0, u = 0, t = 0, f = 0;
    for (const auto& [name, figures] : s->processes) {
      p += double(figures.pss_kib);
      u += double(figures.private_kib);
      t += figures.threads;
      f += figures.fds;
    }
    series.add(p, u, t, f);
  }
  return series.medians();
}

void FigureTable::print(const Sample& sample, const std::string& answers) {
  std::vector<std::string> names;
  for (const auto& [name, figures] : sample.processes) names.push_back(name);
  // The client first, then the engine's processes by name.
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& n) { return n == "client"; });
  // Compares names only, so a process replaced by another of the same name keeps its column
  // without a new header.
  if (names != columns_) {
    columns_ = names;
    std::fprintf(out_, "\n%7s", "time");
    for (const std::string& n : columns_) std::fprintf(out_, " | %-28s", n.c_str());
    std::fprintf(out_, " | %-9s | answers\n%7s", "total", "s");
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      std::fprintf(out_, " | %-28s", "PSS kB  dirty kB thr  fd");
    }
    std::fprintf(out_, " | %-9s |\n", "PSS kB");
  }
  std::fprintf(out_, "%7.0f", sample.at_s);
  long total = 0;
  for (const std::string& n : columns_) {
    const ProcessFigures& p = sample.processes.at(n);
    total += p.pss_kib;
    std::fprintf(out_, " | %7ld %9ld %4d %4d ", p.pss_kib, p.private_kib, p.threads, p.fds);
  }
  std::fprintf(out_, " | %9ld | %s\n", total, answers.c_str());
  std::fflush(out_);
}

std::vector<const Sample*> around(const std::vector<Sample>& samples, double at_s,
                                  double half_width) {
  std::vector<const Sample*> out;
  const Sample* closest = nullptr;
  for (const Sample& s : samples) {
    if (std::fabs(s.at_s - at_s) <= half_width) out.push_back(&s);
    // The strict comparison keeps the earlier of two equally close samples.
    if (!closest || std::fabs(s.at_s - at_s) < std::fabs(closest->at_s - at_s)) closest = &s;
  }
  if (out.empty() && closest) out.push_back(closest);
  return out;
}

std::vector<const Sample*> last(const std::vector<Sample>& samples, std::size_t n) {
  std::vector<const Sample*> out;
  // The size test keeps the unsigned subtraction from wrapping: 2 samples with n = 3 start at 0, 5
  // samples start at 2.
  for (std::size_t i = samples.size() > n ? samples.size() - n : 0; i < samples.size(); ++i) {
    out.push_back(&samples[i]);
  }
  return out;
}

std::string percent_change(double from, double to) {
  // There is no ratio to a zero start, as when no process was measured. From 200 to 203 gives
  // "+1.5 %".
  if (from <= 0) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f %%", (to - from) / from * 100.0);
  return text;
}

}  // namespace shell::bench
