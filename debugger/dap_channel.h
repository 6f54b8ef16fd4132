#pragma once
// One Debug Adapter Protocol connection to an editor over TCP: either the
// player listens on loopback and the editor attaches, or the player connects
// out to an editor waiting on another machine (a device reaching a
// developer's desk). Messages are JSON bodies behind a "Content-Length"
// header. A listening channel serves one editor at a time: the next one can
// attach when it leaves. Everything runs on the caller's thread; nothing
// here spawns one.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::debugger {

class DapChannel {
 public:
  // Listens on 127.0.0.1:port (0 picks a free port; see port()).
  static std::unique_ptr<DapChannel> Listen(std::uint16_t port, std::string& error);
  // Connects to host:port; null with the reason when nobody answers.
  static std::unique_ptr<DapChannel> Connect(const std::string& host, std::uint16_t port, std::string& error);
  ~DapChannel();
  DapChannel(const DapChannel&) = delete;
  DapChannel& operator=(const DapChannel&) = delete;

  std::uint16_t port() const;
  bool connected() const;
  // False once a connected editor went away.
  bool open() const;

  // A complete message that has arrived, without waiting.
  std::optional<std::string> Poll();
  // Waits at most `wait` for a complete message (accepting the editor first
  // when listening).
  std::optional<std::string> Wait(std::chrono::milliseconds wait);
  void Send(std::string_view body);
  // Listening: after the editor went away, lets the next one attach (true).
  // Connected out: false, that editor was the only one.
  bool ListenAgain();

 private:
  struct Io;
  explicit DapChannel(std::unique_ptr<Io> io);
  std::optional<std::string> TakeMessage();

  std::unique_ptr<Io> io_;
  std::string inbox_;
};

}  // namespace tessera::debugger
