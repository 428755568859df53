// Build-time generator of the embedded assets: turns every file of the
// front-end folder into a Brotli-compressed byte array of a C++ source, with
// the content-security hashes of the stored bytes, and turns the raw icon
// pixels into another source.
//
//   embed_assets assets <front-end folder> <player address> <output.cpp>
//   embed_assets icon <pixels.rgba> <width> <height> <output.cpp>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Written in the front-end sources where the player address goes.
constexpr std::string_view kPlayerAddressPlaceholder = "@TIVALONA_PLAYER_ADDRESS@";

struct Failure {
  std::string text;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + path.string()};
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw Failure{"cannot write " + path.string()};
}

std::string brotli_compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw Failure{"brotli compression failed"};
  }
  out.resize(size);
  return out;
}

// "'sha256-" + padded Base64 of the SHA-256 digest + "'".
std::string csp_hash(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &digest_size, EVP_sha256(), nullptr)) {
    throw Failure{"sha256 failed"};
  }
  std::string base64(4 * ((digest_size + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest,
                                static_cast<int>(digest_size));
  base64.resize(static_cast<std::size_t>(written));
  return "'sha256-" + base64 + "'";
}

// A C++ string literal for any bytes.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

void append_byte_array(std::string& out, std::string_view name, std::string_view bytes) {
  out += "constexpr unsigned char ";
  out += name;
  out += "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += (i % 16 == 0) ? "\n    " : " ";
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
    out += ',';
  }
  out += "\n};\n";
}

// The address goes into a script's string literal: only characters that
// need no escaping there are accepted.
void check_player_address(std::string_view address) {
  bool plain = !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(":/._-[]").find(c) != std::string_view::npos;
  });
  if (!plain) throw Failure{"player address '" + std::string(address) + "' is not a plain URL"};
}

std::size_t fill_placeholder(std::string& text, std::string_view value) {
  std::size_t count = 0;
  for (std::size_t at = text.find(kPlayerAddressPlaceholder); at != std::string::npos;
       at = text.find(kPlayerAddressPlaceholder, at + value.size())) {
    text.replace(at, kPlayerAddressPlaceholder.size(), value);
    ++count;
  }
  return count;
}

bool is_script(std::string_view key) {
  return key.ends_with(".js") || key.ends_with(".mjs");
}

int generate_assets(const fs::path& folder, std::string_view player_address,
                    const fs::path& output) {
  check_player_address(player_address);

  std::vector<std::pair<std::string, fs::path>> files;  // key, file
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), folder).generic_string();
    files.emplace_back(std::move(key), entry.path());
  }
  std::sort(files.begin(), files.end());

  std::string arrays;
  std::string entries;
  std::string hashes;
  std::size_t placeholders = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [key, path] = files[i];
    std::string content = read_file(path);
    placeholders += fill_placeholder(content, player_address);
    std::string name = "kAsset" + std::to_string(i);
    append_byte_array(arrays, name, brotli_compress(content));
    entries += "          {" + literal(key) + ", bytes_of(" + name + ", sizeof " + name + ")},\n";
    if (is_script(key)) {
      hashes += "          {HashKind::kScript, " + literal(csp_hash(content)) + "},\n";
    }
  }
  if (placeholders == 0) {
    throw Failure{"no front-end file holds " + std::string(kPlayerAddressPlaceholder)};
  }

  std::string out =
      "// Generated by embed_assets from the front-end folder; do not edit.\n"
      "#include \"shell/assets/embedded_assets.hpp\"\n\n"
      "#include <string_view>\n\n"
      "namespace shell::assets {\n\nnamespace {\n\n";
  out += arrays;
  out +=
      "\nstd::string_view bytes_of(const unsigned char* data, std::size_t size) {\n"
      "  return {reinterpret_cast<const char*>(data), size};\n"
      "}\n\n}  // namespace\n\n"
      "const AssetStore& embedded_assets() {\n"
      "  // Inline elements are hashed only for a configured policy; the product\n"
      "  // configures none, so no page has hashes of its own.\n"
      "  static const AssetStore store(\n"
      "      {\n";
  out += entries;
  out += "      },\n      {\n";
  out += hashes;
  out += "      },\n      {});\n  return store;\n}\n\n}  // namespace shell::assets\n";
  write_file(output, out);
  return 0;
}

int generate_icon(const fs::path& pixels_file, std::uint32_t width, std::uint32_t height,
                  const fs::path& output) {
  std::string pixels = read_file(pixels_file);
  if (pixels.size() != std::size_t{width} * height * 4) {
    throw Failure{pixels_file.string() + " does not hold " + std::to_string(width) + " x " +
                  std::to_string(height) + " RGBA pixels"};
  }
  std::string out =
      "// Generated by embed_assets from the icon pixels; do not edit.\n"
      "#include \"shell/assets/embedded_assets.hpp\"\n\n"
      "namespace shell::assets {\n\nnamespace {\n\n";
  append_byte_array(out, "kPixels", pixels);
  out += "\n}  // namespace\n\nruntime::IconPixels default_window_icon() {\n  return {kPixels, " +
         std::to_string(width) + ", " + std::to_string(height) +
         "};\n}\n\n}  // namespace shell::assets\n";
  write_file(output, out);
  return 0;
}

std::uint32_t parse_dimension(const std::string& text) {
  std::size_t used = 0;
  unsigned long value = std::stoul(text, &used);
  if (used != text.size() || value == 0 || value > 4096) throw Failure{"bad dimension " + text};
  return static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "assets") return generate_assets(args[1], args[2], args[3]);
    if (args.size() == 5 && args[0] == "icon") {
      return generate_icon(args[1], parse_dimension(args[2]), parse_dimension(args[3]), args[4]);
    }
  } catch (const Failure& failure) {
    std::cerr << "embed_assets: " << failure.text << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: embed_assets assets <folder> <player address> <output.cpp>\n"
               "       embed_assets icon <pixels.rgba> <width> <height> <output.cpp>\n";
  return 2;
}
