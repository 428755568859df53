#pragma once

// Decoding of tagged unions: objects whose tag field names one of several
// variants.
//
// Internally tagged: the tag sits beside the variant's own fields, which are
// read from the same object (the tag is hidden from them):
//   {"cmd": "dropClient", "client": 7}
// Adjacently tagged: the variant's content sits under a second key:
//   {"type": "setTitle", "payload": "Player"}
//
//   static const auto commands =
//       JsonUnion<Command>::adjacently_tagged("WindowCommand", "type", "payload")
//           .unit("show", Command{Kind::kShow})
//           .variant<std::string>("setTitle", [](std::string title) {
//             return Command{Kind::kSetTitle, std::move(title)};
//           });
//   return commands.decode(in);
//
// Errors: "missing field `type`", "unknown variant `x`, expected `a` or `b`",
// "duplicate field `type`", and the variant's own errors.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/support/json_decode.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

// What a union's decoder knows apart from the type it produces.
class JsonUnionShape {
 public:
  struct Selection {
    std::size_t variant;
    JsonInput content;
  };

  // An empty content key makes the union internally tagged.
  JsonUnionShape(std::string name, std::string tag, std::string content);

  void add_variant(std::string name);
  bool adjacent() const { return !content_.empty(); }

  // The variant `in` names and the input its content is read from (for an
  // adjacently tagged union possibly a missing one).
  Result<Selection> select(const JsonInput& in) const;

 private:
  std::string expected_;  // "internally tagged enum Name"
  std::string tag_;
  std::string content_;
  std::vector<std::string> variants_;
};

template <class T>
class JsonUnion {
 public:
  using Decoder = std::function<Result<T>(const JsonInput& content)>;

  static JsonUnion internally_tagged(std::string name, std::string tag) {
    return JsonUnion(std::move(name), std::move(tag), "");
  }
  static JsonUnion adjacently_tagged(std::string name, std::string tag, std::string content) {
    return JsonUnion(std::move(name), std::move(tag), std::move(content));
  }

  // A variant without data. Internally tagged, any other keys are ignored;
  // adjacently tagged, the content must be absent or null.
  JsonUnion& unit(std::string name, T value) {
    bool adjacent = shape_.adjacent();
    return variant_with(
        std::move(name),
        [value = std::move(value), adjacent](const JsonInput& content) -> Result<T> {
          if (adjacent && !content.missing() && !content.json().is_null()) {
            return content.invalid_type("unit");
          }
          return value;
        });
  }

  // A variant whose content decodes as U, turned into T by `make`.
  template <class U, class Make>
  JsonUnion& variant(std::string name, Make make) {
    return variant_with(std::move(name),
                        [make = std::move(make)](const JsonInput& content) -> Result<T> {
                          auto value = decode_json<U>(content);
                          if (!value) return std::move(value).take_error();
                          return T(make(std::move(*value)));
                        });
  }
  // A variant whose content decodes as U, from which T is constructed (for
  // instance an alternative of a std::variant).
  template <class U>
  JsonUnion& variant(std::string name) {
    return variant<U>(std::move(name), [](U&& value) { return T(std::move(value)); });
  }

  // A variant read by a decoder of the caller's.
  JsonUnion& variant_with(std::string name, Decoder decoder) {
    shape_.add_variant(std::move(name));
    decoders_.push_back(std::move(decoder));
    return *this;
  }

  Result<T> decode(const JsonInput& in) const {
    auto selection = shape_.select(in);
    if (!selection) return std::move(selection).take_error();
    return decoders_[selection->variant](selection->content);
  }

 private:
  JsonUnion(std::string name, std::string tag, std::string content)
      : shape_(std::move(name), std::move(tag), std::move(content)) {}

  JsonUnionShape shape_;
  std::vector<Decoder> decoders_;
};

}  // namespace shell::support
