// Windows only, under Wine: the user's proxy settings, written into the
// registry as the system's proxy dialog writes them, send a page's request
// through the proxy they name. Stand-in proxies on loopback record what
// reaches them; no request leaves the machine.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/modules/http_module.hpp"

namespace shell::modules {
namespace {

using Json = nlohmann::ordered_json;

// A proxy (or server) on 127.0.0.1 that answers every request with "ok" and
// keeps each request's first line.
class StandIn {
 public:
  // Port 0 lets the system pick a free port, which getsockname() then reads back into port_. The
  // socket already listens before the thread starts, so a request sent right after construction
  // waits in the queue until serve() accepts it.
  StandIn() {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    int size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Closing the listener makes the blocked accept() return INVALID_SOCKET, which is how serve()
  // returns. Without that the join would wait forever, and without the join the thread would go on
  // using destroyed members.
  ~StandIn() {
    closesocket(listener_);  // ends accept()
    thread_.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::uint16_t port() const { return port_; }
  // Returns a copy taken under the lock, because serve() may append from its own thread while a
  // test compares.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void serve() {
    for (;;) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string head;
      char buffer[4096];
      // A request head may arrive in several pieces, so reading goes on until the blank line that
      // ends it. If the client closes early or recv() fails, the loop stops and what arrived so
      // far is still recorded, even if it is empty.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, std::size_t(got));
      }
      {
        std::lock_guard lock(mutex_);
        // Recorded before the answer is sent, so a test that has its "200 ok" is sure to find the
        // line in lines(). Without a line break find() gives npos, and substr() keeps the whole
        // text.
        lines_.push_back(head.substr(0, head.find("\r\n")));
      }
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      send(client, answer.data(), int(answer.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared last, so the mutex and the list exist before the thread that uses them.
  std::thread thread_;
};

constexpr const wchar_t* kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Writes the user's proxy settings for one test and puts back what was there.
class ProxySettings {
 public:
  // The old values are saved before the new ones are written; the other way round the destructor
  // would restore the test's own settings.
  ProxySettings(DWORD enable, const std::wstring& server, const std::wstring& bypass) {
    RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key_, nullptr);
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) save(name);
    RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                   sizeof enable);
    set_text(L"ProxyServer", server);
    set_text(L"ProxyOverride", bypass);
  }
  // A value that existed gets its old bytes and type back; one that did not is deleted rather than
  // left empty. The key stays open until the last value is restored.
  ~ProxySettings() {
    for (const Saved& saved : saved_) {
      if (saved.present) {
        RegSetValueExW(key_, saved.name, 0, saved.type, saved.data.data(),
                       DWORD(saved.data.size()));
      } else {
        RegDeleteValueW(key_, saved.name);
      }
    }
    RegCloseKey(key_);
  }

 private:
  // Data is kept as raw bytes with its registry type, so restoring does not depend on what kind of
  // value was there.
  struct Saved {
    const wchar_t* name;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  void save(const wchar_t* name) {
    Saved saved{name, false, 0, {}};
    DWORD size = 0;
    // The first query passes no buffer and yields only the type and size; the second fills a
    // buffer of that size. If either fails, present stays false and the destructor deletes the
    // value.
    if (RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.data.resize(size);
      saved.present = RegQueryValueExW(key_, name, nullptr, &saved.type, saved.data.data(),
                                       &size) == ERROR_SUCCESS;
    }
    saved_.push_back(std::move(saved));
  }
  void set_text(const wchar_t* name, const std::wstring& text) {
    // The size is in bytes and includes the terminating null: "a:80" is 4 characters, so (4 + 1) *
    // 2 = 10 bytes. An empty text is therefore written as a present but empty value.
    RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
  }

  HKEY key_ = nullptr;
  std::vector<Saved> saved_;
};

// Widens char by char, which is correct only for ASCII such as the addresses and scheme names used
// here.
std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

class SystemProxyTest : public ::testing::Test {
 protected:
  // Winsock must be started here and not in SetUp(): the StandIn members call socket() while the
  // fixture is being constructed, which happens before SetUp().
  static void SetUpTestSuite() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  void SetUp() override {
    // The environment comes first: none of its proxy variables may be set.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      // On Windows an empty value removes the variable. This also clears the http_proxy that a
      // test of this suite sets and leaves behind.
      _putenv_s(name, "");
    }
  }

  // The first line each stand-in saw, after one request to `address`; the
  // answer's status or error text.
  std::string fetch(const std::string& address) {
    HttpModuleSettings settings;
    settings.scope = {"http://*/", "https://*/"};
    // Module and client are built anew for each fetch, after the test has written its registry and
    // environment settings, so nothing is carried over from an earlier fetch.
    HttpModule module(settings);
    auto client = module.create_client({});
    if (!client) return client.error();
    RequestOptions options;
    options.method = "GET";
    options.url = *support::Url::parse(address);
    options.response_type = ResponseType::kText;
    // The shared pointer makes the callback copyable, which a captured promise would not be, and
    // keeps the promise alive if the answer comes after the wait below has given up.
    auto promise = std::make_shared<std::promise<support::Result<Json>>>();
    auto answer = promise->get_future();
    module.request(*client, options,
                   [promise](support::Result<Json> result) { promise->set_value(result); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "no answer";
    auto result = answer.get();
    if (!result) return result.error();
    return std::to_string((*result)["status"].get<int>()) + " " +
           (*result)["data"].get<std::string>();
  }

  // gtest constructs a new fixture for each test, so both proxies start with empty lists.
  StandIn proxy_;
  StandIn secure_proxy_;
};

// The absolute address in the request line is the proof of the proxy: a direct request would carry
// only the path, "GET /webplayer/ HTTP/1.1".
TEST_F(SystemProxyTest, OneProxyForEverySchemeCarriesTheRequest) {
  ProxySettings settings(1, wide(proxy_.address()), L"");
  EXPECT_EQ(fetch("http://player.tivalona.test/webplayer/"), "200 ok");
  EXPECT_EQ(proxy_.lines(),
            std::vector<std::string>{"GET http://player.tivalona.test/webplayer/ HTTP/1.1"});
}

TEST_F(SystemProxyTest, PerSchemeEntriesPickTheProxyOfTheRequestsScheme) {
  ProxySettings settings(1, wide("http=" + proxy_.address() + ";https=" + secure_proxy_.address()),
                         L"");
  EXPECT_EQ(fetch("http://player.tivalona.test/a"), "200 ok");
  // A tunnel is asked of the https proxy; the stand-in cannot speak TLS, so
  // the request itself fails after that.
  fetch("https://player.tivalona.test/b");
  EXPECT_EQ(proxy_.lines(), std::vector<std::string>{"GET http://player.tivalona.test/a HTTP/1.1"});
  // ASSERT rather than EXPECT, since the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(secure_proxy_.lines().size(), 1u);
  EXPECT_EQ(secure_proxy_.lines()[0], "CONNECT player.tivalona.test:443 HTTP/1.1");
}

// Server and proxy both answer "ok", so the fetch result cannot tell the routes apart; only the
// recorded lines at the end do.
TEST_F(SystemProxyTest, TheOverrideListSendsHostsPastTheProxy) {
  StandIn server;
  const std::string direct = "http://127.0.0.1:" + std::to_string(server.port()) + "/direct";
  {
    // Loopback goes direct unless the list takes that exception away.
    ProxySettings settings(1, wide(proxy_.address()), L"");
    EXPECT_EQ(fetch(direct), "200 ok");
  }
  {
    ProxySettings settings(1, wide(proxy_.address()), L"<-loopback>");
    EXPECT_EQ(fetch(direct), "200 ok");
  }
  {
    ProxySettings settings(1, wide(proxy_.address()), L"<-loopback>;*.shop;127.0.0.*");
    EXPECT_EQ(fetch(direct), "200 ok");
  }
  // The first and third fetches arrive here: one by the loopback exception, one because 127.0.0.*
  // matches. The second, with the exception removed and no matching entry, went to the proxy.
  EXPECT_EQ(server.lines(),
            (std::vector<std::string>{"GET /direct HTTP/1.1", "GET /direct HTTP/1.1"}));
  EXPECT_EQ(proxy_.lines(), std::vector<std::string>{"GET " + direct + " HTTP/1.1"});
}

TEST_F(SystemProxyTest, SwitchedOffOrOverriddenByTheEnvironment) {
  StandIn server;
  const std::string direct = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  {
    // With <-loopback> the address would go through the proxy if it were on, so the direct request
    // can only come from the zero enable value.
    ProxySettings settings(0, wide(proxy_.address()), L"<-loopback>");
    EXPECT_EQ(fetch(direct), "200 ok");
  }
  {
    ProxySettings settings(1, wide(proxy_.address()), L"");
    _putenv_s("http_proxy", ("http://" + secure_proxy_.address()).c_str());
    EXPECT_EQ(fetch("http://player.tivalona.test/env"), "200 ok");
  }
  EXPECT_EQ(server.lines().size(), 1u);
  EXPECT_TRUE(proxy_.lines().empty());
  EXPECT_EQ(secure_proxy_.lines(),
            std::vector<std::string>{"GET http://player.tivalona.test/env HTTP/1.1"});
}

}  // namespace
}  // namespace shell::modules
