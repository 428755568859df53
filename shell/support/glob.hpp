#pragma once

#include <string_view>

namespace shell::support {

// Whether the whole of `text` matches the glob `pattern`:
//   "*"      any run of characters, "/" included, the empty run too;
//   "?"      exactly one character;
//   "[...]"  one character of a set of characters and ranges ("a-z");
//            "[!...]" or "[^...]" matches one character outside the set.
//            A "]" first in the set and a "-" first or last in it stand for
//            themselves; a range whose ends are reversed matches nothing.
// Any other character matches itself, case-sensitively; backslash is not an
// escape. A "[" with no closing "]" is an ordinary character.
// Characters are Unicode code points of UTF-8 text; a byte that is not part
// of well-formed UTF-8 counts as one character, equal only to the same byte.
// Runs in O(pattern length x text length) at worst, however many stars.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell::support
