/*
 * Requests to add or remove a client only fill pending lists; CallUpdate merges them into the
 * pumped list and then updates the clients from a copy. Pump reaches the manager through
 * gInstance, which CreateInstance sets and OnDestroy clears.
 */
#include "net/network_manager.h"

#include <algorithm>

#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"
#include "net/net_reset.h"
#include "net/tcp_client.h"

namespace tessera {
namespace {

NetworkManager* gInstance = nullptr;

void AddOnce(engine::MarkedList<std::shared_ptr<TcpClient>>& list, const std::shared_ptr<TcpClient>& client) {
  if (std::find(list.begin(), list.end(), client) == list.end()) list.push_back(client);
}

template <class List>
void CloseAll(List& list) {
  for (auto& client : list) {
    if (client) client->Close();
  }
  list.clear();
}

}  // namespace

NetworkManager* NetworkManager::Instance() { return gInstance; }

void NetworkManager::CreateInstance() {
  if (gInstance) {
    GameDebug::LogError("NetworkManager.Instance already exist");
    return;
  }
  EnlistNetState();
  auto* object = engine::SceneObject::Create("NetworkManager");
  object->DontDestroyOnLoad();
  gInstance = object->AddComponent<NetworkManager>();
}

void NetworkManager::AddTcpClient(const std::shared_ptr<TcpClient>& client) { AddOnce(_addList, client); }

void NetworkManager::RemoveTcpClient(const std::shared_ptr<TcpClient>& client) { AddOnce(_delList, client); }

void NetworkManager::Pump() {
  if (NetworkManager* manager = Instance()) {
    manager->CallUpdate();
  } else {
    work.LowerIfIdle([] { return Instance() == nullptr; });  // clients are queued only through an instance
  }
}

void NetworkManager::CallUpdate() {
  auto idle = [this] { return _addList.empty() && _delList.empty() && _tcpList.empty(); };
  if (work.LowerIfIdle(idle)) return;  // no clients: nothing to pump
  // Additions go first, so a client added and released before the same step is found in the pumped
  // list, erased and closed without being updated here.
  for (auto& client : _addList.Take()) _tcpList.push_back(std::move(client));
  for (auto& client : _delList.Take()) {
    auto it = std::find(_tcpList.begin(), _tcpList.end(), client);
    if (it != _tcpList.end()) _tcpList.erase(it);
    // Closing does not depend on the client having been found in the pumped list.
    if (client) client->Close();
  }
  // Walk a copy: a callback that releases a client (even the last owner of
  // another) cannot change or free what is being walked.
  _walk.assign(_tcpList.begin(), _tcpList.end());
  for (auto& client : _walk) {
    if (client) client->Update();
  }
  // Drops the copy's shared ownership, so a released client is not kept alive until the next
  // frame; the vector keeps its capacity.
  _walk.clear();
}

void NetworkManager::OnDestroy() {
  CloseAll(_addList);
  CloseAll(_delList);
  CloseAll(_tcpList);
  StopAllRoutines();
  // A manager that is not the current instance leaves the pointer alone.
  if (gInstance == this) gInstance = nullptr;
}

}  // namespace tessera
