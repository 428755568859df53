/*
 * Checks the way from an encoding label and raw bytes to UTF-8 text. encoding_for_label and the
 * encoding table are compared with the standard's own list, and the table's ICU converters are
 * opened once each to show that the linked ICU has them. Decoding is then tested by rows of
 * DecodeCase, which all pass through a single test body that calls decode_text and compares the
 * result byte for byte. The rows are grouped by what decides the outcome: malformed UTF-8, UTF-16
 * byte order, a byte order mark, a legacy code page or the replacement encoding. A last test feeds
 * input too long for one conversion piece.
 */
#include "shell/support/text_decoder.hpp"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "shell/support/encoding_table.hpp"

namespace shell::support {
namespace {

// U+FFFD in UTF-8. The expected texts below repeat it once for each replacement, so the number of
// replacements is tested too, not just their presence.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(EncodingForLabel, AgreesWithTheStandardsTable) {
  // The path is formed by joining adjacent literals, so the macro must expand to a string literal.
  std::ifstream file(TIVALONA_TEST_DATA "/encoding/encodings.json");
  // Stops here if the file is absent; parsing an unopened stream would throw and hide the real
  // cause.
  ASSERT_TRUE(file) << "missing encodings.json";
  const auto groups = nlohmann::json::parse(file);
  std::set<std::string> names;
  std::size_t labels = 0;
  for (const auto& group : groups) {
    for (const auto& encoding : group.at("encodings")) {
      const auto name = encoding.at("name").get<std::string>();
      names.insert(name);
      for (const auto& label_json : encoding.at("labels")) {
        const auto label = label_json.get<std::string>();
        ++labels;
        EXPECT_EQ(encoding_for_label(label), name) << label;
        // Whitespace around a label and letter case do not matter.
        std::string shouted = "\t " + label + "\r\n\f";
        // toupper is undefined for negative char values, hence the cast. The lookup must still
        // return the name in its canonical spelling, not in the shouted one.
        for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(encoding_for_label(shouted), name) << shouted;
      }
    }
  }
  // Guards the loops above: with an empty or shortened file they would pass after checking little
  // or nothing.
  EXPECT_EQ(labels, 228u);
  // And the decoder knows no encoding the standard lacks.
  std::set<std::string> ours;
  // The loops above show that each standard label is known; comparing the two sets of names also
  // catches an extra or missing row in the table.
  for (const auto& encoding : encoding::all()) ours.emplace(encoding.name);
  EXPECT_EQ(ours, names);
}

TEST(EncodingForLabel, UnknownLabelsResolveToNothing) {
  // "\vutf-8": vertical tab is not ASCII whitespace to the standard; "\xC2\xA0"
  // is a no-break space; "\xC5\xA3tf-8" has a non-ASCII letter.
  for (const char* label :
       {"", " ", "utf 8", "utf-7", "utf-32", "utf-32le", "iso-8859-1x", "latin", "mac-cyrillic",
        "windows-1251x", "x-user-defined-", "\vutf-8", "\xC2\xA0utf-8", "\xC5\xA3tf-8"}) {
    // An unknown label must give nullopt rather than a default. The fallback to UTF-8 belongs to
    // decode_text, as its "klingon" row shows.
    EXPECT_EQ(encoding_for_label(label), std::nullopt) << label;
  }
  // Canonical names are labels too.
  for (const auto& encoding : encoding::all()) {
    EXPECT_EQ(encoding_for_label(encoding.name), std::string(encoding.name));
  }
}

// A converter name that ICU does not know would otherwise come to light only when text in that
// encoding is decoded.
TEST(EncodingTable, EveryIcuConverterOpens) {
  for (const auto& encoding : encoding::all()) {
    if (encoding.decoder != encoding::Decoder::kIcu) continue;
    // ICU calls return at once when handed a status that already holds a failure, so each
    // converter starts with a fresh one.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.converter, &status);
    // U_SUCCESS also accepts ICU's warnings, such as one for an ambiguous alias; only real errors
    // fail.
    EXPECT_TRUE(U_SUCCESS(status)) << encoding.name << ": " << u_errorName(status);
    // After a failed open the converter is null, which ucnv_close accepts, so the loop can go on
    // to the next encoding.
    ucnv_close(converter);
  }
}

struct DecodeCase {
  const char* what;
  // A std::string rather than a const char*, because UTF-16 input contains zero bytes that would
  // end a C string early.
  std::string bytes;
  std::string encoding;
  std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter,
// so a failure names the case instead of dumping the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.what;
}

class DecodeTextTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, Decodes) {
  const auto& c = GetParam();
  EXPECT_EQ(decode_text(c.bytes, c.encoding), c.text);
}

// The count of replacements follows how far a sequence was valid. E2 82 is a good beginning, so
// cut short it yields one U+FFFD. In E0 80 AF the 80 may not follow E0, so each of the three bytes
// fails alone; F4 90 80 80 gives four the same way. A byte that breaks a sequence is read again,
// which is why the "a" survives. The literal is split before that "a" because it is a hex digit
// and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeTextTest,
    testing::Values(
        DecodeCase{"plain", "caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
        DecodeCase{"empty", "", "utf-8", ""},
        DecodeCase{"unknown label reads UTF-8", "\xD0\xAF", "klingon", "\xD0\xAF"},
        DecodeCase{"empty label reads UTF-8", "\xD0\xAF", "", "\xD0\xAF"},
        DecodeCase{"stray continuation", "a\x80z", "utf-8", "a" + kFffd + "z"},
        DecodeCase{"invalid lead", "\xFF\xC0\xC1", "utf-8", kFffd + kFffd + kFffd},
        DecodeCase{"truncated at the end", "a\xE2\x82", "utf-8", "a" + kFffd},
        DecodeCase{"broken off mid-sequence",
                   "\xE2\x82"
                   "a",
                   "utf-8", kFffd + "a"},
        DecodeCase{"overlong", "\xE0\x80\xAF", "utf-8", kFffd + kFffd + kFffd},
        DecodeCase{"surrogate", "\xED\xA0\x80", "utf-8", kFffd + kFffd + kFffd},
        DecodeCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", "utf-8", kFffd + kFffd + kFffd + kFffd},
        DecodeCase{"largest code point", "\xF4\x8F\xBF\xBF", "utf-8", "\xF4\x8F\xBF\xBF"},
        DecodeCase{"bom removed", "\xEF\xBB\xBFhi", "utf-8", "hi"},
        DecodeCase{"only the first bom", "\xEF\xBB\xBF\xEF\xBB\xBF", "utf-8", "\xEF\xBB\xBF"}));

// Lengths are given explicitly since a literal with zero bytes would otherwise be cut at the first
// one. The pair 3C D8 B5 DF reads as D83C DFB5 in little-endian, which is U+1F3B5. A lone lead
// surrogate costs one U+FFFD and leaves the next unit intact, and a single byte left at the end
// becomes one as well.
INSTANTIATE_TEST_SUITE_P(
    Utf16, DecodeTextTest,
    testing::Values(
        DecodeCase{"LE without bom", std::string("h\0\x1F\x04", 4), "utf-16le", "h\xD0\x9F"},
        DecodeCase{"BE without bom", std::string("\0h\x04\x1F", 4), "utf-16be", "h\xD0\x9F"},
        DecodeCase{"\"utf-16\" is LE", std::string("h\0", 2), "utf-16", "h"},
        DecodeCase{"LE with bom", std::string("\xFF\xFEh\0", 4), "utf-16le", "h"},
        DecodeCase{"BE bom wins over LE label", std::string("\xFE\xFF\0h", 4), "utf-16le", "h"},
        DecodeCase{"surrogate pair", std::string("\x3C\xD8\xB5\xDF", 4), "utf-16le",
                   "\xF0\x9F\x8E\xB5"},
        DecodeCase{"lone lead surrogate",
                   std::string("\x3C\xD8"
                               "a\0",
                               4),
                   "utf-16le", kFffd + "a"},
        DecodeCase{"lone trail surrogate", std::string("\xB5\xDF", 2), "utf-16le", kFffd},
        DecodeCase{"odd byte at the end", std::string("a\0b", 3), "utf-16le", "a" + kFffd}));

// The mark is looked at before the label and is not part of the text: FF FE 2F 04 is U+042F even
// under windows-1251. It also wins over iso-2022-kr, which without a mark yields a lone U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    BomOverridesTheLabel, DecodeTextTest,
    testing::Values(DecodeCase{"utf-8 bom over windows-1251", "\xEF\xBB\xBF\xD0\xAF",
                               "windows-1251", "\xD0\xAF"},
                    DecodeCase{"utf-16le bom over windows-1251", std::string("\xFF\xFE\x2F\x04", 4),
                               "windows-1251", "\xD0\xAF"},
                    DecodeCase{"utf-16be bom over utf-8", std::string("\xFE\xFF\x04\x2F", 4),
                               "utf-8", "\xD0\xAF"},
                    DecodeCase{"bom over replacement", "\xEF\xBB\xBFok", "iso-2022-kr", "ok"},
                    DecodeCase{"bom only", "\xFF\xFE", "utf-8", ""}));

// Bytes a code page leaves undefined in the C1 range pass through as control characters, so 81 in
// windows-1252 is U+0081. For iso-2022-jp the escapes switch to a two-byte set and back, and leave
// nothing in the output. x-user-defined maps 80 to FF onto U+F780 to U+F7FF.
INSTANTIATE_TEST_SUITE_P(
    Legacy, DecodeTextTest,
    testing::Values(
        // "Привет" in each Cyrillic code page.
        DecodeCase{"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"cp1251 label", "\xCF\xF0\xE8\xE2\xE5\xF2", " CP1251 ",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"ibm866", "\x8F\xE0\xA8\xA2\xA5\xE2", "cp866",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"iso-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "iso-8859-5",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"x-mac-cyrillic", "\x8F\xF0\xE8\xE2\xE5\xF2", "x-mac-cyrillic",
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        // latin1 is windows-1252 in the standard: 0x80 is the euro sign.
        DecodeCase{"latin1 label", "\x80\xE9", "latin1", "\xE2\x82\xAC\xC3\xA9"},
        DecodeCase{"windows-1252 C1 gap", "\x81", "windows-1252", "\xC2\x81"},
        DecodeCase{"macintosh", "\x80", "mac", "\xC3\x84"},
        DecodeCase{"iso-8859-16", "\xAA\xDE\xA4", "iso-8859-16", "\xC8\x98\xC8\x9A\xE2\x82\xAC"},
        DecodeCase{"iso-8859-16 C1", "\x85", "iso-8859-16", "\xC2\x85"},
        DecodeCase{"gbk", "\xC4\xE3\xBA\xC3", "gbk", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        DecodeCase{"gb18030 four-byte", "\x81\x30\x81\x30", "gb18030", "\xC2\x80"},
        DecodeCase{"big5", "\xA4\xA4", "big5", "\xE4\xB8\xAD"},
        DecodeCase{"shift_jis", "\x82\xA0", "sjis", "\xE3\x81\x82"},
        DecodeCase{"euc-jp", "\xA4\xA2", "euc-jp", "\xE3\x81\x82"},
        DecodeCase{"iso-2022-jp", "\x1B$B$\"\x1B(B", "iso-2022-jp", "\xE3\x81\x82"},
        DecodeCase{"euc-kr", "\xB0\xA1", "korean", "\xEA\xB0\x80"},
        DecodeCase{"shift_jis broken lead", "\x82", "shift_jis", kFffd},
        DecodeCase{"x-user-defined", "a\x80\xFF", "x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"}));

// The whole input turns into one U+FFFD however long it is, but empty input stays empty.
INSTANTIATE_TEST_SUITE_P(Replacement, DecodeTextTest,
                         testing::Values(DecodeCase{"label", "anything at all", "iso-2022-kr",
                                                    kFffd},
                                         DecodeCase{"canonical name", "abc", "replacement", kFffd},
                                         DecodeCase{"empty input", "", "hz-gb-2312", ""}));

TEST(DecodeText, LongInputCrossesConverterPieces) {
  // Longer than one conversion piece, with a surrogate pair straddling every
  // possible boundary.
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 3001; ++i) {
    // The length 6 keeps the zero byte of "a". Each round adds 6 bytes of input and 5 of output,
    // so 18006 bytes must become 15005.
    bytes += std::string("a\0\x3C\xD8\xB5\xDF", 6);
    expected += "a\xF0\x9F\x8E\xB5";
  }
  EXPECT_EQ(decode_text(bytes, "utf-16le"), expected);
  // The output can outgrow the input: each CF byte is a Cyrillic letter of two bytes in UTF-8, so
  // 10000 bytes become 20000.
  EXPECT_EQ(decode_text(std::string(10000, '\xCF'), "windows-1251").size(), 20000u);
}

}  // namespace
}  // namespace shell::support
