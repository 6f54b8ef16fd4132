/*
 * Drives HttpController against a local test server that plays both the file host and the HTTP DNS
 * service. A typical test sets the controller up, starts a transfer, pumps until a callback has
 * filled its Outcome, and then checks the text, the remembered hosts, the log and the requests the
 * server saw. Faults and DNS answers set on the server choose the path a download takes. The
 * shortening client is tested here too, with its own settings.
 */
#include "io/http/http_controller.h"

#include <gtest/gtest.h>

#include "http_fixture.h"
#include "io/deflate_codec.h"
#include "engine/web/web_transport.h"
#include "io/http/shorten_url.h"
#include "testing/self_signed.h"

using namespace tessera;
using tessera::testing::Fault;

namespace {

// The top-level domain .invalid is reserved and never resolves in public DNS, which forces the
// HTTP DNS fallback.
constexpr const char* kUnresolvable = "cdn.tessera.invalid";

class HttpControllerTest : public http_test::HttpFixture {
 protected:
  HttpControllerTest() { Write("static/config.txt", "config text"); }

  void SetupController() {
    // The test server answers the HTTP DNS queries too.
    HttpController::Instance().Setup(HttpSettings{.httpDnsServer = server.BaseUrl()});
  }

  // Holds the result of one download; ended() turns true as soon as either callback has stored
  // something, so it serves as the condition for Pump.
  struct Outcome {
    std::shared_ptr<ByteArray> bytes;
    std::optional<std::string> error;
    bool ended() const { return bytes || error; }
    std::string text() const { return bytes ? bytes->ToUTF8String() : ""; }
  };

  // The callbacks keep a reference to `out`, so the caller's Outcome must stay alive until the
  // download has ended.
  bool DownLoad(const std::string& url, Outcome& out, bool uncompress = false) {
    return HttpController::Instance().DownLoad(
        url, [&out](std::shared_ptr<ByteArray> b) { out.bytes = std::move(b); }, {},
        [&out](const std::exception& e) { out.error = e.what(); }, uncompress,
        SimpleWWW::ConnectionType::Short_Connect);
  }

  // Downloads `url` to the end and expects the text to arrive.
  void ExpectText(const std::string& url, const std::string& text) {
    // A failing ASSERT returns from this helper alone; the calling test carries on with its next
    // line.
    Outcome out;
    ASSERT_TRUE(DownLoad(url, out));
    ASSERT_TRUE(Pump([&] { return out.ended(); }));
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.text(), text);
  }

  // Combines any host name with the test server's port: "localhost" gets there through the system
  // resolver, kUnresolvable through the DNS answer.
  std::string Url(const std::string& host, const std::string& path) {
    return "http://" + host + ":" + std::to_string(server.port()) + path;
  }

  HttpController& controller = HttpController::Instance();
};

// Before Setup both calls return false and leave a log line, which differs in the case of "NULL"
// between download and upload. After Setup the refused ftp URL also reaches the error callback,
// and does so during the call, as no Pump comes between.
TEST_F(HttpControllerTest, RefusesBeforeSetupAndUrlsWithoutHost) {
  Outcome out;
  EXPECT_FALSE(DownLoad(server.Url("/static/config.txt"), out));
  EXPECT_TRUE(Logged("Http Controller is NULL "));
  EXPECT_FALSE(controller.UpLoad(server.Url("/up"), {1}));
  EXPECT_TRUE(Logged("Http Controller is null "));

  SetupController();
  EXPECT_EQ(SimpleWWW::Instance()->sceneObject()->name(), "SimpleWWW");
  EXPECT_FALSE(DownLoad("ftp://cdn.example.com/a.txt", out));
  EXPECT_EQ(out.error, "host is null url=ftp://cdn.example.com/a.txt");
  EXPECT_TRUE(Logged("host is null url=ftp://cdn.example.com/a.txt"));
}

// Follows one host through HostMaps: entered after resolving, reused, dropped on failure, resolved
// again. RunningCount() right after DownLoad shows the path taken: 0 while the name is being
// resolved, 1 when the transfer has already begun.
TEST_F(HttpControllerTest, RemembersAWorkingResolverUntilARequestFails) {
  SetupController();
  std::string url = Url("localhost", "/static/config.txt");
  Outcome first;
  ASSERT_TRUE(DownLoad(url, first));
  // The name is resolved off the main thread before the transfer starts.
  EXPECT_EQ(SimpleWWW::Instance()->RunningCount(), 0u);
  ASSERT_TRUE(Pump([&] { return first.ended(); }));
  EXPECT_EQ(first.text(), "config text");
  // An empty string marks a host the system resolver can handle; a host found by the fallback maps
  // to its address instead.
  EXPECT_EQ(controller.HostMaps().at("localhost"), "");

  // Known host: the transfer starts at once, without resolving again.
  Outcome second;
  ASSERT_TRUE(DownLoad(url, second));
  EXPECT_EQ(SimpleWWW::Instance()->RunningCount(), 1u);
  ASSERT_TRUE(Pump([&] { return second.ended(); }));

  // A failed request forgets the host, so the next download resolves afresh.
  server.SetFault("/static/config.txt", Fault{.status = 404});
  Outcome failed;
  ASSERT_TRUE(DownLoad(url, failed));
  // The 404 is retried like other failures, so the error arrives only after three attempts and the
  // two pauses between them.
  ASSERT_TRUE(Pump([&] { return failed.ended(); }, 0.1f));
  EXPECT_EQ(failed.error, "404 Not Found");
  EXPECT_EQ(controller.HostMaps().count("localhost"), 0u);
  EXPECT_TRUE(Logged("RequestException url=" + url + " Exception=tessera::WebError: 404 Not Found"));
  server.ClearFaults();
  Outcome again;
  ASSERT_TRUE(DownLoad(url, again));
  EXPECT_EQ(SimpleWWW::Instance()->RunningCount(), 0u);
  ASSERT_TRUE(Pump([&] { return again.ended(); }));
  EXPECT_EQ(again.text(), "config text");
}

TEST_F(HttpControllerTest, UnresolvableHostGoesToTheHttpDnsAddressWithItsNameInTheHostHeader) {
  SetupController();
  // The answer lists two addresses separated by ';'. The first is the one used and remembered, as
  // the checks below show.
  server.SetDnsAnswer(kUnresolvable, "127.0.0.1;10.255.0.1");
  std::string url = Url(kUnresolvable, "/static/config.txt");
  ExpectText(url, "config text");
  EXPECT_EQ(controller.HostMaps().at(kUnresolvable), "127.0.0.1");

  auto log = server.RequestLog();
  // Two entries in order: the DNS query, then the file. `target` includes the query string, `path`
  // does not.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].target, std::string("/d?dn=") + kUnresolvable);
  EXPECT_EQ(log[1].path, "/static/config.txt");
  // Over plain http the expected header is the bare name without a port; the https test expects
  // name and port.
  EXPECT_EQ(log[1].Header("Host"), kUnresolvable);
  EXPECT_TRUE(Logged(std::string("本地dns解析失败，尝试用httpdns host=") + kUnresolvable));
  EXPECT_TRUE(Logged(std::string("GetHttpDns host=") + kUnresolvable + " ips=127.0.0.1;10.255.0.1 ip=127.0.0.1"));
  EXPECT_TRUE(Logged("url= " + url + " ip=127.0.0.1"));

  // The address is remembered: no second query.
  ExpectText(url, "config text");
  EXPECT_EQ(server.RequestCount("/d"), 1u);
}

// Two servers share the work: `server` answers the DNS query and `secure` serves the file over
// TLS. The URL keeps its host name, so the certificate issued for kUnresolvable matches although
// the connection goes to 127.0.0.1.
TEST_F(HttpControllerTest, HttpsOverTheFallbackConnectsToTheAddressAndChecksTheName) {
  auto tls = tessera::testing::WriteSelfSignedCertificate(root / "tls", {kUnresolvable});
  tessera::testing::TestServer secure{{.root = root, .tlsCert = tls.cert, .tlsKey = tls.key}};
  // The self-signed certificate acts as its own authority; unless the transport is given it,
  // verification would fail the download.
  engine::WebTransport::Instance()->SetCaFile(tls.cert.string());
  SetupController();
  server.SetDnsAnswer(kUnresolvable, "127.0.0.1");
  std::string port = std::to_string(secure.port());
  ExpectText(std::string("https://") + kUnresolvable + ":" + port + "/static/config.txt", "config text");
  EXPECT_EQ(controller.HostMaps().at(kUnresolvable), "127.0.0.1");
  ASSERT_EQ(secure.RequestLog().size(), 1u);
  EXPECT_EQ(secure.RequestLog()[0].Header("Host"), std::string(kUnresolvable) + ":" + port);
}

// An empty answer, a malformed one and a failing service must all end in the same error, without a
// request for the file.
TEST_F(HttpControllerTest, HttpDnsFailuresFailTheDownload) {
  SetupController();
  struct Case {
    const char* answer;  // nullptr: the DNS service fails
    const char* logLine;
  };
  // Placed in a URL as the host, the second answer would turn the request into one for /evil,
  // which is why the loop counts requests to that path.
  const Case cases[] = {
      {"", nullptr},
      {"127.0.0.1/evil?", " answer is not an address"},
      {nullptr, " error"},
  };
  for (const Case& c : cases) {
    // Starts each round with an empty request log, so the count after the loop covers the last
    // case alone.
    server.ClearLog();
    if (c.answer) {
      server.ClearFaults();
      server.SetDnsAnswer(kUnresolvable, c.answer);
    } else {
      server.SetFault("/d", Fault{.status = 500});
    }
    Outcome out;
    ASSERT_TRUE(DownLoad(Url(kUnresolvable, "/static/config.txt"), out));
    ASSERT_TRUE(Pump([&] { return out.ended(); }, 0.1f));
    EXPECT_EQ(out.error, std::string("httpdns解析失败 host=") + kUnresolvable);
    if (c.logLine) {
      EXPECT_TRUE(Logged(std::string("GetHttpDns host=") + kUnresolvable + c.logLine));
    }
    EXPECT_EQ(server.RequestCount("/static/config.txt"), 0u);
    EXPECT_EQ(server.RequestCount("/evil"), 0u);
    // A failed lookup leaves no entry behind, so the next round has to query the service again.
    EXPECT_EQ(controller.HostMaps().count(kUnresolvable), 0u);
  }
  EXPECT_EQ(server.RequestCount("/d"), 3u);  // the failing service got the three attempts
}

TEST_F(HttpControllerTest, AddressWithoutDotKeepsTheUrlAndSendsNoHostHeader) {
  SetupController();
  Outcome out;
  std::string url = server.Url("/static/config.txt");
  ASSERT_TRUE(controller.RequestWithIpAndHost(
      url, "nodots", kUnresolvable, [&](std::shared_ptr<ByteArray> b) { out.bytes = std::move(b); }, {},
      [&](const std::exception& e) { out.error = e.what(); }));
  ASSERT_TRUE(Pump([&] { return out.ended(); }));
  EXPECT_EQ(out.text(), "config text");
  EXPECT_EQ(server.RequestLog().back().Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(HttpControllerTest, InflatesOnRequestAndUploads) {
  SetupController();
  std::vector<uint8_t> plain(5000, 'z');
  auto packed = DeflateStream(StreamFormat::Zlib, plain);
  // The string is built from iterators, so zero bytes in the packed stream are kept.
  Write("resconfig/resConfig_3.jz", std::string(packed.begin(), packed.end()));
  Outcome out;
  // The last argument asks for inflation; the 5000 original bytes must come back, not the packed
  // ones.
  ASSERT_TRUE(DownLoad(Url("localhost", "/resconfig/resConfig_3.jz"), out, true));
  ASSERT_TRUE(Pump([&] { return out.ended(); }));
  ASSERT_TRUE(out.bytes);
  EXPECT_EQ(out.bytes->bytes(), plain);

  bool uploaded = false;
  ASSERT_TRUE(controller.UpLoad(server.Url("/report"), {'a', 'b'}, [&] { uploaded = true; }));
  // No error callback is given, so a failed upload would show up here as a Pump that never sees
  // its condition met.
  ASSERT_TRUE(Pump([&] { return uploaded; }));
  EXPECT_EQ(server.RequestLog().back().body, "ab");
}

TEST_F(HttpControllerTest, ShortenUrlAsksTheConfiguredServiceAndNeverLogsTheKey) {
  // The numeric "type" exercises the branch that writes non-string values back as JSON text.
  Write("short_url/shorten.json", R"([{"url_short":"http://t.example/abc","url_long":"x","type":0}])");
  HttpSettings settings{.shortenUrlServer = server.BaseUrl(), .shortenUrlKey = "4815162342"};
  // The long URL holds '?', '&', '=' and a space on purpose: unescaped, "&n=" would read as a
  // parameter of the shortening service itself.
  auto request = ShortenUrl::GetTinyUrlWWW("http://game.example/share?id=7&n=a b", settings);
  ASSERT_TRUE(request);
  ASSERT_TRUE(Pump([&] { return request->isDone(); }));
  auto tiny = ShortenUrl::GetTinyUrlHashtable(request);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(ShortenUrl::GetTinyUrl(tiny), "http://t.example/abc");
  EXPECT_EQ(tiny->at("type"), "0");
  EXPECT_EQ(ShortenUrl::GetTinyUrlError(tiny), std::nullopt);
  EXPECT_EQ(server.RequestLog().back().target,
            "/short_url/shorten.json?source=4815162342&url_long=http%3A%2F%2Fgame.example%2Fshare%3Fid%3D7%26n%3Da%20b");

  EXPECT_EQ(ShortenUrl::GetTinyUrlHashtable(nullptr), std::nullopt);
  EXPECT_EQ(ShortenUrl::GetTinyUrl(std::nullopt), std::nullopt);
  EXPECT_EQ(ShortenUrl::GetTinyUrlError(std::nullopt), "unkonw error!");
  // The same path now serves an object instead of a list. The transfer itself succeeds, and the
  // refusal comes from parsing the answer.
  Write("short_url/shorten.json", R"({"error":"bad key"})");
  auto refused = ShortenUrl::GetTinyUrlWWW("http://game.example/", settings);
  ASSERT_TRUE(Pump([&] { return refused->isDone(); }));
  EXPECT_EQ(ShortenUrl::GetTinyUrlHashtable(refused), std::nullopt);
  // Default settings have neither server nor key, so null comes back before a request is made.
  EXPECT_EQ(ShortenUrl::GetTinyUrlWWW("http://game.example/", HttpSettings{}), nullptr);

  // Runs last so that the lines logged for the refused answer and the missing configuration are
  // searched as well.
  for (const auto& line : Log()) EXPECT_EQ(line.find("4815162342"), std::string::npos) << line;
}

}  // namespace
