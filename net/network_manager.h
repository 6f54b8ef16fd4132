#pragma once
// The single owner of all TCP clients. Clients register when they are
// created and ask to be removed by Release; the manager applies both at one
// fixed point — its frame step, which the Lua host calls before the
// script's update — and then lets every live client deliver its events.
//
// A component on the scene object "NetworkManager", kept across scene
// changes. Main thread only.

#include <memory>
#include <vector>

#include "engine/core/marked_list.h"
#include "engine/scene/component.h"

namespace tessera {

class TcpClient;

class NetworkManager : public engine::Component {
 public:
  // The manager, or null before CreateInstance (and after it is destroyed).
  static NetworkManager* Instance();
  // Creates the scene object and the manager; a second call logs
  // "NetworkManager.Instance already exist" as an engine error and does
  // nothing else.
  static void CreateInstance();

  // Appends to the pending additions / removals unless already there.
  void AddTcpClient(const std::shared_ptr<TcpClient>& client);
  void RemoveTcpClient(const std::shared_ptr<TcpClient>& client);

  // The frame step: pending additions join the pumped list, pending
  // removals leave it and are closed, then every pumped client's Update
  // runs. Changes asked for during the walk wait for the next step.
  void CallUpdate();
  // The host's frame step: the instance's CallUpdate, while it has clients or changes queued.
  static void Pump();
  static inline const engine::WorkMark work;

  const std::vector<std::shared_ptr<TcpClient>>& tcpList() const { return _tcpList; }
  const std::vector<std::shared_ptr<TcpClient>>& addList() const { return _addList.items(); }
  const std::vector<std::shared_ptr<TcpClient>>& delList() const { return _delList.items(); }

  // Closes every client of every list.
  void OnDestroy() override;

 private:
  std::vector<std::shared_ptr<TcpClient>> _tcpList;
  engine::MarkedList<std::shared_ptr<TcpClient>> _addList{work};
  engine::MarkedList<std::shared_ptr<TcpClient>> _delList{work};
  std::vector<std::shared_ptr<TcpClient>> _walk;  // the list being pumped, reused every frame
};

}  // namespace tessera
