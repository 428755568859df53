#pragma once

// The label table of the WHATWG Encoding Standard, with the decoder that
// serves each encoding. Internal to the text decoder.

#include <span>
#include <string_view>

namespace shell::support::encoding {

enum class Decoder {
  kUtf8,         // decoded here, by the standard's UTF-8 decoder
  kIcu,          // an ICU converter
  kIso885916,    // a table here: ICU's data lacks ISO-8859-16
  kReplacement,  // one U+FFFD for any input
  kUserDefined,  // x-user-defined: 0x80-0xFF to U+F780-U+F7FF
};

struct Encoding {
  std::string_view name;  // the standard's canonical name
  Decoder decoder;
  const char* converter;    // ICU converter name for Decoder::kIcu, else null
  std::string_view labels;  // space-separated
};

// Looks up a label after trimming ASCII whitespace and ASCII-lowercasing.
const Encoding* find_by_label(std::string_view label);

// Every encoding, in the standard's order.
std::span<const Encoding> all();

}  // namespace shell::support::encoding
