#include "shell/modules/http_client_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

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

}  // namespace
}  // namespace shell::modules
