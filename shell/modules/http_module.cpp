/*
 * Answers the HTTP commands: clients are created and dropped on the spot, while a request passes
 * its checks, becomes a plan and then takes one transfer per hop. request() refuses what it can on
 * the calling thread; send() gives a transfer to the engine, and its completion either answers or
 * calls send() again with the next hop's plan. `done` is handed along with the request, so that
 * whichever step ends it gives the answer.
 */
#include "shell/modules/http_module.hpp"

#include <utility>

#include "shell/modules/http_body.hpp"
#include "shell/modules/http_redirect.hpp"
#include "shell/modules/http_request.hpp"
#include "shell/modules/http_response.hpp"

namespace shell::modules {

// scope_ and store_ are built from settings_, so settings_ has to stay declared before them.
HttpModule::HttpModule(HttpModuleSettings settings)
    : settings_(std::move(settings)),
      scope_(HttpScope::from_urls(settings_.scope)),
      store_(settings_.id_source) {}

support::Result<std::uint32_t> HttpModule::create_client(const ClientOptions& options) {
  // A failed start of libcurl surfaces here. It holds back requests too, since without a client
  // they end at the store lookup.
  if (!curl_.ok()) {
    return support::error(std::string("Network Error: ") + curl_easy_strerror(curl_.code()));
  }
  auto client = HttpClient::create(options, settings_.client);
  if (!client) return std::move(client).take_error();
  return store_.insert(std::move(*client));
}

void HttpModule::drop_client(std::uint32_t id) {
  store_.remove(id);
}

void HttpModule::handle(const support::JsonInput& message, Done done) {
  auto command = decode_http_command(message);
  if (!command) {
    done(std::move(command).take_error());
    return;
  }
  run(*command, std::move(done));
}

void HttpModule::run(const HttpCommand& command, Done done) {
  if (const auto* create = std::get_if<CreateClient>(&command)) {
    auto id = create_client(create->options.value_or(ClientOptions{}));
    if (!id) {
      done(std::move(id).take_error());
    } else {
      done(Json(*id));
    }
  } else if (const auto* drop = std::get_if<DropClient>(&command)) {
    drop_client(drop->client);
    done(Json(nullptr));
  } else {
    const auto& send = std::get<HttpRequest>(command);
    request(send.client, send.options, std::move(done));
  }
}

void HttpModule::request(std::uint32_t client_id, const RequestOptions& options, Done done) {
  // The scope comes first, so a URL outside it gets this text even when the client is unknown as
  // well.
  if (!scope_.allows(options.url)) {
    done(support::error("url not allowed on the configured scope: " + options.url.href()));
    return;
  }
  std::optional<HttpClient> client = store_.find(client_id);
  if (!client) {
    done(support::error("http client dropped or not initialized"));
    return;
  }
  if (options.body) {
    // Comes before the plan is made, so a refused path ends the request before any later step
    // could read the file.
    if (auto allowed = check_form_paths(*options.body, settings_.fs_scope); !allowed) {
      done(std::move(allowed).take_error());
      return;
    }
  }
  auto plan = plan_request(options);
  if (!plan) {
    done(std::move(plan).take_error());
    return;
  }
  send(std::move(*client), std::move(*plan), options.response_type, std::move(done));
}

void HttpModule::send(HttpClient client, RequestPlan plan, ResponseType type, Done done) {
  // Built before the plan moves into the completion below, which needs it to work out the next
  // hop.
  auto transfer = make_transfer(client, plan, settings_.environment, settings_.system_proxy);
  if (!transfer) {
    done(std::move(transfer).take_error());
    return;
  }
  // Runs on the transfer thread. A redirect is sent from there as the next
  // hop; the engine stops (and fails what is left) before the module goes.
  (*transfer)->on_done([this, client, plan = std::move(plan), type, done = std::move(done)](
                           HttpTransfer& finished, std::optional<std::string> failure) mutable {
    if (failure) {
      done(support::error("Network Error: " + *failure));
      return;
    }
    // There are three outcomes: an error ends the request, a plan is the next hop, and an empty
    // value means this response is the answer.
    auto next = next_hop(plan, finished.response(), client.max_redirections());
    if (!next) {
      done(std::move(next).take_error());
    } else if (*next) {
      send(std::move(client), std::move(**next), type, std::move(done));
    } else {
      done(response_record(std::move(finished.response()), type));
    }
  });
  engine_.start(std::move(*transfer));
}

}  // namespace shell::modules
