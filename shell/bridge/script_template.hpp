#pragma once

// Fills a page script: every __TEMPLATE_<NAME>__ in it is replaced by a
// JavaScript expression. The placeholders are plain identifiers, so the
// unfilled .js files still parse and can be read as ordinary scripts.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::bridge {

struct TemplateValue {
  std::string_view name;  // without the __TEMPLATE_ and __ around it
  std::string expression;
};

// One pass over `script`; the filled-in expressions are not scanned again.
// A placeholder without a value is a programming error of the shell and is
// left in place (tests check that none remains).
std::string fill_template(std::string_view script, const std::vector<TemplateValue>& values);

}  // namespace shell::bridge
