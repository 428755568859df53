/*
 * Resolves which variant a tagged object names and which input its content is read from. JsonUnion
 * picks its decoder by the returned index, so names and decoders must be added in the same order.
 */
#include "shell/support/json_union.hpp"

#include "shell/support/json_error_texts.hpp"

namespace shell::support {

JsonUnionShape::JsonUnionShape(std::string name, std::string tag, std::string content)
    : expected_((content.empty() ? "internally tagged enum " : "adjacently tagged enum ") +
                std::move(name)),
      tag_(std::move(tag)),
      content_(std::move(content)) {}

void JsonUnionShape::add_variant(std::string name) {
  variants_.push_back(std::move(name));
}

Result<JsonUnionShape::Selection> JsonUnionShape::select(const JsonInput& in) const {
  if (!in.json().is_object()) return in.invalid_type(expected_);
  // Runs before the tag is read, so a doubled tag fails even if its value is unknown.
  for (const auto& repeat : in.repeated_keys()) {
    if (repeat.key == tag_ || (adjacent() && repeat.key == content_)) {
      return in.fail_at_repeat(repeat, duplicate_field_text(repeat.key));
    }
  }
  JsonInput tag = in.member(tag_);
  if (tag.missing()) return tag.missing_field();
  const auto* name = tag.json().get_ptr<const Json::string_t*>();
  if (!name) return tag.invalid_type("variant identifier");
  for (std::size_t i = 0; i < variants_.size(); ++i) {
    if (variants_[i] == *name) {
      // Adjacently tagged {"type": "show"} selects "show" with a missing content, left for the
      // variant's decoder to judge.
      return Selection{i, adjacent() ? in.member(content_) : in.hiding(tag_)};
    }
  }
  return tag.fail(unknown_variant_text(*name, variants_));
}

}  // namespace shell::support
