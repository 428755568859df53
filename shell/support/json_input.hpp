#pragma once

// One value being decoded, and where it came from: a parsed text, whose errors
// then end in " at line L column C", or a value built in memory, whose errors
// do not. Cheap to copy; it refers to the document or value it was made from,
// which must outlive it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/support/json_document.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

class JsonInput {
 public:
  JsonInput(const Json& value) : value_(&value) {}  // NOLINT: implicit by design
  JsonInput(const JsonDocument& document)           // NOLINT: implicit by design
      : value_(&document.value()), marks_(&document.marks()), document_(&document) {}
  // A copy of a value that came from a text, with that text's marks: keys
  // the text repeated are known, but errors carry no position.
  JsonInput(const Json& value, const JsonMarks& marks) : value_(&value), marks_(&marks) {}

  // A field that is not there. Decoding it gives "missing field `key`" unless
  // the target is optional.
  bool missing() const { return value_ == nullptr; }
  const Json& json() const { return *value_; }  // not for a missing input

  // Arrays.
  std::size_t size() const;
  JsonInput element(std::size_t index) const;

  // Objects: members in their order. A key hidden by `hiding` (a union's tag,
  // which is not one of its variant's fields) is skipped by member lookup and
  // by to_json(); indexes still count it, and is_hidden tells it apart.
  std::size_t member_count() const;
  const std::string& key(std::size_t index) const;
  JsonInput value_at(std::size_t index) const;
  bool is_hidden(std::size_t index) const;
  JsonInput member(std::string_view key) const;  // a missing input when absent
  JsonInput hiding(std::string_view key) const;
  bool hiding_key(std::string_view key) const { return has_hidden_key_ && key == hidden_key_; }
  // Keys the text gave more than once (the value holds the last one's value).
  const std::vector<JsonRepeatedKey>& repeated_keys() const;

  // A copy of the value (without a hidden key).
  Json to_json() const;

  // Errors about this value, positioned at it when it came from a text.
  Error invalid_type(std::string_view expected) const;
  Error invalid_value(std::string_view unexpected, std::string_view expected) const;
  Error invalid_length(std::size_t length, std::string_view expected) const;
  Error fail(std::string text) const;
  // Errors about one of this object's keys, positioned at the key.
  Error fail_at_key(std::size_t index, std::string text) const;
  Error fail_at_repeat(const JsonRepeatedKey& repeat, std::string text) const;
  // For a missing input: "missing field `key`" at the end of its object.
  Error missing_field() const;

 private:
  JsonInput() = default;
  Error positioned(std::string text, std::size_t offset) const;
  const Json::object_t::Container& members() const;

  const Json* value_ = nullptr;
  const JsonMarks* marks_ = nullptr;  // null for a value built in memory
  const JsonDocument* document_ = nullptr;
  std::string_view hidden_key_;
  bool has_hidden_key_ = false;
  std::string_view missing_key_;  // a missing input: its key; marks_ are its object's
};

}  // namespace shell::support
