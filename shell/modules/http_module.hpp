#pragma once

// The HTTP module: clients with their own settings and connection pools, and
// requests made through them for pages, free of the web view's cross-origin
// rules but inside the configured scope.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/modules/http_client.hpp"
#include "shell/modules/http_client_store.hpp"
#include "shell/modules/http_command.hpp"
#include "shell/modules/http_curl.hpp"
#include "shell/modules/http_engine.hpp"
#include "shell/modules/http_options.hpp"
#include "shell/modules/http_proxy.hpp"
#include "shell/modules/http_request.hpp"
#include "shell/modules/http_scope.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/random.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

struct HttpModuleSettings {
  std::vector<std::string> scope;     // URLs such as "https://*/"
  std::vector<std::string> fs_scope;  // glob patterns for form file paths
  HttpClientSettings client;
  EnvLookup environment = process_environment();
  SystemProxyLookup system_proxy = system_proxy_settings();
  support::ByteSource id_source;  // empty: the operating system's random source
};

class HttpModule {
 public:
  using Json = nlohmann::ordered_json;
  // Receives the answer of a command: a value, or the text the page gets.
  using Done = std::function<void(support::Result<Json>)>;

  explicit HttpModule(HttpModuleSettings settings);
  HttpModule(const HttpModule&) = delete;
  HttpModule& operator=(const HttpModule&) = delete;

  support::Result<std::uint32_t> create_client(const ClientOptions& options);
  void drop_client(std::uint32_t id);

  // Decodes one module command ({"cmd": "createClient" | "dropClient" |
  // "httpRequest", ...}) and runs it. `done` runs exactly once: with the
  // decoder's text for a malformed command, the new client's identifier, null
  // for a dropped client, or as request() says.
  void handle(const support::JsonInput& message, Done done);

  // Runs a command decoded beforehand, as handle() does.
  void run(const HttpCommand& command, Done done);

  // Returns at once. `done` runs exactly once: on the calling thread when the
  // request fails before it is sent, otherwise on the transfer thread, which
  // it should leave quickly (other requests wait meanwhile).
  void request(std::uint32_t client, const RequestOptions& options, Done done);

 private:
  void send(HttpClient client, RequestPlan plan, ResponseType type, Done done);

  CurlGlobal curl_;  // first in, last out
  HttpModuleSettings settings_;
  HttpScope scope_;
  HttpClientStore store_;
  HttpEngine engine_;
};

}  // namespace shell::modules
