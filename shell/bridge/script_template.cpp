/*
 * Builds the output in one left-to-right scan: text before each placeholder is copied, then the
 * first value with exactly that name, or the placeholder itself when none fits.
 */
#include "shell/bridge/script_template.hpp"

namespace shell::bridge {

namespace {
constexpr std::string_view kOpen = "__TEMPLATE_";
constexpr std::string_view kClose = "__";
}  // namespace

std::string fill_template(std::string_view script, const std::vector<TemplateValue>& values) {
  std::string out;
  out.reserve(script.size() + 256);
  std::size_t pos = 0;
  while (pos < script.size()) {
    const std::size_t start = script.find(kOpen, pos);
    if (start == std::string_view::npos) break;
    const std::size_t name_start = start + kOpen.size();
    // The name ends at the first double underscore, so it cannot contain one: __TEMPLATE_A__B__
    // looks up A and leaves B__ as text.
    const std::size_t end = script.find(kClose, name_start);
    if (end == std::string_view::npos) break;
    const std::string_view name = script.substr(name_start, end - name_start);
    out.append(script.substr(pos, start - pos));
    pos = end + kClose.size();
    bool found = false;
    for (const TemplateValue& value : values) {
      if (value.name == name) {
        out.append(value.expression);
        found = true;
        break;
      }
    }
    if (!found) out.append(script.substr(start, pos - start));
  }
  out.append(script.substr(pos));
  return out;
}

}  // namespace shell::bridge
