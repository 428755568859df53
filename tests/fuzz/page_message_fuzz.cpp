// The whole page-message path: texts posted by pages go through the real
// bridge (decoding, invoke key, remote access, routing) into every module
// and the native commands, over the test double of the host, and each one
// must end as the bridge promises:
//
// - a text that does not decode: one console.error("JSON error: ...") in the
//   sender's page, no answer;
// - no invoke key, or another key: one line of diagnostics, nothing at all
//   in the page;
// - the page-loaded notice: nothing in the page;
// - anything else: exactly one answer, in the sender's window, through the
//   message's success or error callback (an error is a JSON string), unless
//   the message ended the process (and then none) or closed its own window
//   (whose answers are dropped). A page that remote access refuses gets the
//   refusal that names what did not match, and nothing else happens; a
//   request refused by a module changes nothing on the host either.
//
// An input is up to kMaxMessages lines. The first byte of a line picks the
// page that posts it: one of kSenders; U or V, "main" or "loader" showing the
// address that follows up to a tab; or N, the newest window as it is (pages
// make windows of any label and address). A lower-case letter posts without
// waiting for the answers, so that they race what follows. The rest is the
// text posted, or one of two short forms that the page's own functions would
// send, so that the fuzzer spends its work inside the commands rather than on
// the envelope:
//
//   @<module> <command>  a module call: the envelope with the right key and
//                        `message` set to <command> (a JSON text, as is);
//   !<name> <fields>     a native command: the envelope with the right key,
//                        and <fields> (`"a":1,...}`) as its remaining fields.
//
// Two more first bytes let the sender's document end while its text is on
// the way; the sender's tag follows, then the rest of the line as above:
//
//   ><tag><tag2>...  the window moves on to a new document at the address of
//                    <tag2>'s sender before the shell receives the text: it
//                    is judged by the document that posted it all the same;
//   <<tag>...        the window loads a new document (a reload) after the
//                    shell received the text and before any answer.
//
// Either way nothing the text causes may reach the new document: its answer
// is dropped on the way (the host double keeps what it dropped, which must
// be the answer the old document was owed).
//
// Every input starts a fresh application, so findings reproduce alone.
//
// HTTP requests never leave the machine: every connection is pinned to a
// loopback port that is bound but never listens, so requests fail at once
// with a network error, whatever address the page names, without a proxy or
// a name lookup.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/bridge_message.hpp"
#include "shell/modules/http_bridge_module.hpp"
#include "shell/modules/http_curl.hpp"
#include "shell/modules/http_module.hpp"
#include "shell/support/url.hpp"
#include "src/builtin_config.hpp"
#include "src/builtin_modules.hpp"
#include "src/native_commands.hpp"
#include "tests/support/fake_host.hpp"

namespace {

using shell::runtime::WindowId;
using shell::testing::FakeHost;

constexpr std::string_view kInvokeKey = "0123456789abcdefghij";
constexpr std::size_t kMaxMessages = 16;
// Far beyond any answer's time; only a message that is never answered waits
// this long.
constexpr std::chrono::seconds kAnswerWait{5};

// Who posts a line: a window and the address its page shows.
struct Sender {
  char tag;
  const char* label;
  const char* url;
};

constexpr std::array<Sender, 8> kSenders = {{
    {'L', "loader", "tivalona://localhost/loader.html"},
    {'M', "main", "https://player.example/webplayer/"},
    {'P', "main", "http://player.example:8080/webplayer/?a=1#b"},
    {'S', "main", "https://sub.player.example/webplayer/"},  // another host
    {'W', "loader", "https://player.example/webplayer/"},    // another window
    {'O', "other", "https://elsewhere.example/page"},        // neither
    {'I', "main", "http://127.0.0.1/webplayer/"},            // an IP never matches
    {'E', "loader", ""},                                     // nothing committed yet
}};

const Sender& sender_for(char tag) {
  for (const Sender& s : kSenders) {
    if (s.tag == tag) return s;
  }
  return kSenders[static_cast<unsigned char>(tag) % kSenders.size()];
}

[[noreturn]] void fail(const char* why, std::string_view text) {
  std::fprintf(stderr, "page_message_fuzz: %s\n  message: %.*s\n", why,
               static_cast<int>(std::min<std::size_t>(text.size(), 2000)), text.data());
  __builtin_trap();
}

void check(bool condition, const char* why, std::string_view text) {
  if (!condition) fail(why, text);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// What remote access must decide for a page: the app origin may call
// everything, the player's host only in "main"; anyone else is refused with
// the text that names what did not match.
struct Access {
  bool admitted = false;
  std::string refusal;  // how the refusal starts
};

// `text` as a page receives it: answers carry invalid UTF-8 as U+FFFD.
std::string as_received(const std::string& text) {
  const std::string json =
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(json).get<std::string>();
}

Access access_for(const std::string& label, const std::string& address) {
  const auto url = shell::support::Url::parse(address);
  if (url && url->scheme() == "tivalona" && url->hostname() == "localhost" && url->port().empty()) {
    return {true, {}};
  }
  const bool player = url && url->host_kind() == shell::support::Url::HostKind::kDomain &&
                      url->hostname() == "player.example";
  const std::string shown = as_received(url ? url->href() : address);
  if (label == "main") {
    if (player) return {true, {}};
    return {false, "Scope not defined for URL `" + shown + "`. "};
  }
  const std::string window = as_received(label);
  if (player) return {false, "Scope not defined for window `" + window + "`. "};
  return {false, "Scope not defined for window `" + window + "` and URL `" + shown + "`. "};
}

// A loopback port that refuses every connection: bound, never listening.
// Held for the life of the process so that nothing else takes the port.
class RefusedPort {
 public:
  RefusedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("page_message_fuzz: no loopback port");
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusedPort() { ::close(fd_); }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  unsigned port_ = 0;
};

// What stays the same from input to input.
struct Process {
  shell::runtime::ShellConfig config =
      shell::app::build_shell_config({"https://player.example", "player.example"}, {});
  shell::modules::CurlGlobal curl;  // libcurl stays initialised between inputs
  RefusedPort refused;
  // PAGE_MESSAGE_FUZZ_TRACE set: every message and what came of it go to
  // standard error, to follow a finding.
  bool trace = std::getenv("PAGE_MESSAGE_FUZZ_TRACE") != nullptr;
};

const Process& process() {
  static const Process instance;
  return instance;
}

// A fresh application with its bridge, every module and the native commands.
class Session {
 public:
  Session() : app_(process().config, host_, std::string(kInvokeKey)), native_(app_) {
    auto bridge = shell::bridge::Bridge::create(app_, 2);
    if (!bridge) fail("no bridge", bridge.error());
    bridge_ = std::move(*bridge);
    bridge_->set_native_commands(native_);

    shell::modules::HttpModuleSettings http = shell::modules::http_settings_from(process().config);
    http.client.connect_to = process().refused.address();
    http.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    http.system_proxy = nullptr;
    // Client identifiers 1, 2, 3, ... so that inputs can name the clients they made.
    http.id_source = [next = std::uint8_t{0}](std::span<std::uint8_t> out) mutable {
      std::fill(out.begin(), out.end(), 0);
      if (!out.empty()) out.back() = ++next;
      return shell::support::Result<void>{};
    };
    shell::app::add_builtin_modules(*bridge_, std::move(http));
    host_.monitors_ = {{"DP-1", {2880, 1620}, {0, 0}, 1.5},
                       {std::nullopt, {1024, 768}, {-1024, 0}, 1.0}};
    // The two windows of the running client: the loader and the player.
    window_for("loader", sender_for('L').url);
    window_for("main", sender_for('M').url);
  }

  ~Session() {
    // Pool tasks still waiting for the main thread learn that it has stopped.
    host_.stop_loop();
    bridge_.reset();
  }

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FakeHost& host() { return host_; }
  shell::runtime::Application& app() { return app_; }

  // The window labelled `label`, made if there is none, showing `url`.
  std::optional<WindowId> window_for(const std::string& label, const std::string& url) {
    std::optional<WindowId> id;
    if (auto record = app_.window_by_label(label)) {
      id = record->id;
    } else {
      shell::runtime::WindowOptions options;
      options.label = label;
      options.url = url;
      auto created = bridge_->create_window(options);
      if (!created) return std::nullopt;
      id = *created;
    }
    host_.set_url(*id, url);
    return id;
  }

 private:
  FakeHost host_;
  shell::runtime::Application app_;
  std::unique_ptr<shell::bridge::Bridge> bridge_;
  shell::app::NativeCommandTable native_;
};

// What the bridge must do with one text.
enum class Expect { kJsonError, kNoKey, kWrongKey, kPageLoaded, kAnswer };

struct Expectation {
  Expect expect = Expect::kJsonError;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  bool may_exit = false;  // a command that ends the process
};

Expectation expectation_for(std::string_view text) {
  Expectation e;
  auto message = shell::bridge::decode_bridge_message(text);
  if (!message) return e;
  e.callback = message->callback;
  e.error = message->error;
  if (!message->invoke_key) {
    e.expect = Expect::kNoKey;
  } else if (*message->invoke_key != kInvokeKey) {
    e.expect = Expect::kWrongKey;
  } else if (message->cmd == "__initialized") {
    e.expect = Expect::kPageLoaded;
  } else {
    e.expect = Expect::kAnswer;
    e.may_exit =
        message->module ? *message->module == "Process" : message->cmd == "exit_application";
  }
  return e;
}

// One answer as a reply script carries it:
// void (window['_N'] ? window['_N'](<argument>) : console.warn(<text>))
struct Reply {
  std::uint32_t callback = 0;
  nlohmann::ordered_json value;
};

std::optional<Reply> parse_reply(std::string_view script) {
  constexpr std::string_view kOpen = "void (";
  constexpr std::string_view kProperty = "window['_";
  constexpr std::string_view kWarn = ") : console.warn(";
  if (!starts_with(script, std::string(kOpen) + std::string(kProperty))) return std::nullopt;
  const std::size_t digits_at = kOpen.size() + kProperty.size();
  const std::size_t digits_end = script.find("']", digits_at);
  if (digits_end == std::string_view::npos || digits_end == digits_at ||
      digits_end - digits_at > 10) {
    return std::nullopt;
  }
  const std::string number(script.substr(digits_at, digits_end - digits_at));
  if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long long callback = std::stoull(number);
  if (callback > UINT32_MAX) return std::nullopt;
  const std::string property = std::string(kProperty) + number + "']";
  if (!starts_with(script.substr(kOpen.size()), property + " ? " + property + "(")) {
    return std::nullopt;
  }
  const std::size_t argument_at = kOpen.size() + 2 * property.size() + 4;
  const std::size_t argument_end = script.rfind(kWarn);
  if (argument_end == std::string_view::npos || argument_end < argument_at ||
      !script.ends_with("))")) {
    return std::nullopt;
  }
  std::string_view argument = script.substr(argument_at, argument_end - argument_at);

  // Either JSON itself or JSON.parse('<JSON with \ and ' escaped>').
  std::string json;
  constexpr std::string_view kParse = "JSON.parse('";
  if (starts_with(argument, kParse) && argument.ends_with("')")) {
    argument = argument.substr(kParse.size(), argument.size() - kParse.size() - 2);
    for (std::size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '\\') {
        if (++i == argument.size()) return std::nullopt;
        if (argument[i] != '\\' && argument[i] != '\'') json += '\\';
      } else if (argument[i] == '\'') {
        return std::nullopt;  // would end the literal
      }
      json += argument[i];
    }
  } else {
    json = std::string(argument);
  }
  auto value = nlohmann::ordered_json::parse(json, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return Reply{static_cast<std::uint32_t>(callback), std::move(value)};
}

// What the host saw that a refused page must not cause.
struct Effects {
  std::size_t windows, opened, started, applied;
  std::optional<std::string> clipboard;

  static Effects of(Session& session) {
    FakeHost& host = session.host();
    return {session.app().windows().size(), host.opened.size(), host.started.size(),
            host.applied.size(), host.clipboard};
  }
  bool operator==(const Effects&) const = default;
};

// The page that posts a line.
struct Page {
  char tag;
  WindowId window;
  Access access;
};

// A message that is owed an answer.
struct Pending {
  std::string text;
  Access access;
  WindowId window;
  shell::runtime::DocumentId document;  // the one that posted it
  Expectation expected;
  Effects before;     // what the host had seen when it was posted
  std::size_t order;  // of the lines posted
  std::optional<Reply> reply;
  bool dropped = false;  // the reply was dropped: its document had ended
};

// Where a line's sender's document ends, if it does.
enum class Move { kStay, kBeforeJudging, kBeforeAnswer };

// Posts the lines of one input and holds the bridge to its promises.
class Checker {
 public:
  explicit Checker(Session& session) : session_(session), host_(session.host()) {}

  // Posts `text` from `page`; with `wait`, everything posted so far is
  // settled before the next line. False: the process has ended.
  bool post(const Page& page, const std::string& text, bool wait, Move move = Move::kStay,
            const std::string& next_address = {}) {
    const WindowId window = page.window;
    const Expectation expected = expectation_for(text);
    ++posted_;
    // A refused page's message is settled alone, so that anything the host
    // saw meanwhile is its doing.
    const bool alone = !page.access.admitted && pending_.empty();
    const Effects before = Effects::of(session_);

    // Dispatch is synchronous; answers only come from the main thread's
    // queue, so every script that appears now comes from this message.
    (void)host_.take_scripts(window);
    shell::runtime::PageMessage message = host_.page_message(window, text);
    const shell::runtime::DocumentId document = message.document;
    if (move == Move::kBeforeJudging) host_.navigate(window, next_address);
    std::ostringstream diagnostics;
    std::streambuf* const standard_error = std::cerr.rdbuf(diagnostics.rdbuf());
    try {
      host_.delegate()->on_page_message(window, std::move(message));
    } catch (const FakeHost::ExitCalled&) {
      // exit_application ends the process here.
    }
    std::cerr.rdbuf(standard_error);
    if (move == Move::kBeforeAnswer && !exited()) {
      host_.navigate(window, host_.current_url(window));
    }
    const bool ended = move != Move::kStay;
    const std::vector<std::string> scripts = host_.take_scripts(window);
    const std::string lines = diagnostics.str();
    if (process().trace) {
      std::fprintf(stderr, "%c %s\n", page.tag, text.c_str());
      for (const auto& script : scripts) std::fprintf(stderr, "  script %.300s\n", script.c_str());
      if (!lines.empty()) std::fprintf(stderr, "  diagnostics: %s", lines.c_str());
    }

    switch (expected.expect) {
      case Expect::kJsonError:
        if (move == Move::kBeforeJudging) {
          check(scripts.empty(), "a JSON error reached the document after the sender's", text);
          break;
        }
        check(scripts.size() == 1 && starts_with(scripts[0], "console.error(\"JSON error: ") &&
                  scripts[0].ends_with("\")"),
              "no single JSON error for a text that does not decode", text);
        check(lines.empty(), "diagnostics for a text that does not decode", text);
        break;
      case Expect::kNoKey:
        check(scripts.empty(), "a message without the key reached the page", text);
        check(lines == "received ipc message without a __BRIDGE_INVOKE_KEY__\n",
              "not the one line for a message without the key", text);
        break;
      case Expect::kWrongKey:
        check(scripts.empty(), "a message with a wrong key reached the page", text);
        check(!lines.empty() && lines.find('\n') == lines.size() - 1,
              "not one line for a message with a wrong key", text);
        check(lines.find(kInvokeKey) == std::string::npos, "the diagnostics show the key", text);
        break;
      case Expect::kPageLoaded:
        check(scripts.empty(), "the page-loaded notice was answered", text);
        check(lines.empty(), "diagnostics for the page-loaded notice", text);
        break;
      case Expect::kAnswer:
        check(lines.empty(), "diagnostics for a message with the key", text);
        pending_.push_back(
            Pending{text, page.access, window, document, expected, before, posted_, std::nullopt});
        break;
    }
    if (!wait && !alone && !ended && !exited()) return true;
    settle();
    if (alone) check(Effects::of(session_) == before, "a refused page had an effect", text);
    return !exited();
  }

  // Runs the main thread's work until every pending message is answered,
  // its window has gone, or the process has ended; then checks the answers.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
      const int ran = host_.drain();
      collect_answers();
      if (all_settled()) break;
      if (std::chrono::steady_clock::now() > deadline) {
        for (const Pending& p : pending_) {
          check(p.reply || gone(p.window), "a message got no answer", p.text);
        }
      }
      // Pool tasks answer within microseconds: the pauses are short.
      if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // Work of a message whose window went first may still be under way;
    // it ends before the next line, so that what it does is not taken for
    // the doing of another.
    bool unanswered = false;
    for (const Pending& p : pending_) unanswered |= !p.reply;
    if (unanswered && !exited()) {
      for (int idle = 0; idle < 100; ++idle) {
        if (host_.drain() != 0) idle = 0;
        collect_answers();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    }
    if (exited()) {
      // Which message ended the process is not known when several were in
      // flight; one of them must have been able to, and a lone one is not
      // answered.
      bool can_exit = false;
      for (const Pending& p : pending_) can_exit |= p.expected.may_exit && p.access.admitted;
      check(can_exit, "the process ended on a message that cannot end it",
            pending_.empty() ? std::string_view() : pending_.back().text);
      if (pending_.size() == 1) {
        check(!pending_[0].reply, "a message that ended the process was answered",
              pending_[0].text);
      }
    }
    for (const Pending& p : pending_) check_answer(p);
    if (pending_.size() == 1 && pending_[0].order == posted_ && !exited()) {
      // A refused request creates and changes nothing (seen only when it
      // was alone in flight, and the last line, since lines make the
      // windows they come from).
      const Pending& p = pending_[0];
      if (p.reply && p.reply->callback == p.expected.error &&
          p.expected.callback != p.expected.error) {
        check(Effects::of(session_) == p.before, "a refused request had an effect", p.text);
      }
    }
    pending_.clear();
  }

 private:
  bool exited() const { return host_.exit_status_seen().has_value(); }
  bool gone(WindowId window) { return host_.window(window) == nullptr; }

  bool all_settled() {
    if (exited()) return true;
    for (const Pending& p : pending_) {
      if (!p.reply && !gone(p.window)) return false;
    }
    return true;
  }

  // Matches every answer that arrived, or was dropped because its document
  // had ended, to the message it answers. An answer reaches only the
  // document that asked.
  void collect_answers() {
    for (const auto& record : session_.app().windows()) {
      const shell::runtime::DocumentId shown = host_.current_document(record.id);
      for (const std::string& script : host_.take_posted_scripts(record.id)) {
        Pending& owner = owner_of(record.id, script);
        check(owner.document == shown, "an answer reached a document that did not ask", script);
      }
      for (const std::string& script : host_.take_dropped_posted_scripts(record.id)) {
        Pending& owner = owner_of(record.id, script);
        check(owner.document != shown, "an answer to the document shown was dropped", script);
        owner.dropped = true;
      }
    }
  }

  Pending& owner_of(WindowId window, const std::string& script) {
    auto reply = parse_reply(script);
    check(reply.has_value(), "a page got a script that is not an answer", script);
    if (process().trace) std::fprintf(stderr, "  answer %.300s\n", script.c_str());
    for (Pending& p : pending_) {
      if (!p.reply && p.window == window &&
          (reply->callback == p.expected.callback || reply->callback == p.expected.error)) {
        p.reply = std::move(reply);
        return p;
      }
    }
    fail("an answer no message in that window is owed", script);
  }

  void check_answer(const Pending& p) {
    const std::string& text = p.text;
    if (!p.reply) {
      check(gone(p.window) || exited(), "a message got no answer", text);
      return;
    }
    // Which callback answered shows only when the two differ.
    const bool rejection = p.reply->callback == p.expected.error;
    if (rejection && p.expected.callback != p.expected.error) {
      check(p.reply->value.is_string(), "an error that is not a text", text);
    }
    if (!p.access.admitted) {
      check(rejection && p.reply->value.is_string() &&
                starts_with(p.reply->value.get_ref<const std::string&>(), p.access.refusal),
            "a refused page got something else than its refusal", text);
    }
  }

  Session& session_;
  FakeHost& host_;
  std::vector<Pending> pending_;
  std::size_t posted_ = 0;
};

// The text a line posts: as it is, or the envelope around a short form.
std::string text_of(std::string_view line, std::uint32_t callback) {
  if (line.empty() || (line[0] != '@' && line[0] != '!')) return std::string(line);
  const std::size_t space = line.find(' ');
  const std::string name(line.substr(1, space == std::string_view::npos ? line.npos : space - 1));
  const std::string_view rest =
      space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  const std::string numbers = ",\"callback\":" + std::to_string(callback) +
                              ",\"error\":" + std::to_string(callback + 1) +
                              ",\"__BRIDGE_INVOKE_KEY__\":\"" + std::string(kInvokeKey) + "\"";
  const std::string quoted =
      nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (line[0] == '@') {
    return "{\"cmd\":\"bridge\"" + numbers + ",\"__bridgeModule\":" + quoted +
           ",\"message\":" + std::string(rest) + "}";
  }
  return "{\"cmd\":" + quoted + numbers + (rest.empty() ? "}" : "," + std::string(rest));
}

}  // namespace

// The page a line comes from, and the rest of the line. Nothing when no
// window can post it.
std::optional<std::pair<Page, std::string_view>> page_of(Session& session, char tag,
                                                         std::string_view rest) {
  std::string label, url;
  std::optional<WindowId> window;
  if (tag == 'U' || tag == 'V') {
    // "main" (U) or "loader" (V) showing the address up to the first tab.
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    label = tag == 'U' ? "main" : "loader";
    url = std::string(rest.substr(0, tab));
    rest = rest.substr(tab + 1);
    window = session.window_for(label, url);
  } else if (tag == 'N') {
    // The newest window, as it is: a page may make windows of any label and address.
    const auto windows = session.app().windows();
    if (windows.empty()) return std::nullopt;
    label = windows.back().label;
    window = windows.back().id;
    url = session.host().current_url(*window);
  } else {
    const Sender& sender = sender_for(tag);
    label = sender.label;
    url = sender.url;
    window = session.window_for(label, url);
  }
  if (!window) return std::nullopt;  // the label is taken by a window that cannot post
  return std::pair{Page{tag, *window, access_for(label, url)}, rest};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Session session;
  Checker checker(session);
  for (std::size_t n = 0; n < kMaxMessages && !input.empty(); ++n) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    std::string rest(line);
    Move move = Move::kStay;
    std::string next_address;
    if (rest[0] == '>' || rest[0] == '<') {
      move = rest[0] == '>' ? Move::kBeforeJudging : Move::kBeforeAnswer;
      rest.erase(0, 1);
      if (move == Move::kBeforeJudging) {
        if (rest.size() < 2) continue;
        next_address = sender_for(rest[1]).url;
        rest.erase(1, 1);  // the sender's tag stays, joined to its text
      }
      if (rest.empty()) continue;
    }
    // A lower-case tag posts without waiting for the answers.
    const bool wait = !std::islower(static_cast<unsigned char>(rest[0]));
    const char tag = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const auto page = page_of(session, tag, std::string_view(rest).substr(1));
    if (!page) continue;
    const std::string text = text_of(page->second, static_cast<std::uint32_t>(2 * n + 1));
    if (!checker.post(page->first, text, wait, move, next_address)) return 0;
  }
  checker.settle();
  return 0;
}
