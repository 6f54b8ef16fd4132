/*
 * Opens a debugger channel if the options ask for one, waits for the editor and arranges for Lua
 * states to be attached as they open. A null result with failed unset means debugging was not
 * requested; with failed set, the reason has been printed. The hook keeps a raw pointer, so the
 * returned session must outlive every state opening.
 */
#include "player/debug_attach.h"

#include <filesystem>
#include <iostream>

#include "boot/lua_host/lua_main.h"
#include "player/window/window_player.h"

namespace tessera::player {

std::unique_ptr<debugger::DapSession> StartDebugging(const PlayerOptions& options, WindowPlayer* window,
                                                     bool& failed) {
  failed = false;
  if (options.debugPort < 0 && options.debugConnect.empty()) return nullptr;
  std::string error;
  std::unique_ptr<debugger::DapChannel> channel;
  if (!options.debugConnect.empty()) {
    // Splitting at the last colon leaves a host that contains colons whole: "::1:4711" gives "::1"
    // and 4711.
    const auto colon = options.debugConnect.rfind(':');
    channel = debugger::DapChannel::Connect(options.debugConnect.substr(0, colon),
                                            static_cast<std::uint16_t>(std::stoi(options.debugConnect.substr(colon + 1))),
                                            error);
  } else {
    channel = debugger::DapChannel::Listen(static_cast<std::uint16_t>(options.debugPort), error);
    if (channel) std::cout << "debugger: listening on 127.0.0.1:" << channel->port() << std::endl;
  }
  if (!channel) {
    std::cerr << "tessera-player: " << error << "\n";
    failed = true;
    return nullptr;
  }
  std::string root;
  if (!options.scriptsFolder.empty()) {
    std::error_code ec;
    // Made absolute and free of dot segments, with forward slashes. A trailing slash survives
    // normalising, so it is removed next.
    root = std::filesystem::absolute(options.scriptsFolder, ec).lexically_normal().generic_string();
    if (!root.empty() && root.back() == '/') root.pop_back();
  }
  auto session = std::make_unique<debugger::DapSession>(
      std::move(channel), debugger::DapSession::Options{.idle =
                                                            [window] {
                                                              if (window) window->PumpEvents();
                                                            },
                                                        .sourceRoot = root});
  if (!session->WaitForEditor()) {
    std::cerr << "tessera-player: the editor left before it finished attaching\n";
    failed = true;
    return nullptr;
  }
  // Installed only after the editor has attached, so the failure returns above leave no hook to a
  // destroyed session.
  LuaMain::SetStateOpenedHook([raw = session.get()](lua::LuaState& state) { raw->Attach(state); });
  return session;
}

}  // namespace tessera::player
