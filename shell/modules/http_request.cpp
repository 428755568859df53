/*
 * Prepares a request in two stages. plan_request checks the page's options and produces a
 * self-contained plan with the method, URL, headers, body bytes and an absolute deadline.
 * make_transfer turns a plan into a configured libcurl transfer, working out the remaining time
 * and the proxy anew, so the hops of a redirect chain can share one deadline. Request header names
 * are compared without regard to case.
 */
#include "shell/modules/http_request.hpp"

#include "shell/modules/http_body.hpp"
#include "shell/modules/http_token.hpp"

namespace shell::modules {

namespace {

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper_ascii(std::string(a)) == upper_ascii(std::string(b));
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (same_name(header.name, name)) return true;
  }
  return false;
}

support::Result<CurlSlistPtr> header_list(const std::vector<HttpHeader>& headers) {
  std::vector<std::string> lines;
  for (const auto& header : headers) {
    // "Name;" is libcurl's way to send a header with an empty value;
    // "Name:" would remove it.
    lines.push_back(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // libcurl would add a form Content-Type to every POST and "Expect:
  // 100-continue" to large bodies; neither is wanted unless asked for.
  if (!has_header(headers, "Content-Type")) lines.emplace_back("Content-Type:");
  if (!has_header(headers, "Expect")) lines.emplace_back("Expect:");
  CurlSlistPtr list;
  for (const auto& line : lines) {
    // The call returns the head of the list, which after the first line is the pointer `list`
    // already holds; release comes before reset so that reset does not free it. On failure it
    // returns null and leaves the old nodes alone, and `list` still frees them.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return support::error("Network Error: out of memory");
    list.release();
    list.reset(grown);
  }
  return list;
}

}  // namespace

void remove_header(std::vector<HttpHeader>& headers, std::string_view name) {
  for (auto it = headers.begin(); it != headers.end();) {
    it = same_name(it->name, name) ? headers.erase(it) : it + 1;
  }
}

void put_header(std::vector<HttpHeader>& headers, std::string name, std::string value) {
  remove_header(headers, name);
  headers.push_back({std::move(name), std::move(value)});
}

std::string url_with_query(const support::Url& url,
                           const std::vector<std::pair<std::string, std::string>>& query) {
  const std::string& href = url.href();
  if (query.empty()) return href;
  const std::string fragment = url.hash();
  std::string text = href.substr(0, href.size() - fragment.size());
  if (text.find('?') == std::string::npos) {
    text += '?';
  } else if (text.back() != '?') {
    text += '&';
  }
  text += support::form_urlencode(query);
  return text + fragment;
}

support::Result<RequestPlan> plan_request(const RequestOptions& options) {
  RequestPlan plan;
  plan.method = upper_ascii(options.method);
  if (!is_http_token(plan.method)) return support::error("invalid HTTP method");

  auto url = support::Url::parse(url_with_query(options.url, options.query));
  if (!url) return support::error("Network Error: " + url.error());
  plan.url = std::move(*url);
  if (options.timeout) {
    // The clock starts before the body is encoded, so time spent reading form files counts against
    // the timeout.
    plan.deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(duration_millis(*options.timeout));
  }
  if (options.body) {
    auto encoded = encode_body(*options.body);
    if (!encoded) return std::move(encoded).take_error();
    plan.body = std::move(encoded->bytes);
    if (encoded->content_type) put_header(plan.headers, "Content-Type", *encoded->content_type);
  }
  // The page's headers come after the body's Content-Type, so one given by the page replaces it; a
  // name given twice keeps its last value.
  for (const auto& [name, value] : options.headers) {
    if (!is_http_token(name) || !is_header_value(value)) {
      return support::error("invalid header `" + name + "` `" + value + "`");
    }
    put_header(plan.headers, name, value);
  }
  return plan;
}

support::Result<std::unique_ptr<HttpTransfer>> make_transfer(
    const HttpClient& client, const RequestPlan& plan, const EnvLookup& env,
    const SystemProxyLookup& system_proxy) {
  long timeout_millis = 0;
  if (plan.deadline) {
    // An expired deadline has to fail here, because libcurl takes a timeout of 0 as no limit.
    // Rounding up turns a remaining 0.3 ms into 1 ms instead of an early failure.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *plan.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return support::error("Network Error: Operation timed out");
    timeout_millis = static_cast<long>(left.count());
  }
  auto list = header_list(plan.headers);
  if (!list) return std::move(list).take_error();
  auto created = HttpTransfer::create(client, plan.url.href());
  if (!created) return std::move(created).take_error();
  std::unique_ptr<HttpTransfer> transfer = std::move(*created);
  CURL* easy = transfer->easy();

  CURLcode code = CURLE_OK;
  // After the first failure later options are skipped, and `code` keeps that error for the check
  // at the end. curl_easy_setopt is variadic, so a value must already have the type its option
  // expects, hence 1L and the cast to curl_off_t.
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  // libcurl never sends the fragment, but it is kept out of its hands anyway.
  const std::string& href = plan.url.href();
  const std::string wire_url = href.substr(0, href.size() - plan.url.hash().size());
  set(CURLOPT_URL, wire_url.c_str());
  const std::string& method = plan.method;
  if (method == "HEAD") {
    // A HEAD response has no body whatever its Content-Length says.
    set(CURLOPT_NOBODY, 1L);
  } else if (plan.body || method == "POST") {
    // libcurl does not copy CURLOPT_POSTFIELDS, so the transfer takes the bytes before their
    // address is used. The explicit size lets them contain zero bytes. A POST without a body sends
    // an empty one.
    transfer->keep_body(plan.body.value_or(std::string()));
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body().size()));
    set(CURLOPT_POSTFIELDS, transfer->body().data());
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  set(CURLOPT_HTTPHEADER, list->get());
  // libcurl does not copy the header list either, so it has to live as long as the transfer.
  transfer->keep_headers(std::move(*list));
  if (timeout_millis > 0) set(CURLOPT_TIMEOUT_MS, timeout_millis);
  // An empty text goes direct, whatever the environment says.
  if (auto proxy = choose_proxy(plan.url, env, system_proxy)) set(CURLOPT_PROXY, proxy->c_str());
  if (code != CURLE_OK) {
    return support::error(std::string("Network Error: ") + curl_easy_strerror(code));
  }
  return transfer;
}

}  // namespace shell::modules
