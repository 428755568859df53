/*
 * Turns a body into bytes plus an optional content type, and checks which files a form may name.
 * check_form_paths has to run first on the same body, because encode_body opens the paths it finds
 * without consulting the scope. Each form part becomes text through form_value, and one file that
 * cannot be opened fails the whole body.
 */
#include "shell/modules/http_body.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/support/glob.hpp"
#include "shell/support/url.hpp"

namespace shell::modules {

namespace {

using Json = nlohmann::ordered_json;

// Compares whole components, split at either slash: "a/../b" is caught, "a/..b" is not. For "a/"
// the last pass starts at 2, the path's size, and sees an empty component.
bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool path_allowed(std::string_view path, const std::vector<std::string>& fs_scope) {
  // Comes before the patterns because they see only the path's text, where ".." could lead out of
  // a folder they match. An empty scope allows nothing.
  if (has_parent_component(path)) return false;
  for (const auto& pattern : fs_scope) {
    if (support::glob_match(pattern, path)) return true;
  }
  return false;
}

support::Result<std::vector<std::uint8_t>> read_file(const std::string& path) {
  // Cleared so that an older failure's code is not reported for this open; EIO stands in when the
  // stream fails without setting errno.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int code = errno != 0 ? errno : EIO;
    return support::error(std::generic_category().message(code) + " (os error " +
                          std::to_string(code) + ")");
  }
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// A file part travels as the JSON text of its bytes: [1,2,3].
std::string bytes_as_json_text(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // No comma precedes the first byte, so an empty file gives "[]".
    if (i > 0) text += ',';
    text += std::to_string(bytes[i]);
  }
  text += ']';
  return text;
}

support::Result<std::string> form_value(const FormPart& part) {
  if (const auto* text = std::get_if<std::string>(&part)) return *text;
  const auto& file = std::get<FormFile>(part).file;
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&file)) {
    return bytes_as_json_text(*bytes);
  }
  auto bytes = read_file(std::get<FilePath>(file).path);
  if (!bytes) return std::move(bytes).take_error();
  return bytes_as_json_text(*bytes);
}

}  // namespace

// Text parts, inline bytes and bodies that are not forms pass; the first path outside the scope
// ends the check.
support::Result<void> check_form_paths(const Body& body, const std::vector<std::string>& fs_scope) {
  const auto* form = std::get_if<FormBody>(&body);
  if (form == nullptr) return {};
  for (const auto& [name, part] : form->fields) {
    const auto* file = std::get_if<FormFile>(&part);
    if (file == nullptr) continue;
    const auto* path = std::get_if<FilePath>(&file->file);
    if (path != nullptr && !path_allowed(path->path, fs_scope)) {
      return support::error("path not allowed on the configured scope: " + path->path);
    }
  }
  return {};
}

support::Result<EncodedBody> encode_body(const Body& body) {
  if (const auto* json = std::get_if<JsonBody>(&body)) {
    // Invalid UTF-8 inside a string is replaced here, where the default handler would throw.
    return EncodedBody{json->value.dump(-1, ' ', false, Json::error_handler_t::replace),
                       "application/json"};
  }
  if (const auto* text = std::get_if<TextBody>(&body)) return EncodedBody{text->text, std::nullopt};
  if (const auto* bytes = std::get_if<BytesBody>(&body)) {
    return EncodedBody{std::string(bytes->bytes.begin(), bytes->bytes.end()), std::nullopt};
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, part] : std::get<FormBody>(body).fields) {
    auto value = form_value(part);
    if (!value) return std::move(value).take_error();
    pairs.emplace_back(name, std::move(*value));
  }
  return EncodedBody{support::form_urlencode(pairs), "application/x-www-form-urlencoded"};
}

}  // namespace shell::modules
