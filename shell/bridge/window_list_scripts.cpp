/*
 * Fills the two window-list scripts, passing all labels as JSON text in a parse expression and a
 * single label as a string literal. Names here must match the scripts' placeholders exactly.
 */
#include "shell/bridge/window_list_scripts.hpp"

#include "shell/bridge/js_text.hpp"
#include "shell/bridge/page_sources.hpp"
#include "shell/bridge/script_template.hpp"

namespace shell::bridge {

std::string windows_created_script(const std::vector<std::string>& labels) {
  return fill_template(js::windows_set,
                       {{"WINDOW_LABELS", json_parse_expression(json_text(labels))}});
}

std::string window_destroyed_script(const std::string& label) {
  return fill_template(js::windows_remove, {{"WINDOW_LABEL", js_string_literal(label)}});
}

}  // namespace shell::bridge
