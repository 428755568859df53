/*
 * Writes a JavaScript program to a temporary file, runs it with node through the shell and hands
 * back the exit status with the output. page_program builds the text for run_node, with the
 * scripts embedded as JSON. On Windows builds node_available says no and run_node returns a failed
 * run, so callers ask node_available first.
 */
#include "tests/support/node_runner.hpp"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::testing {

#if defined(_WIN32)

// A Windows test program (under Wine) cannot start the build machine's Node;
// the page-script checks are the same text on every platform and run on
// Linux.
bool node_available() {
  return false;
}

NodeRun run_node(const std::string&) {
  return {};
}

#else

namespace {

std::string temp_file_path() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tivalona-node-XXXXXX";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  // mkstemp creates the file and fills in the X's in place, hence the writable, NUL-terminated
  // copy. An empty path tells run_node that it failed.
  const int fd = mkstemp(buffer.data());
  if (fd < 0) return {};
  close(fd);
  return buffer.data();
}

}  // namespace

bool node_available() {
  return std::system("node --version >/dev/null 2>&1") == 0;
}

NodeRun run_node(const std::string& program) {
  NodeRun run;
  const std::string path = temp_file_path();
  if (path.empty()) return run;
  {
    // The enclosing block closes the file, and so flushes it, before node reads it.
    std::ofstream file(path, std::ios::binary);
    file << program;
  }
  const std::string command = "node '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe != nullptr) {
    std::array<char, 4096> chunk;
    std::size_t n = 0;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    // Only a normal exit has an exit code; other endings count as -1, so they cannot pass for 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::remove(path.c_str());
  return run;
}

#endif

std::string page_program(const std::vector<std::string>& scripts, const std::string& body) {
  const nlohmann::json harness = std::string(TIVALONA_TEST_DATA) + "/page_scripts/page.js";
  const nlohmann::json script_list = scripts;
  // dump() yields quoted, escaped literals that JavaScript can read. The replace handler turns
  // invalid UTF-8 in a script into U+FFFD, where the default would throw.
  return "'use strict';\n"
         "const { makePage, loadPage, element, plain, settle } = require(" +
         harness.dump() +
         ");\n"
         "const assert = require('assert');\n"
         "const scripts = " +
         script_list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ";\n"
         "(async () => {\n" +
         body + "\n})().catch((e) => { console.error(e); process.exit(1); });\n";
}

}  // namespace shell::testing
