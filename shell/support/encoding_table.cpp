/*
 * Maps the names a text may give for its character encoding to the decoder that serves it. The
 * static table is the one source: each row carries its labels as one space-separated string, and
 * the first lookup splits these into a hash map from label to row. find_by_label brings the
 * caller's label into the table's lower-case form before searching that map, while all hands out
 * the rows themselves. The map and the callers hold pointers into the table, which is constant and
 * lives as long as the program.
 */
#include "shell/support/encoding_table.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace shell::support::encoding {
namespace {

// Each WHATWG encoding with the ICU converter whose mapping matches it best.
// The GBK decoder of the standard is the gb18030 decoder; its Big5 is
// Big5-HKSCS, its EUC-KR is Windows code page 949, its Shift_JIS is Windows
// code page 932, and ISO-8859-8-I decodes as ISO-8859-8.
constexpr Encoding kEncodings[] = {
    {"UTF-8", Decoder::kUtf8, nullptr,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", Decoder::kIcu, "ibm-866_P100-1995", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", Decoder::kIcu, "ibm-912_P100-1995",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", Decoder::kIcu, "ibm-913_P100-2000",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", Decoder::kIcu, "ibm-914_P100-1995",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", Decoder::kIcu, "ibm-915_P100-1995",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", Decoder::kIcu, "ibm-1089_P100-1995",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", Decoder::kIcu, "ibm-9005_X110-2007",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", Decoder::kIcu, "ibm-5012_P100-1999",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", Decoder::kIcu, "ibm-5012_P100-1999", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", Decoder::kIcu, "iso-8859_10-1998",
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", Decoder::kIcu, "ibm-921_P100-1995", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", Decoder::kIcu, "iso-8859_14-1998", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", Decoder::kIcu, "ibm-923_P100-1998",
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", Decoder::kIso885916, nullptr, "iso-8859-16"},
    {"KOI8-R", Decoder::kIcu, "ibm-878_P100-1996", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", Decoder::kIcu, "ibm-1168_P100-2002", "koi8-ru koi8-u"},
    {"macintosh", Decoder::kIcu, "macos-0_2-10.2", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", Decoder::kIcu, "windows-874-2000",
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", Decoder::kIcu, "ibm-5346_P100-1998", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", Decoder::kIcu, "ibm-5347_P100-1998", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", Decoder::kIcu, "ibm-5348_P100-1997",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", Decoder::kIcu, "ibm-5349_P100-1998", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", Decoder::kIcu, "ibm-5350_P100-1998",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", Decoder::kIcu, "ibm-9447_P100-2002", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", Decoder::kIcu, "ibm-9448_X100-2005", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", Decoder::kIcu, "ibm-9449_P100-2002", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", Decoder::kIcu, "ibm-5354_P100-1998", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", Decoder::kIcu, "macos-7_3-10.2", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", Decoder::kIcu, "gb18030",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", Decoder::kIcu, "gb18030", "gb18030"},
    {"Big5", Decoder::kIcu, "ibm-1375_P100-2008", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", Decoder::kIcu, "euc-jp-2007", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", Decoder::kIcu, "ISO_2022,locale=ja,version=0", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", Decoder::kIcu, "ibm-943_P15A-2003",
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", Decoder::kIcu, "windows-949-2000",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", Decoder::kReplacement, nullptr,
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", Decoder::kIcu, "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", Decoder::kIcu, "UTF-16LE",
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", Decoder::kUserDefined, nullptr, "x-user-defined"},
};

// Covers the five characters the Encoding Standard strips from labels. Unlike std::isspace, it
// leaves out the vertical tab and does not depend on the locale.
bool is_ascii_whitespace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

using LabelMap = std::unordered_map<std::string_view, const Encoding*>;

// The keys are views into the table's string literals and the values point at its rows, so no text
// is copied and nothing dangles once the map is returned. Should a label stand in two rows,
// emplace keeps the earlier one.
LabelMap make_label_map() {
  LabelMap map;
  // Bound by reference because the address is stored below; a copy would be gone after its
  // iteration.
  for (const Encoding& encoding : kEncodings) {
    std::string_view rest = encoding.labels;
    while (!rest.empty()) {
      // The last label has no space after it: find then gives npos, which min turns into the
      // remaining length. In "866 cp866 csibm866 ibm866" the first end is 3 and the last is 6, the
      // length of "ibm866".
      const std::size_t end = std::min(rest.find(' '), rest.size());
      map.emplace(rest.substr(0, end), &encoding);
      // Drops the label and its space. After the last label, end + 1 exceeds the length, and
      // remove_prefix must not be given more than the view holds; the clamp empties the view,
      // which ends the loop.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return map;
}

}  // namespace

// Null means that no row has the label, which is also the answer for an empty or all-blank one. "
// Latin1\n" becomes "latin1" and finds windows-1252; whitespace inside a label stays, so "utf 8"
// finds nothing.
const Encoding* find_by_label(std::string_view label) {
  while (!label.empty() && is_ascii_whitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_ascii_whitespace(label.back())) label.remove_suffix(1);
  std::string lower(label);
  // Only A to Z change, whatever the locale; non-ASCII bytes stay as they are and so match no
  // label.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Built on the first call; concurrent first callers wait until it is complete.
  static const LabelMap labels = make_label_map();  // immutable once built
  const auto found = labels.find(lower);
  return found == labels.end() ? nullptr : found->second;
}

std::span<const Encoding> all() {
  return kEncodings;
}

}  // namespace shell::support::encoding
