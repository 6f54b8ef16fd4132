// The host visits only the services on the has-work list: after idle frames
// have taken a service off the list, work queued for it (from the main
// thread or another one, into each kind of queue) still reaches it in the
// next frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "boot/lua_host/lua_main.h"
#include "engine/core/work_mark.h"
#include "engine/engine.h"
#include "logging/game_debug.h"
#include "net/network_manager.h"
#include "net/tcp_client.h"
#include "testing/log_capture.h"
#include "timing/update_manager.h"
#include "ui/hotkey_handler.h"

using namespace tessera;
namespace fs = std::filesystem;

namespace {

struct CountingLateObject : ILateUpdateObj {
  void CustomLateUpdate() override { ++calls; }
  int calls = 0;
};

// What a case leaves behind for its check.
struct Queued {
  // Held here so that the check can look for this very client in the manager's list.
  std::shared_ptr<TcpClient> client;
  CountingLateObject late;
};

// One row per kind of queue: `queue` puts the work in and `delivered` tells whether one frame
// brought it through. `mark` is a reference, so the test sees the live state of the service's
// mark.
struct WorkCase {
  const char* kind;
  const engine::WorkMark& mark;
  std::function<void(Queued&)> queue;
  std::function<bool(const Queued&, const tessera::testing::LogCapture&)> delivered;
};

// The lambdas run inside the test body, when the fixture has already built the engine and the
// host, so the Instance() calls are not made while this table is initialised.
const WorkCase kCases[] = {
    {"a watched key (list on the main thread)", HotkeyHandler::work,
     [](Queued&) { HotkeyHandler::Instance()->AddHotKey(97); },
     [](const Queued&, const auto&) { return HotkeyHandler::Instance()->hotkeyList == std::vector<int32_t>{97}; }},
    {"a new TCP client (list on the main thread)", NetworkManager::work,
     [](Queued& q) { q.client = TcpClient::New(); },
     [](const Queued& q, const auto&) {
       const auto& pumped = NetworkManager::Instance()->tcpList();
       return std::find(pumped.begin(), pumped.end(), q.client) != pumped.end();
     }},
    {"a log line queued on a worker thread (locked queue)", GameDebug::work,
     [](Queued&) { std::thread([] { GameDebug::LogInMainThread("queued on a worker"); }).join(); },
     [](const Queued&, const auto& log) {
       // The worker was joined when the line was queued, so the line is in the queue before the
       // frame starts.
       const auto lines = log.Of(engine::LogKind::Log);
       return std::find(lines.begin(), lines.end(), "queued on a worker") != lines.end();
     }},
    {"a late-frame registration (intrusive list)", UpdateManager::work,
     [](Queued& q) { UpdateManager::Add(q.late); },
     [](const Queued& q, const auto&) { return q.late.calls == 1; }},
};

class HostWorkTest : public ::testing::TestWithParam<size_t> {
 protected:
  // The process id in the folder name keeps test processes running side by side out of each
  // other's scripts.
  HostWorkTest() : scripts(fs::temp_directory_path() / ("tessera-host-work-" + std::to_string(::getpid()))) {
    fs::create_directories(scripts);
    // The temporary stream closes at the end of the statement, so the script is fully on disk
    // before the host reads it.
    std::ofstream(scripts / "main.lua") << "return { update = function() end, lateupdate = function() end }";
    eng = std::make_unique<engine::Engine>();
    // Must come before AddComponent, because the folder applies only to hosts created afterwards.
    LuaMain::SetScriptFolder(scripts.string());
    engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
  }
  ~HostWorkTest() override {
    // The client is let go while the engine still exists, and the folder is removed only after the
    // engine and its host are gone.
    queued.client.reset();
    eng.reset();
    fs::remove_all(scripts);
  }

  tessera::testing::LogCapture log;
  fs::path scripts;
  std::unique_ptr<engine::Engine> eng;
  Queued queued;
};

TEST_P(HostWorkTest, WorkQueuedWhileTheServiceIsIdleArrivesInTheNextFrame) {
  const WorkCase& c = kCases[GetParam()];
  SCOPED_TRACE(c.kind);
  EXPECT_TRUE(c.mark.raised()) << "a new engine starts with every mark up";
  for (int i = 0; i < 3; ++i) eng->Step(0.016f);
  // An assertion that stops the test: with the mark still up the service would be visited anyway,
  // and the rest would prove nothing.
  ASSERT_FALSE(c.mark.raised()) << "idle frames take the service off the list";

  c.queue(queued);
  EXPECT_TRUE(c.mark.raised());
  // Exactly one frame, which is why the late-frame case can expect a count of 1.
  eng->Step(0.016f);
  EXPECT_TRUE(c.delivered(queued, log));
}

// Range leaves out its end, so four rows give the indexes 0 to 3, and a new row is picked up by
// itself.
INSTANTIATE_TEST_SUITE_P(EveryQueueKind, HostWorkTest, ::testing::Range<size_t>(0, std::size(kCases)));

}  // namespace
