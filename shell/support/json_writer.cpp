#include "shell/support/json_writer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace shell::support {

namespace {

using Members = Json::object_t::Container;

// The library's serializer writes scalars (numbers, strings with their
// escapes and U+FFFD replacements) exactly as its own dump() does; only
// containers are walked here, without recursion.
class LibraryOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit LibraryOutput(JsonTextOutput& out) : out_(out) {}
  void write_character(char c) override { out_.append(std::string_view(&c, 1)); }
  void write_characters(const char* text, std::size_t length) override {
    out_.append(std::string_view(text, length));
  }

 private:
  JsonTextOutput& out_;
};

using Serializer = nlohmann::detail::serializer<Json>;

// Keys that need no escape are written as they are; the rest go through the
// library's escaping.
bool needs_no_escape(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

void write_key(const std::string& key, Serializer& scalars, JsonTextOutput& out) {
  if (needs_no_escape(key)) {
    out.append("\"");
    out.append(key);
    out.append("\":");
    return;
  }
  scalars.dump(Json(key), false, false, 0);
  out.append(":");
}

// Byte values in chunks: one call of the output per byte would cost more
// than the digits themselves.
void write_bytes(const Json::binary_t& bytes, JsonTextOutput& out) {
  std::array<char, 4096> chunk;
  std::size_t used = 0;
  chunk[used++] = '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (used + 4 > chunk.size()) {
      out.append(std::string_view(chunk.data(), used));
      used = 0;
    }
    if (i > 0) chunk[used++] = ',';
    const unsigned value = bytes[i];
    if (value >= 100) chunk[used++] = static_cast<char>('0' + value / 100);
    if (value >= 10) chunk[used++] = static_cast<char>('0' + value / 10 % 10);
    chunk[used++] = static_cast<char>('0' + value % 10);
  }
  chunk[used++] = ']';
  out.append(std::string_view(chunk.data(), used));
}

// A container being written, and how many of its items are written already.
struct Open {
  const Json* container;
  std::size_t next;
};

}  // namespace

void write_json_text(const Json& value, JsonTextOutput& out) {
  Serializer scalars(std::make_shared<LibraryOutput>(out), ' ', Json::error_handler_t::replace);
  std::vector<Open> open;
  // Writes one value; a container that is not empty is only opened here.
  const auto begin = [&](const Json& item) {
    if (item.is_array() && !item.empty()) {
      out.append("[");
      open.push_back({&item, 0});
    } else if (item.is_object() && !item.empty()) {
      out.append("{");
      open.push_back({&item, 0});
    } else if (item.is_binary()) {
      write_bytes(item.get_binary(), out);
    } else {
      scalars.dump(item, false, false, 0);
    }
  };

  begin(value);
  while (!open.empty()) {
    Open& top = open.back();
    const Json& container = *top.container;
    if (top.next == container.size()) {
      out.append(container.is_array() ? "]" : "}");
      open.pop_back();
      continue;
    }
    const std::size_t index = top.next++;
    if (index > 0) out.append(",");
    // `top` is not used past here: begin() may grow the stack.
    if (container.is_array()) {
      begin(container.get_ref<const Json::array_t&>()[index]);
    } else {
      const auto& member =
          static_cast<const Members&>(container.get_ref<const Json::object_t&>())[index];
      write_key(member.first, scalars, out);
      begin(member.second);
    }
  }
}

void append_json_text(const Json& value, std::string& out) {
  struct Appended final : JsonTextOutput {
    explicit Appended(std::string& text) : text_(text) {}
    void append(std::string_view text) override { text_.append(text); }
    std::string& text_;
  } appended(out);
  write_json_text(value, appended);
}

}  // namespace shell::support
