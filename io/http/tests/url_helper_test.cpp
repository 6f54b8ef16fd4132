/*
 * Checks the URL helpers on a table of addresses, each run through host, port and host
 * replacement, and then the reading of HttpSettings from JSON. Everything here is plain text work
 * without engine or server.
 */
#include "io/http/url_helper.h"

#include <gtest/gtest.h>

#include "io/http/http_settings.h"

using namespace tessera;

TEST(UrlHelper, HostPortAndReplacement) {
  struct Case {
    const char* url;
    const char* host;
    // 80 when an http URL names no port; nullopt when there is no host or the number exceeds
    // 65535, as with 99999.
    std::optional<int> port;
    const char* replaced;  // host replaced by 10.0.0.1
  };
  const Case cases[] = {
      {"http://cdn.example.com/res/a.zip", "cdn.example.com", 80, "http://10.0.0.1/res/a.zip"},
      {"https://cdn.example.com:8443/v.json?ver=1", "cdn.example.com", 8443, "https://10.0.0.1:8443/v.json?ver=1"},
      {"HTTP://Host.Example:81", "Host.Example", 81, "HTTP://10.0.0.1:81"},
      // A host without a dot is still the host; a dotted path is not.
      {"http://localhost:8080/config.json", "localhost", 8080, "http://10.0.0.1:8080/config.json"},
      {"http://user:pw@cdn.example.com/x", "cdn.example.com", 80, "http://user:pw@10.0.0.1/x"},
      {"http://[::1]:9000/x", "::1", 9000, "http://10.0.0.1:9000/x"},
      {"http://cdn.example.com:99999/", "cdn.example.com", std::nullopt, "http://10.0.0.1:99999/"},
      {"ftp://cdn.example.com/a", "", std::nullopt, "ftp://cdn.example.com/a"},
      {"file:///data/a.txt", "", std::nullopt, "file:///data/a.txt"},
      {"cdn.example.com/a", "", std::nullopt, "cdn.example.com/a"},
      {"http:///path", "", std::nullopt, "http:///path"},
  };
  for (const Case& c : cases) {
    // An unusable port does not affect the other two results, and a URL without a host passes
    // through ReplaceHost unchanged.
    EXPECT_EQ(UrlHelper::GetHostFromUrl(c.url), c.host) << c.url;
    EXPECT_EQ(UrlHelper::GetPortFromUrl(c.url), c.port) << c.url;
    EXPECT_EQ(UrlHelper::ReplaceHost(c.url, "10.0.0.1"), c.replaced) << c.url;
  }
  // An IPv6 address gets brackets, since its colons would otherwise read as a port.
  EXPECT_EQ(UrlHelper::ReplaceHost("http://a.example/x", "fe80::1"), "http://[fe80::1]/x");
  // Escaping works on UTF-8 bytes, so the one Chinese character becomes three escapes.
  EXPECT_EQ(UrlHelper::EscapeDataString("http://a.b/c?d=e f&g=中"), "http%3A%2F%2Fa.b%2Fc%3Fd%3De%20f%26g%3D%E4%B8%AD");
}

TEST(HttpSettings, ReadsMembersByNameAndKeepsDefaults) {
  auto settings = HttpSettings::FromJson(R"({"shortenUrlServer":"https://short.example","shortenUrlKey":"0123456789"})");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->httpDnsServer, HttpSettings{}.httpDnsServer);
  EXPECT_EQ(settings->shortenUrlServer, "https://short.example");
  EXPECT_EQ(settings->shortenUrlKey, "0123456789");
  std::string error;
  // A member of the wrong type fails the whole read instead of falling back to its default.
  EXPECT_FALSE(HttpSettings::FromJson(R"({"httpDnsServer": 5})", &error));
  EXPECT_EQ(error, "HTTP setting 'httpDnsServer' must be a string");
  EXPECT_FALSE(HttpSettings::FromJson("[1,2", &error));
}
