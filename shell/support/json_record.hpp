#pragma once

// Decoding of records: JSON objects with declared fields, read into a struct.
//
//   Result<Size> decode_json(const JsonInput& in, JsonTag<Size>) {
//     static const auto record = JsonRecord<Size>("Size")
//                                    .field("width", &Size::width)
//                                    .field("height", &Size::height);
//     return record.decode(in);
//   }
//
// A field of type std::optional<U> may be absent or null (nullopt); any other
// field is required ("missing field `x`") unless marked defaulted(), in which
// case absence keeps the value the struct was initialised with. Unknown keys
// are ignored unless deny_unknown_fields() is given, or collected into a JSON
// object by rest(). A declared field given twice (also once by its name and
// once by an alias) is "duplicate field `x`". An array is read as the fields
// in their declared order.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/support/json_decode.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

// What a record's decoder knows apart from the struct it fills.
class JsonRecordShape {
 public:
  using SetField = std::function<Result<void>(std::size_t field, const JsonInput& value)>;

  explicit JsonRecordShape(std::string name);

  void add_field(std::string key);
  void add_alias(std::string key);  // of the field added last
  void set_defaulted();             // of the field added last
  void set_all_defaulted() { all_defaulted_ = true; }
  void set_deny_unknown_fields() { deny_unknown_fields_ = true; }
  void set_has_rest() { has_rest_ = true; }

  // Hands every field's input to set_field: present ones as found, absent
  // required ones as missing inputs. Undeclared members go to *rest.
  Result<void> decode(const JsonInput& in, const SetField& set_field, Json* rest) const;

 private:
  struct Field {
    std::string key;
    bool defaulted = false;
  };
  static constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

  std::size_t find_field(std::string_view key) const;
  Result<void> decode_object(const JsonInput& in, const SetField& set_field, Json* rest) const;
  Result<void> decode_array(const JsonInput& in, const SetField& set_field) const;

  std::string expected_;  // "struct Name"
  std::vector<Field> fields_;
  std::vector<std::string> keys_;        // every accepted key, names and aliases, in order
  std::vector<std::size_t> key_fields_;  // the field of each key
  bool all_defaulted_ = false;
  bool deny_unknown_fields_ = false;
  bool has_rest_ = false;
};

template <class T>
class JsonRecord {
 public:
  // The name appears in type errors: "expected struct Name".
  explicit JsonRecord(std::string name) : shape_(std::move(name)) {}

  template <class U>
  JsonRecord& field(std::string key, U T::*member) {
    return field(std::move(key), member,
                 [](const JsonInput& in) { return decode_json(in, JsonTag<U>{}); });
  }

  // With a decoder of the caller's: a callable from const JsonInput& to
  // Result<U> (for an optional member, Result of the inner type will do).
  template <class U, class Decoder>
  JsonRecord& field(std::string key, U T::*member, Decoder decoder) {
    shape_.add_field(std::move(key));
    setters_.push_back(
        [member, decoder = std::move(decoder)](const JsonInput& in, T& out) -> Result<void> {
          auto value = decode_json_with<U>(in, decoder);
          if (!value) return std::move(value).take_error();
          out.*member = std::move(*value);
          return {};
        });
    return *this;
  }

  // Another key for the field declared last.
  JsonRecord& alias(std::string key) {
    shape_.add_alias(std::move(key));
    return *this;
  }
  // The field declared last may be absent.
  JsonRecord& defaulted() {
    shape_.set_defaulted();
    return *this;
  }
  // Every field may be absent.
  JsonRecord& all_defaulted() {
    shape_.set_all_defaulted();
    return *this;
  }
  JsonRecord& deny_unknown_fields() {
    shape_.set_deny_unknown_fields();
    return *this;
  }
  // Undeclared members, as an object in their order.
  JsonRecord& rest(Json T::*member) {
    shape_.set_has_rest();
    rest_ = member;
    return *this;
  }

  Result<T> decode(const JsonInput& in) const {
    T out{};
    auto set_field = [&](std::size_t field, const JsonInput& value) {
      return setters_[field](value, out);
    };
    if (auto r = shape_.decode(in, set_field, rest_ ? &(out.*rest_) : nullptr); !r) {
      return std::move(r).take_error();
    }
    return out;
  }

 private:
  JsonRecordShape shape_;
  std::vector<std::function<Result<void>(const JsonInput&, T&)>> setters_;
  Json T::*rest_ = nullptr;
};

}  // namespace shell::support
