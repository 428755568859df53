#include "shell/modules/http_transfer.hpp"

#include <cstddef>
#include <cstdint>

namespace shell::modules {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

support::Result<std::unique_ptr<HttpTransfer>> HttpTransfer::create(HttpClient client,
                                                                    std::string requested_url) {
  std::unique_ptr<HttpTransfer> transfer(
      new HttpTransfer(std::move(client), std::move(requested_url)));
  transfer->easy_.reset(curl_easy_init());
  if (!transfer->easy_) return support::error("Network Error: cannot create a request handle");
  CURL* easy = transfer->easy_.get();
  CURLcode code = transfer->client_.configure(easy);
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, transfer->error_);
  set(CURLOPT_HEADERFUNCTION, &HttpTransfer::on_header);
  set(CURLOPT_HEADERDATA, transfer.get());
  set(CURLOPT_WRITEFUNCTION, &HttpTransfer::on_body);
  set(CURLOPT_WRITEDATA, transfer.get());
  set(CURLOPT_PRIVATE, transfer.get());
  if (code != CURLE_OK) {
    return support::error(std::string("Network Error: ") + curl_easy_strerror(code));
  }
  return transfer;
}

size_t HttpTransfer::on_header(char* data, size_t size, size_t count, void* self) {
  static_cast<HttpTransfer*>(self)->add_header_line(std::string_view(data, size * count));
  return size * count;
}

size_t HttpTransfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  if (!transfer->body_fits(length)) {
    transfer->too_large_ = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer->response_.body.append(data, length);
  return length;
}

bool HttpTransfer::body_fits(std::size_t length) {
  const std::size_t limit = client_.max_body_bytes();
  // A declared length is judged on the first bytes of the body, so a server
  // announcing too much is refused before it sends it; a HEAD or 304 answer
  // that declares a length but carries no body never gets here.
  if (response_.body.empty()) {
    curl_off_t declared = -1;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared > 0 && static_cast<std::uint64_t>(declared) > limit) {
      return false;
    }
  }
  // Bodies without a length (chunked, or ended by closing) are counted as
  // they arrive.
  return length <= limit - response_.body.size();
}

void HttpTransfer::add_header_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto& headers = response_.headers;
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response begins (an interim 1xx came first, or a proxy
    // answered CONNECT): only the last one is reported.
    headers.clear();
    response_.body.clear();
    return;
  }
  if (line.empty()) return;
  if (is_blank(line.front())) {
    // An obsolete folded line continues the previous value.
    if (!headers.empty()) {
      auto more = trim_blanks(line);
      if (!more.empty()) {
        headers.back().second.append(" ").append(more);
      }
    }
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  headers.emplace_back(lower_ascii(trim_blanks(line.substr(0, colon))),
                       std::string(trim_blanks(line.substr(colon + 1))));
}

void HttpTransfer::finish(CURLcode code) {
  if (too_large_) {
    abandon("response body is larger than the limit of " +
            std::to_string(client_.max_body_bytes()) + " bytes");
    return;
  }
  if (code != CURLE_OK) {
    abandon(error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(code)));
    return;
  }
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &response_.status);
  response_.url = requested_url_;
  settle(std::nullopt);
}

void HttpTransfer::abandon(std::string reason) {
  settle(std::move(reason));
}

void HttpTransfer::settle(std::optional<std::string> failure) {
  // Taken out first, so a second call cannot answer twice.
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(*this, std::move(failure));
}

}  // namespace shell::modules
