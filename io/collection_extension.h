#pragma once
// List and map shortcuts over std::vector and std::map-like containers.
// "Null" elements are those of pointer-like types (raw or smart pointers)
// that compare equal to nullptr; for other types no element is null.
// Found elements are returned as pointers into the container (nullptr when
// none), valid until the container changes.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "io/game_util.h"

namespace tessera {

class CollectionExtension {
 public:
  template <class T>
  static bool IsNull(const T& t) {
    if constexpr (requires { t == nullptr; }) {
      return t == nullptr;
    } else {
      return false;
    }
  }

  // Appends `t` unless it is null or already listed.
  template <class T>
  static void AddIfNotExist(std::vector<T>& list, const T& t) {
    if (IsNull(t) || Contains(list, t)) return;
    list.push_back(t);
  }

  // Every element in order; each call guarded (an exception is logged and the walk goes on).
  template <class T>
  static void ForEach(const std::vector<T>& collection, const std::function<void(const T&)>& act) {
    for (const auto& item : collection) {
      GameUtil::SafeRun([&] { act(item); });
    }
  }
  // With the 0-based index; not guarded.
  template <class T>
  static void ForEachI(const std::vector<T>& collection, const std::function<void(const T&, int)>& act) {
    for (size_t i = 0; i < collection.size(); ++i) act(collection[i], int(i));
  }

  template <class T, class Pred>
  static T* Find(std::vector<T>& collection, Pred predicate) {
    int idx = FindElementIdx(collection, predicate);
    return idx < 0 ? nullptr : &collection[size_t(idx)];
  }
  template <class T, class Pred>
  static T* Find(std::vector<T>& collection, Pred predicate, int& idx) {
    idx = FindElementIdx(collection, predicate);
    return idx < 0 ? nullptr : &collection[size_t(idx)];
  }
  // `action` gets the first match, or nullptr.
  template <class T, class Pred>
  static void Find(std::vector<T>& collection, Pred predicate, const std::function<void(T*)>& action) {
    action(Find(collection, predicate));
  }
  // Position of the first match, -1 when none.
  template <class T, class Pred>
  static int FindElementIdx(const std::vector<T>& collection, Pred predicate) {
    for (size_t i = 0; i < collection.size(); ++i) {
      if (predicate(collection[i])) return int(i);
    }
    return -1;
  }

  // filter(element) for every element, in order (a mapping: nothing is dropped).
  template <class T, class F>
  static auto GetNewList(const std::vector<T>& list, F filter) {
    std::vector<std::invoke_result_t<F, const T&>> out;
    out.reserve(list.size());
    for (const auto& item : list) out.push_back(filter(item));
    return out;
  }

  // Replaces the first match by `t`; false when nothing matches.
  template <class T, class Pred>
  static bool Replace(std::vector<T>& list, Pred predicate, const T& t) {
    if (T* found = Find(list, predicate)) {
      *found = t;
      return true;
    }
    return false;
  }
  template <class T, class Pred>
  static void ReplaceOrAdd(std::vector<T>& list, Pred predicate, const T& t) {
    if (IsNull(t)) return;
    if (!Replace(list, predicate, t)) list.push_back(t);
  }
  // False for a null `t`, an empty list or an absent `t`.
  template <class T>
  static bool RemoveItem(std::vector<T>& list, const T& t) {
    if (IsNull(t)) return false;
    return Remove(list, [&](const T& item) { return item == t; });
  }
  template <class T, class Pred>
  static bool Remove(std::vector<T>& list, Pred predicate) {
    int idx = FindElementIdx(list, predicate);
    if (idx < 0) return false;
    list.erase(list.begin() + idx);
    return true;
  }

  // Stores `val` under `key`; returns the value it replaced, or a default one.
  template <class Map>
  static typename Map::mapped_type Replace(Map& map, const typename Map::key_type& key,
                                           typename Map::mapped_type val) {
    typename Map::mapped_type old{};
    if (auto it = map.find(key); it != map.end()) old = std::move(it->second);
    map[key] = std::move(val);
    return old;
  }
  // The value under `key`, created with `createFunc` when absent or null; a
  // default value when creation is needed and `createFunc` is empty.
  template <class Map>
  static typename Map::mapped_type CreateIfNotExist(Map& map, const typename Map::key_type& key,
                                                    const std::function<typename Map::mapped_type()>& createFunc) {
    if (auto it = map.find(key); it != map.end() && !IsNull(it->second)) return it->second;
    if (!createFunc) return {};
    auto made = createFunc();
    map[key] = made;
    return made;
  }

  template <class T>
  static bool IsNullOrEmpty(const std::vector<T>* list) {
    return list == nullptr || list->empty();
  }
  template <class T>
  static bool TryGetLength(const std::vector<T>* list, int& length) {
    length = list ? int(list->size()) : 0;
    return list != nullptr;
  }
  // False when the list is null or empty or `index` >= count; a negative
  // index throws std::out_of_range.
  template <class T>
  static bool TryGetValue(const std::vector<T>* list, int index, T& value) {
    value = T{};
    if (list == nullptr || list->empty() || index >= int(list->size())) return false;
    if (index < 0) throw std::out_of_range("TryGetValue: negative index " + std::to_string(index));
    value = (*list)[size_t(index)];
    return true;
  }

 private:
  template <class T>
  static bool Contains(const std::vector<T>& list, const T& t) {
    for (const auto& item : list) {
      if (item == t) return true;
    }
    return false;
  }
};

}  // namespace tessera
