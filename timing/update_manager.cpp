#include "timing/update_manager.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "engine/log/engine_log.h"
#include "engine/core/per_engine.h"

namespace tessera {

struct ILateUpdateObj::Node {
  ILateUpdateObj* value = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  const void* list = nullptr;  // the list this entry is linked into

  // Forgets the object's registration without touching the lists.
  void Detach() const { value->node_ = nullptr; }
};

namespace {

using Node = ILateUpdateObj::Node;

// An intrusive doubly linked list of registry entries; appending raises
// `mark` when there is one.
struct NodeList {
  const engine::WorkMark* mark = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  size_t count = 0;

  void Append(Node* node) {
    if (mark) mark->Raise();
    node->prev = last;
    node->next = nullptr;
    (last ? last->next : first) = node;
    last = node;
    node->list = this;
    ++count;
  }
  void Unlink(Node* node) {
    (node->prev ? node->prev->next : first) = node->next;
    (node->next ? node->next->prev : last) = node->prev;
    node->prev = node->next = nullptr;
    node->list = nullptr;
    --count;
  }
};

struct State {
  NodeList lateUpdateList{&UpdateManager::work};
  NodeList unUseList;
  Node* curLinkedNode = nullptr;                // the entry the running walk visits next
  std::vector<std::unique_ptr<Node>> entries;  // every entry ever made (both lists)

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (Node* n = lateUpdateList.first; n; n = n->next) n->Detach();
  }
};

State& S() { return engine::PerEngine<State>(); }

}  // namespace

ILateUpdateObj::~ILateUpdateObj() {
  if (node_) UpdateManager::Remove(*this);
}

void UpdateManager::Add(ILateUpdateObj& nodeValue) {
  State& s = S();
  // Registering twice would leave a second entry behind that Remove can
  // never reach, calling the object after it left (or died).
  if (nodeValue.node_ && nodeValue.node_->list == &s.lateUpdateList) return;
  Node* node = s.unUseList.last;
  if (node) {
    s.unUseList.Unlink(node);
  } else {
    s.entries.push_back(std::make_unique<Node>());
    node = s.entries.back().get();
  }
  node->value = &nodeValue;
  s.lateUpdateList.Append(node);
  nodeValue.node_ = node;
}

void UpdateManager::Remove(ILateUpdateObj& nodeValue) {
  State& s = S();
  Node* node = nodeValue.node_;
  if (!node || node->list != &s.lateUpdateList) return;
  // Unlink clears node->next, so the walk has to step past this entry first. Otherwise it would
  // land on a spare entry whose value is null.
  if (node == s.curLinkedNode) s.curLinkedNode = node->next;
  s.lateUpdateList.Unlink(node);
  node->value = nullptr;
  s.unUseList.Append(node);
  nodeValue.node_ = nullptr;
}

void UpdateManager::CallLateUpdate() {
  State& s = S();
  if (work.LowerIfIdle([&] { return s.lateUpdateList.first == nullptr; })) return;
  s.curLinkedNode = s.lateUpdateList.first;
  while (s.curLinkedNode) {
    Node* current = s.curLinkedNode;
    s.curLinkedNode = current->next;
    try {
      current->value->CustomLateUpdate();
    } catch (const engine::TracedError& e) {
      GameDebug::LogError(e.what(), e.stackTrace());
    } catch (const std::exception& e) {
      GameDebug::LogError(engine::ExceptionTypeName(e) + ": " + e.what(), engine::CurrentStackTrace());
    } catch (...) {
      GameDebug::LogError("unknown exception", engine::CurrentStackTrace());
    }
  }
}

size_t UpdateManager::RegisteredCount() { return S().lateUpdateList.count; }
size_t UpdateManager::SpareCount() { return S().unUseList.count; }
size_t UpdateManager::CreatedEntryCount() { return S().entries.size(); }

}  // namespace tessera
