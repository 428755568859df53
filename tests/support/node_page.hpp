#pragma once

// GoogleTest glue for running page-script checks in Node.js (see node_runner.hpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/node_runner.hpp"

namespace shell::testing {

// Runs `body` against `scripts` (see page_program) and fails the current test
// with Node's output unless every assertion in it held. Skips without Node.
inline void expect_page_passes(const std::vector<std::string>& scripts, const std::string& body) {
  if (!node_available()) GTEST_SKIP() << "node is not installed";
  const NodeRun run = run_node(page_program(scripts, body));
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace shell::testing
