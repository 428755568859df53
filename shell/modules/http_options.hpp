#pragma once

// Typed options of the HTTP module's commands, as a page gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/support/url.hpp"

namespace shell::modules {

// A length of time: whole seconds plus billionths of a second.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;  // below 1000000000
};

struct ClientOptions {
  // None: the default limit of 10. 0: redirects are returned, not followed.
  std::optional<std::uint64_t> max_redirections;
  std::optional<Duration> connect_timeout;  // none: no limit
};

// A form file part: a path on the local disk or the bytes themselves.
struct FilePath {
  std::string path;
};
using FileContent = std::variant<FilePath, std::vector<std::uint8_t>>;

struct FormFile {
  FileContent file;
  std::optional<std::string> mime;  // accepted, not sent
  std::optional<std::string> file_name;
};

using FormPart = std::variant<std::string, FormFile>;

struct JsonBody {
  nlohmann::ordered_json value;
};
struct TextBody {
  std::string text;
};
struct BytesBody {
  std::vector<std::uint8_t> bytes;
};
struct FormBody {
  std::vector<std::pair<std::string, FormPart>> fields;
};
using Body = std::variant<JsonBody, TextBody, BytesBody, FormBody>;

enum class ResponseType { kJson = 1, kText = 2, kBinary = 3 };

struct RequestOptions {
  std::string method;
  support::Url url;
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Body> body;
  std::optional<Duration> timeout;  // the whole request, connect to last body byte
  ResponseType response_type = ResponseType::kJson;
};

}  // namespace shell::modules
