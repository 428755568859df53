/*
 * Walks a JSON value together with the marks that record where its parts stood in the text.
 * Stepping into an element or member applies one index to both, so the marks must list items in
 * the value's order. The error methods pick a byte offset from the marks and hand it to
 * positioned(), which adds line and column if a document is attached. A failed member lookup
 * returns an input without a value, still holding the key and the object's marks, so that
 * missing_field() can report a place.
 */
#include "shell/support/json_input.hpp"

#include "shell/support/json_error_texts.hpp"

namespace shell::support {

std::size_t JsonInput::size() const {
  const auto* items = value_->get_ptr<const Json::array_t*>();
  return items ? items->size() : 0;
}

// The index is not checked, so callers keep it below size().
JsonInput JsonInput::element(std::size_t index) const {
  JsonInput out;
  out.value_ = &value_->get_ref<const Json::array_t&>()[index];
  out.marks_ = marks_ ? &marks_->items[index] : nullptr;
  out.document_ = document_;
  return out;
}

const Json::object_t::Container& JsonInput::members() const {
  // The map's own operator[] looks keys up; members are read by position.
  return value_->get_ref<const Json::object_t&>();
}

std::size_t JsonInput::member_count() const {
  const auto* object = value_->get_ptr<const Json::object_t*>();
  return object ? object->size() : 0;
}

const std::string& JsonInput::key(std::size_t index) const {
  return members()[index].first;
}

// The hidden key is not handed down: hiding covers this object's own members, not nested ones.
JsonInput JsonInput::value_at(std::size_t index) const {
  JsonInput out;
  out.value_ = &members()[index].second;
  out.marks_ = marks_ ? &marks_->items[index] : nullptr;
  out.document_ = document_;
  return out;
}

bool JsonInput::is_hidden(std::size_t index) const {
  return has_hidden_key_ && members()[index].first == hidden_key_;
}

JsonInput JsonInput::member(std::string_view key) const {
  if (!(has_hidden_key_ && key == hidden_key_)) {
    for (std::size_t i = 0; i < member_count(); ++i) {
      if (members()[i].first == key) return value_at(i);
    }
  }
  // value_ stays null, which is what missing() tests. The key is kept as a view, so its characters
  // must outlive the returned input.
  JsonInput out;
  out.marks_ = marks_;
  out.document_ = document_;
  out.missing_key_ = key;
  return out;
}

// Hides one key at a time: a second call replaces the first key. The view is stored, not copied.
JsonInput JsonInput::hiding(std::string_view key) const {
  JsonInput out = *this;
  out.hidden_key_ = key;
  out.has_hidden_key_ = true;
  return out;
}

const std::vector<JsonRepeatedKey>& JsonInput::repeated_keys() const {
  static const std::vector<JsonRepeatedKey> kNone;
  return marks_ ? marks_->repeats : kNone;
}

Json JsonInput::to_json() const {
  if (!has_hidden_key_ || !value_->is_object()) return *value_;
  Json out = Json::object();
  // The keys are distinct already; the plain insertion would search them again.
  auto& copy = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
  for (const auto& [key, value] : members()) {
    if (key != hidden_key_) copy.emplace_back(key, value);
  }
  return out;
}

Error JsonInput::positioned(std::string text, std::size_t offset) const {
  // Marks without a document are enough to know repeated keys but not to work out a line, so the
  // text goes out bare.
  if (!document_ || !marks_) return error(std::move(text));
  return error(with_position(std::move(text), document_->position(offset)));
}

Error JsonInput::invalid_type(std::string_view expected) const {
  std::string text = invalid_type_text(describe_json_value(*value_), expected);
  // A container is named by its opening bracket, anything else by its end.
  bool container = value_->is_array() || value_->is_object();
  // A list whose bracket is at offset 4 reports offset 5, just past the bracket; a number
  // occupying offsets 4 to 6 reports 7.
  return positioned(std::move(text), !marks_ ? 0 : container ? marks_->begin + 1 : marks_->end);
}

Error JsonInput::invalid_value(std::string_view unexpected, std::string_view expected) const {
  return fail(invalid_value_text(unexpected, expected));
}

Error JsonInput::invalid_length(std::size_t length, std::string_view expected) const {
  return fail(invalid_length_text(length, expected));
}

Error JsonInput::fail(std::string text) const {
  return positioned(std::move(text), marks_ ? marks_->end : 0);
}

Error JsonInput::fail_at_key(std::size_t index, std::string text) const {
  return positioned(std::move(text), marks_ ? marks_->items[index].key_end : 0);
}

Error JsonInput::fail_at_repeat(const JsonRepeatedKey& repeat, std::string text) const {
  return positioned(std::move(text), repeat.key_end);
}

Error JsonInput::missing_field() const {
  return fail(missing_field_text(missing_key_));
}

}  // namespace shell::support
