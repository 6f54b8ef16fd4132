#pragma once
// Guarded callback calls. An exception escaping a guarded call is logged as
// an exception and then handed to `onError` when one is given; the caller
// goes on. Any thread (logging is thread-safe).

#include <exception>
#include <functional>
#include <string_view>

namespace tessera {

class GameUtil {
 public:
  using OnError = std::function<void(const std::exception&)>;

  static void SafeRun(const std::function<void()>& act, const OnError& onError = {});
  template <class T>
  static void SafeRun(const std::function<void(T)>& act, T param, const OnError& onError = {}) {
    if (!act) return;
    SafeRun([&] { act(std::forward<T>(param)); }, onError);
  }
  // Not guarded.
  template <class T, class R>
  static void SafeRun(const std::function<void(T, R)>& act, T t, R r) {
    if (act) act(std::forward<T>(t), std::forward<R>(r));
  }

  // Kept for scripts that still call them; they do nothing.
  static void LogFish(std::string_view) {}
  static void LogRedPoint(std::string_view) {}
  static void LOGModule(std::string_view) {}
};

}  // namespace tessera
