#include "shell/modules/http_client.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <mutex>

#include "shell/modules/http_curl.hpp"

namespace shell::modules {

struct HttpClient::State {
  ClientOptions options;
  HttpClientSettings settings;
  // The share is touched from the thread that prepares a request and from the
  // transfer thread, so libcurl gets a lock per kind of shared data. Declared
  // before the share, which may still lock while it is being cleaned up.
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CurlSharePtr share;
  CurlSlistPtr connect_to;  // libcurl keeps the list's address, not a copy
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

support::Error network_error(const char* what) {
  return support::error(std::string("Network Error: ") + what);
}

}  // namespace

long duration_millis(const Duration& duration) {
  // 2^31 - 1 ms, about 24.8 days: libcurl keeps some timers in int.
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (duration.secs >= kMax / 1000) return static_cast<long>(kMax);
  std::uint64_t millis = duration.secs * 1000 + (duration.nanos + 999'999u) / 1'000'000u;
  if (millis == 0) millis = 1;
  return static_cast<long>(millis < kMax ? millis : kMax);
}

support::Result<HttpClient> HttpClient::create(const ClientOptions& options,
                                               const HttpClientSettings& settings) {
  auto state = std::make_shared<State>();
  state->options = options;
  state->settings = settings;
  state->share.reset(curl_share_init());
  if (!state->share) return network_error("cannot create the connection pool");
  CURLSH* share = state->share.get();
  CURLSHcode code = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
  if (code == CURLSHE_OK) code = curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  if (code == CURLSHE_OK) code = curl_share_setopt(share, CURLSHOPT_USERDATA, &state->locks);
  // The pool: connections, TLS sessions and resolved names are reused among
  // the client's requests and never across clients. Without the shared name
  // cache every request would look its host up again.
  if (code == CURLSHE_OK) code = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  if (code == CURLSHE_OK) code = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  if (code == CURLSHE_OK) {
    code = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  if (code != CURLSHE_OK) return network_error(curl_share_strerror(code));
  if (settings.connect_to) {
    // Any host, any port: "::<host>:<port>".
    const std::string entry = "::" + *settings.connect_to;
    state->connect_to.reset(curl_slist_append(nullptr, entry.c_str()));
    if (!state->connect_to) return network_error("out of memory");
  }
  return HttpClient(std::move(state));
}

std::uint64_t HttpClient::max_redirections() const {
  return state_->options.max_redirections.value_or(kDefaultMaxRedirections);
}

std::size_t HttpClient::max_body_bytes() const {
  return state_->settings.max_body_bytes;
}

CURLcode HttpClient::configure(CURL* easy) const {
  const State& state = *state_;
  CURLcode code = curl_easy_setopt(easy, CURLOPT_SHARE, state.share.get());
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  // Redirects are followed hop by hop by the module, not by libcurl.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  if (state.options.connect_timeout) {
    set(CURLOPT_CONNECTTIMEOUT_MS, duration_millis(*state.options.connect_timeout));
  } else {
    // libcurl has no "no limit" for connecting (0 means its 300 s default).
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::numeric_limits<std::int32_t>::max()));
  }
  if (state.settings.ca_file) set(CURLOPT_CAINFO, state.settings.ca_file->c_str());
  // Only the web's schemes.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (state.connect_to) {
    set(CURLOPT_CONNECT_TO, state.connect_to.get());
    // "*" keeps every proxy away, whichever is set later or in the environment.
    set(CURLOPT_NOPROXY, "*");
  }
  return code;
}

}  // namespace shell::modules
