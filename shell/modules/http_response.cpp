/*
 * Builds the JSON record for the page from a received response. response_record copies the URL and
 * status, gathers the headers in two shapes, then fills data by the requested type; a text body
 * goes through decode_body_text, which asks content_type_charset for the encoding. The HTTP status
 * is only reported: a 404 takes the same path as a 200.
 */
#include "shell/modules/http_response.hpp"

#include <cstdint>

#include "shell/modules/http_token.hpp"
#include "shell/modules/http_utf8.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/text_decoder.hpp"

namespace shell::modules {

namespace {

using support::Json;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The comparison is exact, so "content-type" is found only if the response holds the name in lower
// case.
const std::string* first_header(const ReceivedResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string decode_body_text(const ReceivedResponse& response) {
  // A missing or unknown charset label leaves this default in place and is not an error.
  std::string encoding = "utf-8";
  if (const std::string* content_type = first_header(response, "content-type")) {
    if (auto charset = content_type_charset(*content_type)) {
      if (auto known = support::encoding_for_label(*charset)) encoding = *known;
    }
  }
  return support::decode_text(response.body, encoding);
}

}  // namespace

std::optional<std::string> content_type_charset(std::string_view content_type) {
  std::string_view rest = content_type;
  auto semicolon = rest.find(';');
  std::string_view essence = trim_blanks(rest.substr(0, semicolon));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_http_token(essence.substr(0, slash)) ||
      !is_http_token(essence.substr(slash + 1))) {
    return std::nullopt;
  }
  // `semicolon` is an offset into the current `rest`, so both branches look it up again after
  // `rest` is shortened. The first charset parameter wins: for "text/html; a=1; charset=koi8-r"
  // the first round passes over a and the second returns "koi8-r".
  while (semicolon != std::string_view::npos) {
    rest.remove_prefix(semicolon + 1);
    const auto equals = rest.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim_blanks(rest.substr(0, equals));
    rest.remove_prefix(equals + 1);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      // A quoted string; a backslash takes the next character literally.
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value.push_back(rest[i]);
      }
      // Reaching the end means the closing quote is missing; the value is then given up, even if
      // it was the charset.
      if (i >= rest.size()) return std::nullopt;
      rest.remove_prefix(i + 1);
      semicolon = rest.find(';');
    } else {
      semicolon = rest.find(';');
      value = std::string(trim_blanks(rest.substr(0, semicolon)));
    }
    if (equals_ignoring_case(name, "charset")) return value;
  }
  return std::nullopt;
}

support::Result<Json> response_record(ReceivedResponse response, ResponseType type) {
  Json record = Json::object();
  record["url"] = response.url;
  record["status"] = response.status;
  Json headers = Json::object();
  Json raw_headers = Json::object();
  // A repeated name keeps its last value in `headers` and all its values, in order, in
  // `rawHeaders`: two set-cookie headers give one string in the first and an array of two in the
  // second. push_back turns the null of a new key into an array.
  for (const auto& [name, value] : response.headers) {
    if (!is_http_token(name)) {
      return support::error("Network Error: invalid HTTP header name in the response");
    }
    // JSON text has to be UTF-8, so other bytes are refused before they enter the record.
    if (auto problem = utf8_error(value)) return support::error(*problem);
    headers[name] = value;
    raw_headers[name].push_back(value);
  }
  record["headers"] = std::move(headers);
  record["rawHeaders"] = std::move(raw_headers);
  switch (type) {
    case ResponseType::kJson: {
      auto data = support::parse_json_value(response.body);
      if (!data) {
        return support::error("Network Error: error decoding response body: " + data.error());
      }
      record["data"] = std::move(*data);
      break;
    }
    case ResponseType::kText:
      record["data"] = decode_body_text(response);
      break;
    case ResponseType::kBinary:
      // Kept as bytes: the answer's writer spells them out as numbers.
      record["data"] = Json::binary(Json::binary_t::container_type(
          reinterpret_cast<const std::uint8_t*>(response.body.data()),
          reinterpret_cast<const std::uint8_t*>(response.body.data() + response.body.size())));
      break;
  }
  return record;
}

}  // namespace shell::modules
