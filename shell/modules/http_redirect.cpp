/*
 * Turns a redirect response into the plan of the next request, or decides that there is none.
 * next_hop first judges the status, the target and the hop count, then copies the old plan and
 * changes only what the redirect demands, so the deadline and the other headers carry over.
 */
#include "shell/modules/http_redirect.hpp"

#include <string>

#include "shell/modules/http_utf8.hpp"

namespace shell::modules {

namespace {

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

const std::string* first_header(const ReceivedResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

support::Result<std::optional<RequestPlan>> next_hop(const RequestPlan& plan,
                                                     const ReceivedResponse& response,
                                                     std::uint64_t max_redirections) {
  if (max_redirections == 0 || !is_redirect(response.status)) return std::optional<RequestPlan>();
  const std::string* location = first_header(response, "location");
  // Without a usable target the redirect response is the answer.
  if (location == nullptr || utf8_error(*location)) return std::optional<RequestPlan>();
  auto target = support::Url::parse(*location, &plan.url);
  if (!target) return std::optional<RequestPlan>();
  if (target->scheme() != "http" && target->scheme() != "https") {
    return support::error("Network Error: redirect to a URL scheme that is not allowed: " +
                          target->href());
  }
  // plan.redirects counts hops already taken: with a limit of 10, a plan holding 9 may move on and
  // one holding 10 fails.
  if (plan.redirects >= max_redirections) {
    return support::error("Network Error: Maximum (" + std::to_string(max_redirections) +
                          ") redirects followed");
  }
  RequestPlan next = plan;
  next.url = std::move(*target);
  next.redirects = plan.redirects + 1;
  const long status = response.status;
  // 307 and 308 keep method and body, as do 301 and 302 for methods other than POST; HEAD stays
  // HEAD on a 303.
  const bool to_get = ((status == 301 || status == 302) && plan.method == "POST") ||
                      (status == 303 && plan.method != "GET" && plan.method != "HEAD");
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    for (const char* name : {"Content-Type", "Content-Encoding", "Content-Language",
                             "Content-Location", "Content-Length", "Transfer-Encoding"}) {
      remove_header(next.headers, name);
    }
  }
  // Going from https to http on the same host changes the origin too. The next plan is copied from
  // this one, so a later hop back does not regain these headers.
  if (next.url.origin() != plan.url.origin()) {
    for (const char* name : {"Authorization", "Cookie", "Proxy-Authorization"}) {
      remove_header(next.headers, name);
    }
  }
  return std::optional<RequestPlan>(std::move(next));
}

}  // namespace shell::modules
