// Runs under Wine against the cross-built libraries: each test touches what
// the core needs of one library, so a wrong build option or a data item cut
// too far fails here rather than in the client.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <brotli/decode.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uidna.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/support/encoding_table.hpp"
#include "shell/support/text_decoder.hpp"

namespace {

// Converts names to their ASCII form through one UTS #46 handle shared by all the cases. The flags
// matter to the expected values: with transitional processing faß.de would become fass.de.
TEST(Icu, Uts46ToAsciiWithTheCoreFlags) {
  struct Case {
    const char* input;
    const char* ascii;
  };
  const Case cases[] = {
      {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
      {"ПРИМЕР.РФ", "xn--e1afmkfd.xn--p1ai"},          // mapped to lower case
      {"faß.de", "xn--fa-hia.de"},                     // nontransitional: ß stays
      {"example.com", "example.com"},
  };
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                    UIDNA_NONTRANSITIONAL_TO_ASCII |
                                    UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                &status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  for (const Case& c : cases) {
    char out[256];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // ICU functions return at once when the status passed in already holds a failure, so each case
    // starts from a clean one.
    status = U_ZERO_ERROR;
    // The -1 says the input ends at its NUL. The result is taken by the returned length.
    const int32_t length = uidna_nameToASCII_UTF8(idna, c.input, -1, out, sizeof out, &info, &status);
    ASSERT_TRUE(U_SUCCESS(status)) << c.input << ": " << u_errorName(status);
    // Faults in the name itself are reported here and not in `status`, so both have to be checked.
    EXPECT_EQ(info.errors, 0u) << c.input;
    EXPECT_EQ(std::string(out, length), c.ascii) << c.input;
  }
  uidna_close(idna);
}

// Opens, by name, each converter the decoder table assigns to ICU, which fails if its data was
// left out of the build. EXPECT rather than ASSERT lets one run list all the missing ones;
// ucnv_close() accepts the null of a failed open.
TEST(Icu, EveryConverterOfTheDecoderTableOpens) {
  int opened = 0;
  for (const auto& encoding : shell::support::encoding::all()) {
    if (encoding.decoder != shell::support::encoding::Decoder::kIcu) continue;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding.converter, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << encoding.name << " (" << encoding.converter
                                   << "): " << u_errorName(status);
    ucnv_close(converter);
    ++opened;
  }
  // Without this the test would pass on a table with no ICU entries, having opened nothing.
  EXPECT_GT(opened, 0);
}

// Goes through the core's own decode_text(), so it covers the label lookup as well as the
// conversion tables.
TEST(Icu, TheCoreDecoderDecodesLegacyEncodings) {
  struct Case {
    std::string_view label;
    std::string_view bytes;
    std::string_view utf8;
  };
  // The bytes are written as escapes and the expected text as UTF-8. In the iso-2022-jp row, ESC $
  // B switches to two-byte characters and ESC ( B back to ASCII; the pairs between them are those
  // of the euc-jp row without the high bits. In the utf-16le row the low byte comes first: 1F 04
  // is U+041F, П.
  const Case cases[] = {
      {"windows-1251", "\xcf\xf0\xe8\xec\xe5\xf0", "Пример"},
      {"koi8-r", "\xf0\xd2\xc9\xcd\xc5\xd2", "Пример"},
      {"ibm866", "\x8f\xe0\xa8\xac\xa5\xe0", "Пример"},
      {"x-mac-cyrillic", "\x8f\xf0\xe8\xec\xe5\xf0", "Пример"},
      {"shift_jis", "\x93\xfa\x96\x7b", "日本"},
      {"euc-jp", "\xc6\xfc\xcb\xdc", "日本"},
      {"iso-2022-jp", "\x1b$BF|K\\\x1b(B", "日本"},
      {"gbk", "\xd6\xd0\xce\xc4", "中文"},
      {"big5", "\xa4\xa4\xa4\xe5", "中文"},
      {"euc-kr", "\xc7\xd1\xb1\xb9", "한국"},
      {"windows-1252", "caf\xe9 \x80", "café €"},
      {"utf-16le", std::string_view("\x1f\x04\x40\x04", 4), "Пр"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::support::decode_text(c.bytes, c.label), c.utf8) << c.label;
  }
}

TEST(Icu, CharacterProperties) {
  EXPECT_TRUE(u_isalpha(0x0436));  // ж
  EXPECT_TRUE(u_hasBinaryProperty(0x0416, UCHAR_ALPHABETIC));
  EXPECT_FALSE(u_isalpha(0x0031));
  EXPECT_EQ(u_charType(0x0436), U_LOWERCASE_LETTER);
  EXPECT_TRUE(u_hasBinaryProperty(0x1F600, UCHAR_EMOJI));  // from uemoji.icu
  // The root locale applies no language's special casing rules, so the result does not depend on
  // the machine's settings.
  icu::UnicodeString lower = icu::UnicodeString::fromUTF8("ПРИМЕР").toLower(icu::Locale::getRoot());
  std::string utf8;
  // toUTF8String() appends to its argument and returns it, which is why `utf8` starts empty.
  EXPECT_EQ(lower.toUTF8String(utf8), "пример");
}

TEST(Icu, RegexMatches) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The patterns reach into separate parts of the ICU data. In the \X row, е with the combining
  // accent U+0301 is one cluster and ж the second, so three code points match two \X. The URL
  // patterns have no closing anchor: a match up to the first slash after the host is enough.
  const Case cases[] = {
      {"^https?://[\\p{L}.]+/", "https://пример.рф/путь", true},
      {"^https?://[\\p{L}.]+/", "ftp://пример.рф/", false},
      {"(?i)^ПРИМЕР$", "пример", true},
      {"^\\X\\X$", "е\xcc\x81ж", true},                     // grapheme clusters: char.brk
      {"^\\N{CYRILLIC SMALL LETTER ZHE}$", "ж", true},      // character names: unames.icu
      {"^\\p{Emoji}$", "\xf0\x9f\x98\x80", true},
  };
  for (const Case& c : cases) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    // The matcher refers to both the pattern and `text` without copying them. Both are declared
    // before it and so outlive it.
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(c.pattern), 0, where, status));
    ASSERT_TRUE(U_SUCCESS(status)) << c.pattern << ": " << u_errorName(status);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(c.text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    const bool found = matcher->find(status);
    ASSERT_TRUE(U_SUCCESS(status)) << c.pattern << ": " << u_errorName(status);
    EXPECT_EQ(found, c.matches) << c.pattern << " on " << c.text;
  }
}

// Checks the build options through what the library reports about itself. A null libz_version
// means curl was built without zlib.
TEST(Curl, BuiltWithSchannelForHttpAndHttpsOnly) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_NE(std::strstr(info->ssl_version, "Schannel"), nullptr) << info->ssl_version;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_IPV6);
  EXPECT_TRUE(info->features & CURL_VERSION_ASYNCHDNS);
  EXPECT_EQ(info->libz_version, nullptr);
  std::vector<std::string> protocols;
  // The protocol list ends with a null pointer. Comparing it whole makes an extra protocol fail
  // the test just as a missing one does.
  for (const char* const* p = info->protocols; *p != nullptr; ++p) protocols.emplace_back(*p);
  EXPECT_EQ(protocols, (std::vector<std::string>{"http", "https"}));
}

// One HTTP exchange with a server of its own on 127.0.0.1.
TEST(Curl, GetsFromALoopbackServer) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);  // starts Winsock too
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address{};
  // sin_port stays 0, so bind() picks a free port and getsockname() reads back which one.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening starts before the client runs, so its connection is queued even if the server thread
  // has not reached accept() yet.
  ASSERT_EQ(listen(listener, 1), 0);
  int length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  // Written by the server thread without a lock; the test reads it only after join().
  std::string request;
  std::thread server([&] {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval limit{10, 0};  // never wait for ever on a client that failed
    // Winsock ignores the first argument. A result of 0 is the ten-second limit running out, and
    // the thread then ends so that join() can return.
    if (select(0, &ready, nullptr, nullptr, &limit) != 1) return;
    SOCKET client = accept(listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char buffer[1024];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // its headers, or until the client closes or fails.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, got);
    }
    // Content-Length counts bytes: the six Cyrillic letters take two each in UTF-8, which makes
    // 12.
    const std::string_view reply =
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\nпривет";
    send(client, reply.data(), static_cast<int>(reply.size()), 0);
    closesocket(client);
  });

  std::string body;
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/check";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // curl_easy_setopt() is variadic and would take the lambda as an object; the plus turns it into
  // a plain function pointer. Returning any other count than the one received would make curl
  // abort the transfer.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t count, void* out) -> size_t {
                     static_cast<std::string*>(out)->append(data, size * count);
                     return size * count;
                   });
  const CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  // Joined before the listener is closed, since the thread may still be using it.
  server.join();
  closesocket(listener);
  curl_global_cleanup();

  EXPECT_EQ(code, CURLE_OK) << curl_easy_strerror(code);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "привет");
  // rfind() from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(request.rfind("GET /check HTTP/1.1\r\n", 0), 0u) << request;
}

// "Тивалона decodes the brotli stream; " twenty times, compressed by the
// host's brotli encoder at quality 11.
constexpr std::uint8_t kBrotliStream[] = {
    0x1b, 0x6f, 0x03, 0xf8, 0x8d, 0xd4, 0x4e, 0x39, 0x0e, 0x0c, 0xb5, 0x84, 0xa6,
    0x03, 0xd1, 0x1b, 0xde, 0x87, 0xef, 0x13, 0x87, 0x52, 0xca, 0x79, 0x3a, 0xae,
    0xe5, 0x52, 0x22, 0x69, 0x99, 0xa8, 0xb2, 0xdc, 0xa1, 0x93, 0x7e, 0x8a, 0x32,
    0x1a, 0xac, 0x77, 0x90, 0xe8, 0xb5, 0x72, 0xc6, 0x6e, 0xc5, 0xfe, 0x28};

// Each repeat is 44 bytes, 16 for the Cyrillic word and 28 for the rest, so the text is 880 bytes
// and fits the 4096-byte buffer. `size` goes in as the room available and comes out as the bytes
// written.
TEST(Brotli, DecompressesAStreamAndRefusesACutOne) {
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "Тивалона decodes the brotli stream; ";
  std::string out(4096, '\0');
  size_t size = out.size();
  ASSERT_EQ(BrotliDecoderDecompress(sizeof kBrotliStream, kBrotliStream, &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  EXPECT_EQ(out, expected);

  size = 4096;
  // The one-shot decoder has no way to ask for more input, so a stream missing its last three
  // bytes is reported as an error.
  EXPECT_EQ(BrotliDecoderDecompress(sizeof kBrotliStream - 3, kBrotliStream, &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_ERROR);
}

// Cyrillic text has to come through parsing unchanged, and dump() without an indent writes no
// spaces.
TEST(Json, ParsesAndDumps) {
  const auto value = nlohmann::json::parse(R"({"name":"Тивалона","sizes":[1,2]})");
  EXPECT_EQ(value["name"], "Тивалона");
  EXPECT_EQ(value["sizes"].dump(), "[1,2]");
}

}  // namespace
