#pragma once

// Bookkeeping shared by the tests that run a whole web-platform-tests data
// file as one test: every case is tried, every mismatch is reported with its
// input, and cases we knowingly do not pass are listed with a reason.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

namespace shell::testing {

class WptTally {
 public:
  // Input -> why we do not pass it.
  using Exceptions = std::map<std::string, const char*>;

  explicit WptTally(const Exceptions& exceptions) : exceptions_(exceptions) {}

  // `mismatch` is "" when the case passes. A listed exception that passes
  // fails the test too, so the list cannot go stale.
  void record(const std::string& input, const std::string& description,
              const std::string& mismatch) {
    ++total_;
    const auto listed = exceptions_.find(input);
    if (listed != exceptions_.end()) {
      EXPECT_FALSE(mismatch.empty())
          << "listed as an exception (" << listed->second << ") but passes: " << input;
    } else if (mismatch.empty()) {
      ++passed_;
    } else {
      ADD_FAILURE() << description << "\n" << mismatch;
    }
  }

  int total() const { return total_; }

  void print(const char* suite) const {
    std::cout << suite << ": " << passed_ << " / " << total_ << " passed, " << exceptions_.size()
              << " listed exceptions\n";
  }

 private:
  const Exceptions& exceptions_;
  int total_ = 0;
  int passed_ = 0;
};

}  // namespace shell::testing
