#pragma once

// Decoding of untagged unions: the alternatives are tried in order and the
// first that decodes wins; when none does, the error is
// "data did not match any variant of untagged enum Name".
//
//   static const auto duration = JsonUntagged<Duration>("TimeoutDuration")
//                                    .alternative<std::uint64_t>(seconds)
//                                    .alternative<SecsNanos>(from_parts);
//   return duration.decode(in);

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/support/json_decode.hpp"
#include "shell/support/json_error_texts.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

template <class T>
class JsonUntagged {
 public:
  using Decoder = std::function<Result<T>(const JsonInput&)>;

  explicit JsonUntagged(std::string name) : name_(std::move(name)) {}

  // An alternative that decodes as U, turned into T by `make`.
  template <class U, class Make>
  JsonUntagged& alternative(Make make) {
    return alternative_with([make = std::move(make)](const JsonInput& in) -> Result<T> {
      auto value = decode_json<U>(in);
      if (!value) return std::move(value).take_error();
      return T(make(std::move(*value)));
    });
  }
  // An alternative that decodes as U, from which T is constructed.
  template <class U>
  JsonUntagged& alternative() {
    return alternative<U>([](U&& value) { return T(std::move(value)); });
  }
  JsonUntagged& alternative_with(Decoder decoder) {
    alternatives_.push_back(std::move(decoder));
    return *this;
  }

  Result<T> decode(const JsonInput& in) const {
    for (const auto& alternative : alternatives_) {
      if (auto value = alternative(in)) return value;
    }
    return in.fail(untagged_mismatch_text(name_));
  }

 private:
  std::string name_;
  std::vector<Decoder> alternatives_;
};

}  // namespace shell::support
