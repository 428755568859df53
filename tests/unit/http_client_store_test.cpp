#include "shell/modules/http_client_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "shell/modules/http_curl.hpp"

namespace shell::modules {
namespace {

// Hands out the given identifiers in turn.
support::ByteSource ids(std::deque<std::uint32_t> values) {
  auto queue = std::make_shared<std::deque<std::uint32_t>>(std::move(values));
  return [queue](std::span<std::uint8_t> out) -> support::Result<void> {
    if (queue->empty()) return support::error("out of identifiers");
    std::uint32_t value = queue->front();
    queue->pop_front();
    std::memcpy(out.data(), &value, std::min(out.size(), sizeof value));
    return {};
  };
}

HttpClient make_client() {
  auto client = HttpClient::create({}, {});
  EXPECT_TRUE(client) << client.error();
  return std::move(*client);
}

TEST(HttpClientStore, DrawsIdentifiersAndReplacesOnAClash) {
  HttpClientStore store(ids({7, 9, 7}));
  HttpClient first = make_client();
  HttpClient second = make_client();
  HttpClient third = make_client();
  auto a = store.insert(first);
  auto b = store.insert(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  auto c = store.insert(third);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, *a);
  EXPECT_TRUE(store.find(*c)->same_as(third));
  EXPECT_TRUE(store.find(*b)->same_as(second));

  auto failed = store.insert(make_client());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "out of identifiers");
}

TEST(HttpClientStore, ACopyOutlivesItsRemovalAndUnknownIdsAreIgnored) {
  HttpClientStore store;
  auto id = store.insert(make_client());
  ASSERT_TRUE(id) << id.error();
  std::optional<HttpClient> copy = store.find(*id);
  ASSERT_TRUE(copy);
  store.remove(*id);
  store.remove(*id);
  EXPECT_FALSE(store.find(*id));
  CurlEasyPtr easy(curl_easy_init());
  EXPECT_EQ(copy->configure(easy.get()), CURLE_OK);  // still a working client
}

// The store is shared by the pool threads that run createClient, dropClient
// and httpRequest. The identifier is drawn under the store's lock (lock the
// store, draw an identifier, insert, unlock), so a source that is not
// thread-safe itself, like this counter, hands out each value once.
TEST(HttpClientStore, ClientsComeAndGoFromManyThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  auto next = std::make_shared<std::uint32_t>(1);  // deliberately not atomic
  HttpClientStore store([next](std::span<std::uint8_t> out) -> support::Result<void> {
    const std::uint32_t value = (*next)++;
    std::memcpy(out.data(), &value, std::min(out.size(), sizeof value));
    return {};
  });
  const HttpClient shared = make_client();
  std::vector<std::vector<std::uint32_t>> kept(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto id = store.insert(i % 2 ? shared : make_client());
        if (!id) {
          ++wrong;
          continue;
        }
        auto found = store.find(*id);
        // Only this thread removes what it inserted, so it must be there.
        if (!found || (i % 2 && !found->same_as(shared))) ++wrong;
        if (i % 3 == 0) {
          store.remove(*id);
          if (store.find(*id)) ++wrong;
        } else {
          kept[t].push_back(*id);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  std::set<std::uint32_t> distinct;
  for (const auto& ids : kept) {
    for (std::uint32_t id : ids) {
      EXPECT_TRUE(distinct.insert(id).second) << "identifier " << id << " handed out twice";
      EXPECT_TRUE(store.find(id)) << id;
    }
  }
  EXPECT_EQ(*next, std::uint32_t{kThreads * kPerThread + 1});
}

}  // namespace
}  // namespace shell::modules
