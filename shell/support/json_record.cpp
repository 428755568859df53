/*
 * Matches a JSON object by key, or an array by position, against a declared list of fields, and
 * passes each match to the caller's set_field with the field's index. A shape is built in order:
 * add_alias and set_defaulted act on the field added last, so add_field must come first. Decoding
 * stops at the first error, by which time set_field may have run for earlier fields, so the target
 * may be partly filled.
 */
#include "shell/support/json_record.hpp"

#include "shell/support/json_error_texts.hpp"

namespace shell::support {

JsonRecordShape::JsonRecordShape(std::string name) : expected_("struct " + std::move(name)) {}

// keys_ and key_fields_ run in parallel, one entry per accepted key, so an alias adds a key
// without adding a field.
void JsonRecordShape::add_field(std::string key) {
  keys_.push_back(key);
  key_fields_.push_back(fields_.size());
  fields_.push_back(Field{std::move(key)});
}

void JsonRecordShape::add_alias(std::string key) {
  keys_.push_back(std::move(key));
  key_fields_.push_back(fields_.size() - 1);
}

void JsonRecordShape::set_defaulted() {
  fields_.back().defaulted = true;
}

std::size_t JsonRecordShape::find_field(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return key_fields_[i];
  }
  return kNoField;
}

Result<void> JsonRecordShape::decode(const JsonInput& in, const SetField& set_field,
                                     Json* rest) const {
  if (in.json().is_object()) return decode_object(in, set_field, rest);
  // An array has no keys to keep for the rest, so a shape with a rest takes objects only.
  if (in.json().is_array() && !has_rest_) return decode_array(in, set_field);
  return in.invalid_type(expected_);
}

Result<void> JsonRecordShape::decode_object(const JsonInput& in, const SetField& set_field,
                                            Json* rest) const {
  std::vector<bool> seen(fields_.size());
  Json::object_t::Container* rest_members = nullptr;
  if (rest) {
    *rest = Json::object();
    rest_members = &static_cast<Json::object_t::Container&>(rest->get_ref<Json::object_t&>());
  }

  // A key the text repeated is refused where it stood, if it names a field;
  // an undeclared one keeps its last value.
  const auto& repeats = in.repeated_keys();
  std::size_t next_repeat = 0;
  auto check_repeats_before = [&](std::size_t member) -> Result<void> {
    // Repeats are stored in text order, so one forward pass is enough. With {"a":1,"b":2,"a":3}
    // the repeat waits until both members are decoded, so an error in b is reported before the
    // duplicate.
    for (; next_repeat < repeats.size() && repeats[next_repeat].after <= member; ++next_repeat) {
      const auto& repeat = repeats[next_repeat];
      std::size_t field = find_field(repeat.key);
      if (field != kNoField && !in.hiding_key(repeat.key)) {
        return in.fail_at_repeat(repeat, duplicate_field_text(fields_[field].key));
      }
    }
    return {};
  };

  const std::size_t count = in.member_count();
  for (std::size_t i = 0; i < count; ++i) {
    if (auto r = check_repeats_before(i); !r) return r;
    if (in.is_hidden(i)) continue;
    const std::string& key = in.key(i);
    std::size_t field = find_field(key);
    if (field != kNoField) {
      // Reached when two different keys, such as a field's own key and its alias, lead to one
      // field.
      if (seen[field]) return in.fail_at_key(i, duplicate_field_text(fields_[field].key));
      seen[field] = true;
      if (auto r = set_field(field, in.value_at(i)); !r) return r;
    } else if (rest_members) {
      rest_members->emplace_back(key, in.value_at(i).json());
    } else if (deny_unknown_fields_) {
      return in.fail_at_key(i, unknown_field_text(key, keys_));
    }
  }
  if (auto r = check_repeats_before(count); !r) return r;

  for (std::size_t field = 0; field < fields_.size(); ++field) {
    if (seen[field] || all_defaulted_ || fields_[field].defaulted) continue;
    // Passes a missing input, leaving it to the setter to accept the absence or report it.
    if (auto r = set_field(field, in.member(fields_[field].key)); !r) return r;
  }
  return {};
}

Result<void> JsonRecordShape::decode_array(const JsonInput& in, const SetField& set_field) const {
  const std::size_t count = in.size();
  for (std::size_t field = 0; field < fields_.size(); ++field) {
    if (field < count) {
      if (auto r = set_field(field, in.element(field)); !r) return r;
    } else if (!all_defaulted_ && !fields_[field].defaulted) {
      // One element for two required fields reports length 1 against "with 2 elements"; defaulted
      // fields may be left off the end.
      return in.invalid_length(count,
                               expected_ + " with " + std::to_string(fields_.size()) + " elements");
    }
  }
  if (count > fields_.size()) return in.invalid_length(count, "fewer elements in array");
  return {};
}

}  // namespace shell::support
