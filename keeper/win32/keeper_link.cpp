// The channel on Windows: the client's end of a message-mode named pipe, one
// record a message, written without waiting.

#include "keeper/keeper_link.hpp"

#include <windows.h>

#include <cstdint>
#include <string>

namespace shell::keeper {

namespace {

class PipeLink final : public KeeperLink {
 public:
  explicit PipeLink(HANDLE pipe) : pipe_(pipe) {}
  ~PipeLink() override { CloseHandle(pipe_); }

  void send(const Record& record) override {
    const std::string message = encode_record(record);
    DWORD written = 0;
    (void)WriteFile(pipe_, message.data(), DWORD(message.size()), &written, nullptr);
  }

 private:
  HANDLE pipe_;
};

std::wstring wide(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

std::unique_ptr<KeeperLink> KeeperLink::take_inherited() {
  const std::wstring name = wide(kChannelVariable);
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(name.c_str(), value, 32);
  if (length == 0 || length >= 32) return nullptr;
  // Programs the client starts (the web view runtime's) must not see it.
  SetEnvironmentVariableW(name.c_str(), nullptr);
  wchar_t* end = nullptr;
  const unsigned long long number = wcstoull(value, &end, 10);
  if (!end || *end != L'\0' || number == 0) return nullptr;
  HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
  // Only a pipe: a number that names something else is not the keeper's.
  if (GetFileType(pipe) != FILE_TYPE_PIPE) return nullptr;
  SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
  // A keeper that stops reading never holds the client up.
  DWORD mode = PIPE_NOWAIT;
  SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
  return std::make_unique<PipeLink>(pipe);
}

}  // namespace shell::keeper
