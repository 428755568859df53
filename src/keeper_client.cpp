#include "src/keeper_client.hpp"

#include <chrono>
#include <iostream>
#include <utility>

namespace shell::app {

namespace {

constexpr std::chrono::seconds kBeatEvery{1};

}  // namespace

std::unique_ptr<KeeperClient> KeeperClient::take_inherited() {
  auto link = keeper::KeeperLink::take_inherited();
  if (!link) return nullptr;
  return std::unique_ptr<KeeperClient>(new KeeperClient(std::move(link)));
}

KeeperClient::KeeperClient(std::unique_ptr<keeper::KeeperLink> link)
    : link_(std::move(link)), errors_(std::cerr.rdbuf()), tee_(*errors_, *link_) {
  std::cerr.rdbuf(&tee_);
  link_->send(keeper::record::Beat{});
}

KeeperClient::~KeeperClient() {
  std::cerr.rdbuf(errors_);
}

void KeeperClient::beat_on(runtime::Host& host) {
  link_->send(keeper::record::Beat{});
  beat_later(host);
}

void KeeperClient::beat_later(runtime::Host& host) {
  // Each beat is a task of the main loop: a loop that stops turning stops them.
  host.post_after(kBeatEvery, [this, &host] {
    link_->send(keeper::record::Beat{});
    beat_later(host);
  });
}

void KeeperClient::note(std::string_view text) {
  link_->send(keeper::record::Line{std::string(text)});
}

void KeeperClient::ending(int status) {
  std::cerr.flush();
  link_->send(keeper::record::Ending{status});
}

void KeeperClient::restart(std::string_view cause) {
  std::cerr.flush();
  link_->send(keeper::record::Restart{std::string(cause)});
}

KeeperClient::Tee::int_type KeeperClient::Tee::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize KeeperClient::Tee::xsputn(const char* text, std::streamsize count) {
  // A client started from the Start menu has no standard error to write to;
  // a failure there must not fail the stream, which would then drop every
  // later line before it reached the log.
  out_.sputn(text, count);
  take(std::string_view(text, std::size_t(count)));
  return count;
}

void KeeperClient::Tee::take(std::string_view text) {
  std::lock_guard lock(mutex_);
  for (char c : text) {
    // A line without end is sent in pieces of the longest record.
    if (c != '\n' && line_.size() < keeper::kLongestRecord) {
      line_ += c;
      continue;
    }
    link_.send(keeper::record::Line{line_});
    line_.clear();
    if (c != '\n') line_ += c;
  }
}

}  // namespace shell::app
