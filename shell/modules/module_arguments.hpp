#pragma once

// Decoding pieces the small modules share: arguments whose type errors name
// them, commands this build refuses, and fixed answers.

#include <string>
#include <string_view>
#include <utility>

#include "shell/bridge/module.hpp"
#include "shell/bridge/refusal_texts.hpp"
#include "shell/support/json.hpp"

namespace shell::modules {

// "... in field `key`": the decoder's own text says what was wrong, not where.
inline support::Error in_field(support::Error error, std::string_view key) {
  error.text += " in field `";
  error.text += key;
  error.text += '`';
  return error;
}

// A decoder for the argument `key` (pass the same key to the record's field):
// its type errors name the field. Absence is reported by the record as
// "missing field `key`", which names it already.
template <class U>
auto argument(std::string_view key) {
  return [key](const support::JsonInput& in) -> support::Result<U> {
    auto value = support::decode_json(in, support::JsonTag<U>{});
    if (!value) return in_field(std::move(value).take_error(), key);
    return value;
  };
}

// A command this build does not permit: refused while the message is
// decoded, whatever its arguments, so it never acts.
template <class T>
typename support::JsonUnion<T>::Decoder refused(std::string_view refusal_key) {
  return [refusal_key](const support::JsonInput& in) -> support::Result<T> {
    return in.fail(bridge::permission_text(refusal_key));
  };
}

// A task that answers `value`.
inline bridge::ModuleTask answer_task(support::Json value) {
  return [value = std::move(value)](const bridge::Resolver& resolver) { resolver.resolve(value); };
}

}  // namespace shell::modules
