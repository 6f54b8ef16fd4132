/*
 * Checks how dotted IPv4 addresses are found in text and rewritten as IPv6, and how absolute URIs
 * are split into their parts.
 */
#include "net/network_helper.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(NetworkHelperTest, FindsAndConvertsDottedAddresses) {
  EXPECT_FALSE(NetworkHelper::IsIPFormat(""));
  EXPECT_FALSE(NetworkHelper::IsIPFormat("game.example"));
  EXPECT_TRUE(NetworkHelper::IsIPFormat("10.0.0.1"));
  EXPECT_TRUE(NetworkHelper::IsIPFormat("http://192.168.1.20:8080/x"));  // not anchored

  // The IPv4 address is put behind the NAT64 prefix 64:ff9b::, while text that is already IPv6
  // stays as it is.
  EXPECT_EQ(NetworkHelper::ConvertIPV4To6("1.2.3.4"), "64:ff9b::1.2.3.4");
  EXPECT_EQ(NetworkHelper::ConvertIPV4To6("::1"), "::1");
  EXPECT_EQ(NetworkHelper::ConvertIPV4To6(""), "");

  // Addresses in the query are rewritten as well as the host. The brackets keep the colons of the
  // address apart from the one before the port.
  EXPECT_EQ(NetworkHelper::ConvertUrl4To6("http://10.0.0.1:81/a?b=10.0.0.1"),
            "http://[64:ff9b::10.0.0.1]:81/a?b=[64:ff9b::10.0.0.1]");
  EXPECT_EQ(NetworkHelper::ConvertUrl4To6("http://cdn.example/a"), "http://cdn.example/a");
  EXPECT_TRUE(NetworkHelper::IsIPV4());
}

TEST(NetworkHelperTest, ParsesAbsoluteUris) {
  auto uri = NetworkHelper::GetUri("http://[64:ff9b::10.0.0.1]:81/a?b=1");
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->scheme, "http");
  EXPECT_EQ(uri->host, "64:ff9b::10.0.0.1");
  EXPECT_EQ(uri->port, 81);
  EXPECT_EQ(uri->pathAndQuery, "/a?b=1");
  uri = NetworkHelper::GetUri("https://user@cdn.example");
  ASSERT_TRUE(uri);
  EXPECT_EQ(uri->host, "cdn.example");
  // A port of -1 means that the URI names none; the scheme's default is not filled in.
  EXPECT_EQ(uri->port, -1);
  EXPECT_EQ(uri->pathAndQuery, "/");
  for (const char* bad : {"", "no scheme", "http://", "http://host:99999/", "http://[::1/", "http://h:1x/"}) {
    EXPECT_FALSE(NetworkHelper::GetUri(bad)) << bad;
  }
  EXPECT_FALSE(NetworkHelper::GetLocalIP().empty());
}

}  // namespace
}  // namespace tessera
