#pragma once

// Runs JavaScript in Node.js, for unit tests of the page scripts: Node parses
// a script exactly as a browser does, and runs page logic against a small
// stand-in document (tests/data/page_scripts/page.js).

#include <string>
#include <vector>

namespace shell::testing {

bool node_available();

struct NodeRun {
  int status = -1;     // exit status; -1 if node could not be started
  std::string output;  // stdout and stderr together
};

// Runs `program` as a Node.js script file.
NodeRun run_node(const std::string& program);

// A Node.js program that has `makePage`, `loadPage`, `element`, `plain` and
// `settle` of the page stand-in, `assert`, and the given scripts as the array
// `scripts`, and runs `body` inside an async function; any thrown assertion
// fails the run.
std::string page_program(const std::vector<std::string>& scripts, const std::string& body);

}  // namespace shell::testing
