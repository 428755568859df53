// Peak memory (max RSS) of answering a page's request for a binary body: the
// answer written straight from the record, against the answer written as it
// was before, through a document with one JSON number per byte. Each way runs
// in a child process of its own, whose peak the kernel reports when it ends;
// a third child that only makes the body gives the baseline. All three run in
// one go, so their figures compare.
//   build/tests/bench/answer_memory/answer_memory [body MiB, default 64]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "shell/bridge/reply_script.hpp"
#include "shell/modules/http_response.hpp"
#include "tests/support/document_answer.hpp"

namespace {

using shell::modules::ReceivedResponse;
using shell::modules::ResponseType;

enum class Way { kBodyOnly, kDocument, kDirect };

struct Outcome {
  bool ok = false;
  double max_rss_mib = 0;
  std::uint64_t script_size = 0;
  std::uint64_t script_hash = 0;
};

ReceivedResponse response_of(std::size_t size) {
  ReceivedResponse response;
  response.url = "http://127.0.0.1:9/bytes";
  response.status = 200;
  response.headers = {{"content-type", "application/octet-stream"}};
  std::mt19937_64 generator(64);
  response.body.resize(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t bits = generator();
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
      response.body[i + j] = static_cast<char>(bits >> (8 * j));
    }
  }
  return response;
}

// As the HTTP module answers: the record dies after its script is made,
// while the script waits for the main thread.
std::string answer(Way way, ReceivedResponse response) {
  switch (way) {
    case Way::kBodyOnly:
      return {};
    case Way::kDocument: {
      const auto record =
          shell::testing::document_record(std::move(response), ResponseType::kBinary);
      return shell::testing::document_reply_script(10, record);
    }
    case Way::kDirect: {
      const auto record =
          shell::modules::response_record(std::move(response), ResponseType::kBinary);
      return shell::bridge::reply_script(10, *record);
    }
  }
  return {};
}

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

Outcome run_child(Way way, std::size_t body_size) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(pipe_ends[0]);
    const std::string script = answer(way, response_of(body_size));
    const std::uint64_t facts[2] = {script.size(), fnv1a(script)};
    const bool sent = write(pipe_ends[1], facts, sizeof facts) == sizeof facts;
    _exit(sent ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::uint64_t facts[2] = {};
  const bool got = read(pipe_ends[0], facts, sizeof facts) == sizeof facts;
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return {};
  Outcome outcome;
  outcome.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024;  // kibibytes on Linux
  outcome.script_size = facts[0];
  outcome.script_hash = facts[1];
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const double body_mib = argc > 1 ? std::atof(argv[1]) : 64;
  if (body_mib <= 0) {
    std::fprintf(stderr, "usage: %s [body MiB]\n", argv[0]);
    return 2;
  }
  const auto body_size = static_cast<std::size_t>(body_mib * 1024 * 1024);
  const Outcome body = run_child(Way::kBodyOnly, body_size);
  const Outcome before = run_child(Way::kDocument, body_size);
  const Outcome after = run_child(Way::kDirect, body_size);
  if (!body.ok || !before.ok || !after.ok) {
    std::fprintf(stderr, "a child failed (out of memory?)\n");
    return 1;
  }
  std::printf("binary body of %.0f MiB, answer script of %.1f MiB\n", body_mib,
              static_cast<double>(after.script_size) / (1024 * 1024));
  std::printf("%-30s %12s %16s\n", "", "max RSS", "over body only");
  const auto row = [&](const char* name, const Outcome& outcome) {
    const double over = outcome.max_rss_mib - body.max_rss_mib;
    std::printf("%-30s %8.0f MiB %8.0f MiB = %5.1f x body\n", name, outcome.max_rss_mib, over,
                over / body_mib);
  };
  std::printf("%-30s %8.0f MiB\n", "body only (baseline)", body.max_rss_mib);
  row("document (before)", before);
  row("direct (after)", after);
  std::printf("before / after: %.1f (max RSS), %.1f (over body only)\n",
              before.max_rss_mib / after.max_rss_mib,
              (before.max_rss_mib - body.max_rss_mib) / (after.max_rss_mib - body.max_rss_mib));
  const bool same =
      before.script_size == after.script_size && before.script_hash == after.script_hash;
  std::printf("scripts identical: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
