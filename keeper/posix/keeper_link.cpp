// The channel on POSIX: the client's end of a sequenced-packet socket pair,
// one record a packet.

#include "keeper/keeper_link.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace shell::keeper {

namespace {

class SocketLink final : public KeeperLink {
 public:
  explicit SocketLink(int fd) : fd_(fd) {}
  ~SocketLink() override { close(fd_); }

  void send(const Record& record) override {
    const std::string packet = encode_record(record);
    // No SIGPIPE when the keeper has gone: the client goes on without it.
    (void)::send(fd_, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<KeeperLink> KeeperLink::take_inherited() {
  const char* value = std::getenv(kChannelVariable);
  if (!value) return nullptr;
  const std::string_view text(value);
  int fd = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), fd);
  unsetenv(kChannelVariable);
  if (failure != std::errc() || end != text.data() + text.size() || fd < 3) return nullptr;
  // Only a socket: a number that names something else is not the keeper's.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return nullptr;
  // The web processes and programs the client starts must not hold it.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::make_unique<SocketLink>(fd);
}

}  // namespace shell::keeper
