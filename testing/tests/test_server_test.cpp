#include "testing/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tessera::testing;
namespace fs = std::filesystem;

namespace {

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
  return data;
}

class TestServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("tessera_serve_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    fs::create_directories(base / "cdn" / "res");
    Write(base / "cdn" / "res" / "file.bin", content);
    Write(base / "secret.txt", "outside the root");
    server = std::make_unique<TestServer>(TestServer::Options{.root = base / "cdn", .controlEndpoint = true,
                                                              .logLine = [this](std::string_view l) {
                                                                std::lock_guard lock(linesMutex);
                                                                lines.emplace_back(l);
                                                              }});
    client = std::make_unique<httplib::Client>(server->host(), server->port());
  }
  void TearDown() override {
    client.reset();
    server.reset();
    fs::remove_all(base);
  }
  static void Write(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

  const std::string content = Pattern(100000);
  fs::path base;
  std::unique_ptr<TestServer> server;
  std::unique_ptr<httplib::Client> client;
  std::mutex linesMutex;
  std::vector<std::string> lines;
};

TEST_F(TestServerTest, ServesFilesRangesAndRefusesPathsOutsideTheRoot) {
  auto whole = client->Get("/res/file.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, content);

  auto part = client->Get("/res/file.bin", {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, content.substr(10, 10));
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 10-19/100000");

  auto tail = client->Get("/res/file.bin", {{"Range", "bytes=99990-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->body, content.substr(99990));

  for (const char* path : {"/res/missing.bin", "/res", "/../secret.txt", "/%2e%2e/secret.txt", "/res/../../secret.txt"}) {
    auto res = client->Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
  }

  client.reset();  // closes the kept-alive connection, so every request has ended
  server->Stop();
  std::lock_guard lock(linesMutex);
  ASSERT_EQ(lines.size(), 8u);
  // A line is written once its response is out, so the order may differ from the requests'.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l == "127.0.0.1 \"GET /res/file.bin HTTP/1.1\" 206 range=bytes=10-19";
                          }),
            1);
}

TEST_F(TestServerTest, FaultsReplaceOrDamageTheAnswer) {
  server->SetFault("/res/file.bin", Fault{.status = 503});
  auto failed = client->Get("/res/file.bin");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 503);

  server->SetFault("/res/file.bin", Fault{.htmlPage = true});
  auto page = client->Get("/res/file.bin");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->body.starts_with("<html>"));

  server->SetFault("/res/file.bin", Fault{.corruptFrom = 5});
  auto corrupt = client->Get("/res/file.bin");
  ASSERT_TRUE(corrupt);
  ASSERT_EQ(corrupt->body.size(), content.size());
  size_t differing = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    if (corrupt->body[i] != content[i]) {
      ++differing;
      EXPECT_EQ((i - 5) % 4096, 0u) << i;
    }
  }
  EXPECT_EQ(differing, 25u);  // 5, 4101, ..., 98309

  server->SetFault("/res/file.bin", Fault{.dropAfter = 1000});
  size_t received = 0;
  auto dropped = client->Get("/res/file.bin", [&](const char*, size_t n) {
    received += n;
    return true;
  });
  EXPECT_FALSE(dropped);
  EXPECT_EQ(received, 1000u);
}

TEST_F(TestServerTest, FaultWithTimesWearsOffAndStarMatchesEveryPath) {
  server->SetFault("/res/file.bin", Fault{.status = 500, .times = 2});
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(client->Get("/res/file.bin")->status);
  EXPECT_EQ(statuses, (std::vector<int>{500, 500, 200}));

  server->SetFault("*", Fault{.status = 404});
  EXPECT_EQ(client->Get("/res/file.bin")->status, 404);
  server->ClearFaults();
  EXPECT_EQ(client->Get("/res/file.bin")->status, 200);

  auto log = server->RequestLog();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].fault, "status=500,times=2");
  EXPECT_EQ(log[2].fault, "");
  EXPECT_EQ(server->RequestCount("/res/file.bin"), 5u);
}

TEST_F(TestServerTest, StallSendsExactlyTheBytesBeforeItUntilReleased) {
  server->SetFault("/res/file.bin", Fault{.stallAfter = 3000});
  std::string received;
  auto res = client->Get("/res/file.bin", [&](const char* data, size_t n) {
    received.append(data, n);
    // Everything before the stall point has arrived: end the stall.
    if (received.size() == 3000) server->ReleaseStalls();
    return true;
  });
  EXPECT_FALSE(res);
  EXPECT_EQ(received, content.substr(0, 3000));
}

TEST_F(TestServerTest, DnsAnswersUploadsAndControlEndpoint) {
  server->SetDnsAnswer("cdn.example.invalid", "127.0.0.1;10.0.0.2");
  EXPECT_EQ(client->Get("/d?dn=cdn.example.invalid")->body, "127.0.0.1;10.0.0.2");
  EXPECT_EQ(client->Get("/d?dn=other.invalid")->body, "");

  auto posted = client->Post("/upload/report", {{"X-Test", "1"}}, std::string("\x01\x02payload", 9),
                             "application/octet-stream");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "ok");
  auto log = server->RequestLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].method, "POST");
  EXPECT_EQ(log[2].body, std::string("\x01\x02payload", 9));
  EXPECT_EQ(log[2].Header("x-test"), "1");

  EXPECT_EQ(client->Post("/_control/fault?path=/res/file.bin&fault=status%3D502%2Ctimes%3D1")->status, 200);
  EXPECT_EQ(client->Post("/_control/fault?path=/res/file.bin&fault=stall=x")->status, 400);
  EXPECT_EQ(client->Get("/res/file.bin")->status, 502);
  EXPECT_EQ(client->Get("/res/file.bin")->status, 200);
  EXPECT_EQ(client->Post("/_control/dns?host=a.invalid&answer=1.2.3.4")->status, 200);
  EXPECT_EQ(client->Get("/d?dn=a.invalid")->body, "1.2.3.4");
  auto text = client->Get("/_control/log");
  EXPECT_NE(text->body.find("GET /res/file.bin fault=status=502,times=1\n"), std::string::npos) << text->body;
}

TEST(FaultText, ParsesEveryItemAndRejectsBadOnes) {
  std::string error;
  auto fault =
      ParseFault("delay=20,status=503,html,stall=7,drop=9,corrupt=3,chunk=100,chunkdelay=5,paced,times=2", &error);
  ASSERT_TRUE(fault) << error;
  EXPECT_EQ(fault->delay.count(), 20);
  EXPECT_EQ(fault->status, 503);
  EXPECT_TRUE(fault->htmlPage);
  EXPECT_EQ(fault->stallAfter, 7u);
  EXPECT_EQ(fault->dropAfter, 9u);
  EXPECT_EQ(fault->corruptFrom, 3u);
  EXPECT_EQ(fault->chunkBytes, 100u);
  EXPECT_EQ(fault->chunkDelay.count(), 5);
  EXPECT_TRUE(fault->paced);
  EXPECT_EQ(fault->times, 2);
  EXPECT_EQ(ParseFault(fault->ToString(), nullptr)->ToString(), fault->ToString());
  EXPECT_EQ(ParseFault("corrupt", nullptr)->corruptFrom, 0u);

  for (const char* bad : {"", "stall", "stall=", "stall=-1", "status=99", "status=600", "chunk=0", "bogus=1",
                          "html=1", "delay=1e3", "times=1,,"}) {
    error.clear();
    EXPECT_FALSE(ParseFault(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
