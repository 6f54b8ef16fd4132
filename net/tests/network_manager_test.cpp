#include "net/network_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "net/tcp_client.h"
#include "net/tests/loopback_peer.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using testing::EventRecorder;
using testing::LoopbackListener;
using testing::LoopbackPeer;

class NetworkManagerTest : public ::testing::Test {
 protected:
  NetworkManagerTest() {
    NetworkManager::CreateInstance();
    manager = NetworkManager::Instance();
  }

  // A client connected to its own listener, pumped into the manager's list,
  // with its ConnnectSuccess queued.
  struct Live {
    std::shared_ptr<TcpClient> client;
    std::unique_ptr<LoopbackListener> listener;
    std::unique_ptr<LoopbackPeer> peer;
  };
  Live Connect() {
    Live live{TcpClient::New(), std::make_unique<LoopbackListener>(), nullptr};
    EXPECT_EQ(live.client->Connect("127.0.0.1", live.listener->port()), std::nullopt);
    live.peer = std::make_unique<LoopbackPeer>(live.listener->Accept());
    EXPECT_TRUE(live.client->WaitForEvents(1, std::chrono::seconds(5)));
    return live;
  }

  engine::Engine engine;
  NetworkManager* manager = nullptr;
};

TEST_F(NetworkManagerTest, IsOneKeptSceneObjectAndRefusesASecondInstance) {
  ASSERT_NE(manager, nullptr);
  auto* object = engine::SceneObject::Find("NetworkManager");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->keptAcrossScenes());
  EXPECT_EQ(object->GetComponent<NetworkManager>(), manager);

  tessera::testing::LogCapture log;
  NetworkManager::CreateInstance();
  EXPECT_EQ(log.Of(engine::LogKind::Error), (std::vector<std::string>{"NetworkManager.Instance already exist"}));
  EXPECT_EQ(NetworkManager::Instance(), manager);
}

TEST_F(NetworkManagerTest, AppliesAdditionsThenRemovalsThenPumpsEveryClient) {
  auto a = Connect();
  auto b = Connect();
  EventRecorder ra, rb;
  ra.Attach(*a.client);
  rb.Attach(*b.client);
  EXPECT_EQ(manager->addList().size(), 2u);
  EXPECT_TRUE(manager->tcpList().empty());
  manager->CallUpdate();
  EXPECT_EQ(manager->tcpList(), (std::vector<std::shared_ptr<TcpClient>>{a.client, b.client}));
  EXPECT_EQ(ra.events.size(), 1u);
  EXPECT_EQ(rb.events.size(), 1u);

  // Released twice: in the removal list once, closed at the next step.
  a.client->Release();
  a.client->Release();
  EXPECT_EQ(manager->delList().size(), 1u);
  EXPECT_TRUE(a.client->IsConnected());
  manager->CallUpdate();
  EXPECT_EQ(manager->tcpList(), (std::vector<std::shared_ptr<TcpClient>>{b.client}));
  EXPECT_TRUE(manager->delList().empty());
  EXPECT_FALSE(a.client->IsConnected());
  EXPECT_TRUE(a.peer->ReadsEndOfStream());

  // Created and released between two steps: added, removed and closed in
  // the same step, never delivering its events.
  auto c = Connect();
  EventRecorder rc;
  rc.Attach(*c.client);
  c.client->Release();
  manager->CallUpdate();
  EXPECT_TRUE(rc.events.empty());
  EXPECT_EQ(manager->tcpList().size(), 1u);
  EXPECT_TRUE(c.peer->ReadsEndOfStream());
}

TEST_F(NetworkManagerTest, ReleaseInsideACallbackTakesEffectAtTheNextStep) {
  auto a = Connect();
  auto b = Connect();
  manager->CallUpdate();  // both pumped from now on, without callbacks yet
  int aCalls = 0, bCalls = 0;
  a.client->SetCallback([&](std::span<const TcpEventView>) {
    ++aCalls;
    a.client->Release();
    b.client->Release();
  });
  b.client->SetCallback([&](std::span<const TcpEventView>) { ++bCalls; });
  // b's events were queued before; in this walk b is still updated, but
  // Release marked it closed, so it delivers nothing.
  manager->CallUpdate();
  EXPECT_EQ(aCalls, 1);
  EXPECT_EQ(bCalls, 0);
  EXPECT_EQ(manager->tcpList().size(), 2u);
  EXPECT_EQ(manager->delList().size(), 2u);
  manager->CallUpdate();
  EXPECT_TRUE(manager->tcpList().empty());
  EXPECT_TRUE(a.peer->ReadsEndOfStream());
  EXPECT_TRUE(b.peer->ReadsEndOfStream());
}

TEST_F(NetworkManagerTest, DestroyingTheManagerClosesClientsOfEveryList) {
  auto pumped = Connect();
  manager->CallUpdate();
  auto pending = Connect();  // registered, not yet moved into the pumped list
  engine::SceneObject::Destroy(manager->sceneObject());
  engine.Step(0.016f);
  EXPECT_EQ(NetworkManager::Instance(), nullptr);
  EXPECT_FALSE(pumped.client->IsConnected());
  EXPECT_FALSE(pending.client->IsConnected());
  EXPECT_TRUE(pumped.peer->ReadsEndOfStream());
  EXPECT_TRUE(pending.peer->ReadsEndOfStream());
}

}  // namespace
}  // namespace tessera
