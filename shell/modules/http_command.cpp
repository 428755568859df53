/*
 * Turns the JSON of a page's HTTP command into typed values. decode_http_command picks the command
 * by its "cmd" member and calls the decoders of the parts it needs; each of them returns a value
 * or an error in a Result, and a failed part ends the decoding. The tables of fields and variants
 * are function-local statics, built on the first call and shared by later ones, so nothing in them
 * may depend on a single message.
 */
#include "shell/modules/http_command.hpp"

#include <string>
#include <utility>
#include <vector>

namespace shell::modules {

namespace {

using support::Json;
using support::JsonInput;
using support::Result;

using StringPairs = std::vector<std::pair<std::string, std::string>>;

struct SecsNanos {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
};

Result<SecsNanos> decode_secs_nanos(const JsonInput& in) {
  static const auto record = support::JsonRecord<SecsNanos>("Duration")
                                 .field("secs", &SecsNanos::secs)
                                 .field("nanos", &SecsNanos::nanos);
  auto parts = record.decode(in);
  if (!parts) return parts;
  // Whole seconds belong in secs, so nanos stays below one second: 999999999 passes and 1000000000
  // fails.
  if (parts->nanos >= 1'000'000'000u) return in.fail("nanos out of range");
  return parts;
}

// An object of string values, kept in the page's order; null is none.
Result<StringPairs> decode_string_pairs(const JsonInput& in) {
  if (in.json().is_null()) return StringPairs();
  if (!in.json().is_object()) return in.invalid_type("a map");
  StringPairs pairs;
  for (std::size_t i = 0; i < in.member_count(); ++i) {
    // Skipped before the value is decoded, so a hidden member of the wrong type raises no error.
    if (in.is_hidden(i)) continue;
    auto value = support::decode_json<std::string>(in.value_at(i));
    if (!value) return std::move(value).take_error();
    pairs.emplace_back(in.key(i), std::move(*value));
  }
  return pairs;
}

Result<support::Url> decode_url(const JsonInput& in) {
  auto text = support::decode_json<std::string>(in);
  if (!text) return std::move(text).take_error();
  auto url = support::Url::parse(*text);
  // The page gets the parser's reason together with the value it sent; a value that is no string
  // has already failed above.
  if (!url) return in.invalid_value(support::describe_json_value(in.json()), url.error());
  return url;
}

Result<ResponseType> decode_response_type(const JsonInput& in) {
  if (in.json().is_null()) return ResponseType::kJson;
  auto value = support::decode_json<std::uint16_t>(in);
  if (!value) return std::move(value).take_error();
  // Checked before the cast, which would turn any number into a ResponseType without complaint: 1
  // and 3 pass, 0 and 4 fail here.
  if (*value < 1 || *value > 3) {
    return in.fail("invalid value: " + std::to_string(*value) + ", expected one of: 1, 2, 3");
  }
  return static_cast<ResponseType>(*value);
}

// A string is taken as a path and not as the content; the content itself has to come as bytes.
// Only the shape is decided here: nothing is opened or checked against the scope.
Result<FileContent> decode_file_content(const JsonInput& in) {
  static const auto content =
      support::JsonUntagged<FileContent>("FileContent")
          .alternative<std::string>([](std::string path) { return FilePath{std::move(path)}; })
          .alternative<std::vector<std::uint8_t>>();
  return content.decode(in);
}

// A string, or an object with `file` and the optional `mime` and `fileName`.
// A `file` of the wrong shape says so; any other shape is not a form field.
Result<FormPart> decode_form_part(const JsonInput& in) {
  const Json& json = in.json();
  // A bare string is the field's text, whereas a string under `file` is a path.
  if (json.is_string()) return FormPart(json.get<std::string>());
  const auto mismatch = [&] { return in.fail(support::untagged_mismatch_text("FormField")); };
  if (!json.is_object()) return mismatch();
  const JsonInput file = in.member("file");
  if (file.missing()) return mismatch();
  auto content = decode_file_content(file);
  if (!content) return std::move(content).take_error();
  auto mime = support::decode_json<std::optional<std::string>>(in.member("mime"));
  auto file_name = support::decode_json<std::optional<std::string>>(in.member("fileName"));
  // The decoders' own texts are dropped here, so a bad `mime` reads the same as a missing `file`.
  if (!mime || !file_name) return mismatch();
  return FormPart(FormFile{std::move(*content), std::move(*mime), std::move(*file_name)});
}

// Null is refused here, unlike in decode_string_pairs, while {} gives a form without fields. The
// fields go into a list, which keeps their order.
Result<FormBody> decode_form(const JsonInput& in) {
  if (!in.json().is_object()) return in.invalid_type("a map");
  FormBody form;
  for (std::size_t i = 0; i < in.member_count(); ++i) {
    if (in.is_hidden(i)) continue;
    auto part = decode_form_part(in.value_at(i));
    if (!part) return std::move(part).take_error();
    form.fields.emplace_back(in.key(i), std::move(*part));
  }
  return form;
}

// The kind of body stands in "type" and its content beside it in "payload": {"type": "Text",
// "payload": "hi"} becomes TextBody{"hi"}.
Result<Body> decode_body(const JsonInput& in) {
  static const auto body =
      support::JsonUnion<Body>::adjacently_tagged("Body", "type", "payload")
          .variant_with("Form",
                        [](const JsonInput& content) -> Result<Body> {
                          // This decoder is also called when there is no payload, so it reports
                          // the missing field itself before decode_form looks for an object.
                          if (content.missing()) return content.missing_field();
                          auto form = decode_form(content);
                          if (!form) return std::move(form).take_error();
                          return Body(std::move(*form));
                        })
          .variant<Json>("Json", [](Json value) { return JsonBody{std::move(value)}; })
          .variant<std::string>("Text", [](std::string text) { return TextBody{std::move(text)}; })
          .variant<std::vector<std::uint8_t>>(
              "Bytes", [](std::vector<std::uint8_t> bytes) { return BytesBody{std::move(bytes)}; });
  return body.decode(in);
}

}  // namespace

// Takes a plain number of seconds or an object with both parts: 5 gives Duration{5, 0}, and
// {"secs": 1, "nanos": 500000000} gives Duration{1, 500000000}, which is one and a half seconds.
Result<Duration> decode_duration(const JsonInput& in) {
  static const auto duration =
      support::JsonUntagged<Duration>("TimeoutDuration")
          .alternative<std::uint64_t>([](std::uint64_t secs) {
            return Duration{secs, 0};
          })
          .alternative_with([](const JsonInput& value) -> Result<Duration> {
            auto parts = decode_secs_nanos(value);
            if (!parts) return std::move(parts).take_error();
            return Duration{parts->secs, parts->nanos};
          });
  return duration.decode(in);
}

Result<ClientOptions> decode_client_options(const JsonInput& in) {
  static const auto record =
      support::JsonRecord<ClientOptions>("ClientBuilder")
          .field("maxRedirections", &ClientOptions::max_redirections)
          .field("connectTimeout", &ClientOptions::connect_timeout, decode_duration);
  return record.decode(in);
}

Result<RequestOptions> decode_request_options(const JsonInput& in) {
  static const auto record =
      support::JsonRecord<RequestOptions>("HttpRequestBuilder")
          .field("method", &RequestOptions::method)
          .field("url", &RequestOptions::url, decode_url)
          .field("query", &RequestOptions::query, decode_string_pairs)
          .defaulted()
          .field("headers", &RequestOptions::headers, decode_string_pairs)
          .defaulted()
          .field("body", &RequestOptions::body, decode_body)
          .field("timeout", &RequestOptions::timeout, decode_duration)
          .field("responseType", &RequestOptions::response_type, decode_response_type)
          .defaulted();
  return record.decode(in);
}

// A command's members lie in the same object as "cmd", so each variant gets the whole message and
// picks its own members from it: {"cmd": "dropClient", "client": 7} becomes DropClient{7}.
Result<HttpCommand> decode_http_command(const JsonInput& message) {
  static const auto commands =
      support::JsonUnion<HttpCommand>::internally_tagged("Cmd", "cmd")
          .variant_with("createClient",
                        [](const JsonInput& in) -> Result<HttpCommand> {
                          // Options that are left out stay an empty optional; HttpModule::run puts
                          // a default ClientOptions in their place.
                          auto options = support::decode_json_with<std::optional<ClientOptions>>(
                              in.member("options"), decode_client_options);
                          if (!options) return std::move(options).take_error();
                          return HttpCommand(CreateClient{std::move(*options)});
                        })
          .variant_with("dropClient",
                        [](const JsonInput& in) -> Result<HttpCommand> {
                          auto client = support::decode_json<std::uint32_t>(in.member("client"));
                          if (!client) return std::move(client).take_error();
                          return HttpCommand(DropClient{*client});
                        })
          .variant_with("httpRequest", [](const JsonInput& in) -> Result<HttpCommand> {
            auto client = support::decode_json<std::uint32_t>(in.member("client"));
            if (!client) return std::move(client).take_error();
            auto options = support::decode_json_with<RequestOptions>(in.member("options"),
                                                                     decode_request_options);
            if (!options) return std::move(options).take_error();
            return HttpCommand(HttpRequest{*client, std::move(*options)});
          });
  return commands.decode(message);
}

}  // namespace shell::modules
