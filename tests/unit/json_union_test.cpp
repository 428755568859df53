/*
 * Exercises tagged and untagged unions layered over records. JsonUnion reads a tag to pick a
 * variant, whose fields lie either beside the tag (internally tagged) or under a second key
 * (adjacently tagged); JsonUntagged has no tag and takes an alternative that fits. Outer decoders
 * reach inner ones through the types of their fields, so one call for HttpCommand or ManageCommand
 * walks several levels. An inner error comes out unchanged, except that an untagged union replaces
 * it with its own text. The last test runs these decoders on a value in memory.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/support/json_record.hpp"
#include "shell/support/json_union.hpp"
#include "shell/support/json_untagged.hpp"

namespace shell::support {
namespace {

struct ErrorCase {
  const char* text;
  const char* expected;
};

// N is deduced from the table, so a case can be added without updating a count. A fatal assertion
// needs a void function and leaves just this helper, skipping the remaining cases.
template <class T, std::size_t N>
void expect_errors(const ErrorCase (&cases)[N]) {
  for (const auto& c : cases) {
    auto value = decode_json_text<T>(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.expected) << c.text;
  }
}

// Modelled on the HTTP module's commands: internally tagged by `cmd`, a
// duration that is a number or an object, a response type limited to 1..3.

struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;
};

Result<Duration> decode_json(const JsonInput& in, JsonTag<Duration>) {
  // Static, so the lambda below may use it without a capture and it outlives the call that built
  // it.
  static const auto parts = JsonRecord<Duration>("Duration")
                                .field("secs", &Duration::secs)
                                .field("nanos", &Duration::nanos);
  // A number such as 5 becomes 5 seconds and 0 nanos; an object goes through parts. Failures of
  // either form end in the same TimeoutDuration text, so a caller does not learn which part was
  // wrong.
  static const auto duration = JsonUntagged<Duration>("TimeoutDuration")
                                   .alternative<std::uint64_t>([](std::uint64_t secs) {
                                     return Duration{secs, 0};
                                   })
                                   .alternative_with([](const JsonInput& in) -> Result<Duration> {
                                     auto value = parts.decode(in);
                                     // Nanos must stay below one second: 999999999 passes,
                                     // 1000000000 is refused. The text given here is replaced by
                                     // the untagged union's own message.
                                     if (value && value->nanos >= 1'000'000'000)
                                       return in.fail("nanos out of range");
                                     return value;
                                   });
  return duration.decode(in);
}

// Decoding as u8 refuses negatives and values above 255 first; this narrows the rest to 1..3, so 7
// gives "invalid value: 7, expected one of: 1, 2, 3".
Result<std::uint8_t> decode_response_type(const JsonInput& in) {
  // Qualified, because the overloads in this namespace hide the generic entry.
  auto value = support::decode_json<std::uint8_t>(in);
  if (value && (*value < 1 || *value > 3)) {
    return in.invalid_value(std::to_string(*value), "one of: 1, 2, 3");
  }
  return value;
}

struct RequestOptions {
  std::string method;
  std::optional<Duration> timeout;
  std::optional<std::uint8_t> response_type;
};

Result<RequestOptions> decode_json(const JsonInput& in, JsonTag<RequestOptions>) {
  // decode_response_type yields a plain number while the member is optional; a request without the
  // key leaves it empty.
  static const auto record =
      JsonRecord<RequestOptions>("HttpRequestBuilder")
          .field("method", &RequestOptions::method)
          .field("timeout", &RequestOptions::timeout)
          .field("responseType", &RequestOptions::response_type, decode_response_type);
  return record.decode(in);
}

struct CreateClient {
  // Kept as raw JSON, without a check of its content; an absent key leaves it empty.
  std::optional<Json> options;
};
struct DropClient {
  std::uint32_t client = 0;
};
struct HttpRequest {
  std::uint32_t client = 0;
  RequestOptions options;
};
using HttpCommand = std::variant<CreateClient, DropClient, HttpRequest>;

Result<CreateClient> decode_json(const JsonInput& in, JsonTag<CreateClient>) {
  static const auto record =
      JsonRecord<CreateClient>("CreateClient").field("options", &CreateClient::options);
  return record.decode(in);
}

Result<DropClient> decode_json(const JsonInput& in, JsonTag<DropClient>) {
  static const auto record = JsonRecord<DropClient>("DropClient")
                                 .deny_unknown_fields()
                                 .field("client", &DropClient::client);
  return record.decode(in);
}

Result<HttpRequest> decode_json(const JsonInput& in, JsonTag<HttpRequest>) {
  static const auto record = JsonRecord<HttpRequest>("HttpRequest")
                                 .field("client", &HttpRequest::client)
                                 .field("options", &HttpRequest::options);
  return record.decode(in);
}

Result<HttpCommand> decode_json(const JsonInput& in, JsonTag<HttpCommand>) {
  // The three structs are alternatives of the std::variant, so they convert to it without the
  // conversion functions that Size needs further down.
  static const auto commands = JsonUnion<HttpCommand>::internally_tagged("HttpCommand", "cmd")
                                   .variant<CreateClient>("createClient")
                                   .variant<DropClient>("dropClient")
                                   .variant<HttpRequest>("httpRequest");
  return commands.decode(in);
}

TEST(JsonUnion, PicksInternallyTaggedVariant) {
  // The tag stands after client here: the fields must wait until the tag is known.
  auto drop = decode_json_text<HttpCommand>(R"({"client":7,"cmd":"dropClient"})");
  ASSERT_TRUE(drop) << drop.error();
  EXPECT_EQ(std::get<DropClient>(*drop).client, 7u);

  auto create = decode_json_text<HttpCommand>(R"({"cmd":"createClient"})");
  ASSERT_TRUE(create) << create.error();
  EXPECT_EQ(std::get<CreateClient>(*create).options, std::nullopt);

  auto request = decode_json_text<HttpCommand>(
      R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","timeout":{"secs":2,"nanos":5},"responseType":3}})");
  ASSERT_TRUE(request) << request.error();
  const auto& options = std::get<HttpRequest>(*request).options;
  EXPECT_EQ(options.method, "GET");
  EXPECT_EQ(options.timeout->secs, 2u);
  EXPECT_EQ(options.timeout->nanos, 5u);
  EXPECT_EQ(options.response_type, 3);

  auto seconds = decode_json_text<HttpCommand>(
      R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","timeout":5}})");
  ASSERT_TRUE(seconds) << seconds.error();
  EXPECT_EQ(std::get<HttpRequest>(*seconds).options.timeout->secs, 5u);
}

// An untagged mismatch is reported at the end of the value even when that is an object: the
// timeout with too many nanos fails at its closing brace, column 97, not at the opening one as a
// wrong container type does.
TEST(JsonUnion, RefusesBadInternallyTaggedInput) {
  ErrorCase cases[] = {
      {R"({"cmd":"fetch"})",
       "unknown variant `fetch`, expected one of `createClient`, `dropClient`, `httpRequest` at "
       "line 1 column 14"},
      {R"({"client":7})", "missing field `cmd` at line 1 column 12"},
      {R"({"cmd":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 8"},
      {R"(["dropClient",1])",
       "invalid type: sequence, expected internally tagged enum HttpCommand at line 1 column 1"},
      {R"({"cmd":"dropClient"})", "missing field `client` at line 1 column 20"},
      {R"({"cmd":"dropClient","client":1,"cmd":"dropClient"})",
       "duplicate field `cmd` at line 1 column 36"},
      // The tag is no field of the variant, so a variant that refuses unknown
      // keys still accepts it.
      {R"({"cmd":"dropClient","client":1,"x":0})",
       "unknown field `x`, expected `client` at line 1 column 34"},
      {R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","responseType":7}})",
       "invalid value: 7, expected one of: 1, 2, 3 at line 1 column 74"},
      {R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","timeout":"5"}})",
       "data did not match any variant of untagged enum TimeoutDuration at line 1 column 71"},
      {R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","timeout":{"secs":1,"nanos":1000000000}}})",
       "data did not match any variant of untagged enum TimeoutDuration at line 1 column 97"},
  };
  expect_errors<HttpCommand>(cases);
}

// Modelled on the window manage commands: adjacently tagged by `type` with
// the content under `payload`; sizes are themselves tagged unions.

struct Size {
  // True for logical units, false for physical ones; both store their numbers as double.
  bool logical = true;
  double width = 0;
  double height = 0;
};
// Number sets what is accepted: double takes 1.5, uint32_t refuses it.
template <class Number>
struct Dimensions {
  Number width{};
  Number height{};
};

template <class Number>
Result<Dimensions<Number>> decode_json(const JsonInput& in, JsonTag<Dimensions<Number>>) {
  // Inside a template, so each instantiation gets its own static table; both carry the name Size.
  static const auto record = JsonRecord<Dimensions<Number>>("Size")
                                 .field("width", &Dimensions<Number>::width)
                                 .field("height", &Dimensions<Number>::height);
  return record.decode(in);
}

Result<Size> decode_json(const JsonInput& in, JsonTag<Size>) {
  // The tag chooses the number type and the function that folds the result into Size, so callers
  // see one struct.
  static const auto size =
      JsonUnion<Size>::adjacently_tagged("Size", "type", "data")
          .variant<Dimensions<double>>("Logical",
                                       [](Dimensions<double> d) {
                                         return Size{true, d.width, d.height};
                                       })
          .variant<Dimensions<std::uint32_t>>("Physical", [](Dimensions<std::uint32_t> d) {
            // A double holds each 32-bit integer exactly, so the casts lose nothing.
            return Size{false, static_cast<double>(d.width), static_cast<double>(d.height)};
          });
  return size.decode(in);
}

struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Result<Icon> decode_json(const JsonInput& in, JsonTag<Icon>) {
  static const auto record = JsonRecord<Icon>("Icon")
                                 .field("rgba", &Icon::rgba)
                                 .field("width", &Icon::width)
                                 .field("height", &Icon::height);
  // An untagged union with a single alternative changes just the error: a path, a bare byte list
  // or a byte of 256 is answered with the IconData text, not the record's own.
  static const auto icon = JsonUntagged<Icon>("IconData").alternative_with([](const JsonInput& in) {
    return record.decode(in);
  });
  return icon.decode(in);
}

struct SetIcon {
  Icon icon;
};

enum class Kind { kShow, kSetResizable, kSetTitle, kSetSize, kSetMinSize, kSetIcon };
// kind says how to read payload: setSize holds a Size, setMinSize an optional one, and show leaves
// it at monostate. The two size types are separate alternatives, so std::get must name the right
// one.
struct ManageCommand {
  Kind kind = Kind::kShow;
  std::variant<std::monostate, bool, std::string, Size, std::optional<Size>, Icon> payload;
};

Result<ManageCommand> decode_json(const JsonInput& in, JsonTag<ManageCommand>) {
  static const auto set_icon = JsonRecord<SetIcon>("SetIcon").field("icon", &SetIcon::icon);
  // The lambdas join the decoded content with its kind, as the content type alone does not say
  // which command it was. unit is for a tag without content: payload may be absent or null, but 1
  // is refused.
  static const auto commands =
      JsonUnion<ManageCommand>::adjacently_tagged("WindowManagerCmd", "type", "payload")
          .unit("show", {Kind::kShow, {}})
          .variant<bool>("setResizable",
                         [](bool on) {
                           return ManageCommand{Kind::kSetResizable, on};
                         })
          .variant<std::string>("setTitle",
                                [](std::string title) {
                                  return ManageCommand{Kind::kSetTitle, title};
                                })
          .variant<Size>("setSize",
                         [](Size size) {
                           // A Size would also convert to the optional alternative; the exact
                           // match wins, so payload holds a Size.
                           return ManageCommand{Kind::kSetSize, size};
                         })
          .variant<std::optional<Size>>("setMinSize",
                                        [](std::optional<Size> size) {
                                          // An optional content type makes the payload itself
                                          // optional: left out or null, it gives an empty size,
                                          // where setResizable without a payload is an error.
                                          return ManageCommand{Kind::kSetMinSize, size};
                                        })
          .variant_with("setIcon", [](const JsonInput& in) -> Result<ManageCommand> {
            // variant_with hands over the content undecoded, so set_icon can read the object
            // around the icon and the command keeps just the icon.
            auto value = decode_json_with<SetIcon>(
                in, [](const JsonInput& present) { return set_icon.decode(present); });
            if (!value) return std::move(value).take_error();
            // Moves the icon, so its rgba vector is not copied.
            return ManageCommand{Kind::kSetIcon, std::move(value->icon)};
          });
  return commands.decode(in);
}

TEST(JsonUnion, PicksAdjacentlyTaggedVariant) {
  auto show = decode_json_text<ManageCommand>(R"({"type":"show"})");
  ASSERT_TRUE(show) << show.error();
  EXPECT_EQ(show->kind, Kind::kShow);
  // An explicit null is fine for a unit command, and the unknown key x is ignored.
  EXPECT_TRUE(decode_json_text<ManageCommand>(R"({"payload":null,"type":"show","x":1})"));

  auto resizable = decode_json_text<ManageCommand>(R"({"type":"setResizable","payload":false})");
  ASSERT_TRUE(resizable) << resizable.error();
  EXPECT_EQ(std::get<bool>(resizable->payload), false);

  auto size = decode_json_text<ManageCommand>(
      R"({"type":"setSize","payload":{"type":"Physical","data":{"width":1200,"height":900}}})");
  ASSERT_TRUE(size) << size.error();
  EXPECT_FALSE(std::get<Size>(size->payload).logical);
  EXPECT_EQ(std::get<Size>(size->payload).height, 900);

  for (const char* text : {R"({"type":"setMinSize","payload":null})", R"({"type":"setMinSize"})"}) {
    auto min_size = decode_json_text<ManageCommand>(text);
    ASSERT_TRUE(min_size) << min_size.error();
    EXPECT_EQ(std::get<std::optional<Size>>(min_size->payload), std::nullopt) << text;
  }

  auto icon = decode_json_text<ManageCommand>(
      R"({"type":"setIcon","payload":{"icon":{"rgba":[1,2,3,4],"width":1,"height":1}}})");
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(std::get<Icon>(icon->payload).rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// A missing key is reported at the closing brace of the object that lacks it: without data that is
// the inner brace, column 46. The content's own errors pass through, so 1.5 for a physical width
// names u32. A string in place of the whole command is refused with the kind of union that was
// expected.
TEST(JsonUnion, RefusesBadAdjacentlyTaggedInput) {
  ErrorCase cases[] = {
      {R"({"type":"startDragging"})",
       "unknown variant `startDragging`, expected one of `show`, `setResizable`, `setTitle`, "
       "`setSize`, `setMinSize`, `setIcon` at line 1 column 23"},
      {R"({"payload":1})", "missing field `type` at line 1 column 13"},
      {R"({"type":"setResizable"})", "missing field `payload` at line 1 column 23"},
      {R"({"type":"show","payload":1})",
       "invalid type: integer `1`, expected unit at line 1 column 26"},
      {R"({"type":"setTitle","payload":5})",
       "invalid type: integer `5`, expected a string at line 1 column 30"},
      {R"({"type":"setTitle","payload":"a","payload":"b"})",
       "duplicate field `payload` at line 1 column 42"},
      {R"({"type":"setSize","payload":{"type":"Physical","data":{"width":1.5,"height":2}}})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 66"},
      {R"({"type":"setSize","payload":{"type":"Logical"}})",
       "missing field `data` at line 1 column 46"},
      {R"({"type":"setSize","payload":{"type":"Inches","data":{}}})",
       "unknown variant `Inches`, expected `Logical` or `Physical` at line 1 column 44"},
      {R"({"type":"setIcon","payload":{"icon":"icon.png"}})",
       "data did not match any variant of untagged enum IconData at line 1 column 46"},
      {R"({"type":"setIcon","payload":{"icon":[137,80,78,71]}})",
       "data did not match any variant of untagged enum IconData at line 1 column 50"},
      {R"({"type":"setIcon","payload":{"icon":{"rgba":[256],"width":1,"height":1}}})",
       "data did not match any variant of untagged enum IconData at line 1 column 71"},
      {R"("show")",
       R"(invalid type: string "show", expected adjacently tagged enum WindowManagerCmd at line 1 column 6)"},
  };
  expect_errors<ManageCommand>(cases);
}

// Modelled on the window module: two commands by `cmd`, decoded from a value
// built in memory (module arguments), so the texts carry no position.

struct Manage {
  std::optional<std::string> label;
  ManageCommand cmd;
};
struct ManageMessage {
  Manage data;
};

TEST(JsonUnion, DecodesModuleCommandsFromValues) {
  // Three tables build on each other: window picks the command by its tag, manage reads data, and
  // manage_data reads the label and the inner command. The lambdas use the static tables without a
  // capture.
  static const auto manage_data =
      JsonRecord<Manage>("ManageData").field("label", &Manage::label).field("cmd", &Manage::cmd);
  static const auto manage = JsonRecord<ManageMessage>("Manage").field(
      "data", &ManageMessage::data, [](const JsonInput& in) { return manage_data.decode(in); });
  static const auto window =
      JsonUnion<ManageMessage>::internally_tagged("WindowMessage", "cmd")
          .unit("createWebview", ManageMessage{})
          .variant_with("manage", [](const JsonInput& in) { return manage.decode(in); });

  // An object needs braces around its pairs: the library reads {{"cmd", x}} as an object with one
  // key but {"cmd", x} as an array. The outer cmd is the tag, the inner one a field.
  Json message = {{"cmd", "manage"},
                  {"data", {{"cmd", {{"type", "setTitle"}, {"payload", "Hi"}}}}}};
  auto decoded = window.decode(message);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->data.label, std::nullopt);
  EXPECT_EQ(std::get<std::string>(decoded->data.cmd.payload), "Hi");

  EXPECT_EQ(window.decode(Json{{"cmd", "print"}}).error(),
            "unknown variant `print`, expected `createWebview` or `manage`");
  // Changes the message used above; the rest of it stays valid, so the inner tag is the one fault.
  message["data"]["cmd"]["type"] = "print";
  EXPECT_EQ(window.decode(message).error(),
            "unknown variant `print`, expected one of `show`, `setResizable`, `setTitle`, "
            "`setSize`, `setMinSize`, `setIcon`");
  // Replaces the whole inner command, which also removes the type set to print. The new size lacks
  // height, and the innermost record reports it.
  message["data"]["cmd"] = {{"type", "setSize"},
                            {"payload", {{"type", "Logical"}, {"data", {{"width", 1}}}}}};
  EXPECT_EQ(window.decode(message).error(), "missing field `height`");
}

}  // namespace
}  // namespace shell::support
