/*
 * Runs a small multiplayer server on one asio event loop. Each accepted connection becomes a
 * session that collects bytes, cuts them into frames, restores the payloads and passes them to a
 * central handler, which replies to the sender or broadcasts to all logged-in players. Sessions
 * are kept alive by their pending reads and writes, while the player table only refers to them
 * weakly. The constructor binds and listens, but no handler runs until Run, and Stop posts its
 * work to that same loop, so the shared state needs no lock.
 */
#include "samples/server/demo_server.h"

#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "demo.pb.h"
#include "net/packet_scrambler.h"

namespace tessera::samples {
namespace {

using asio::ip::tcp;

// The largest length that the two-byte frame prefix can hold.
constexpr std::size_t kMaxPayload = 65535;
constexpr std::size_t kMaxAccount = 32;
constexpr std::size_t kMaxChat = 200;

class Session;

}  // namespace

struct DemoServer::State {
  explicit State(const Options& o) : options(o), acceptor(io) {}

  void Accept();
  void Log(const std::string& line) const {
    if (options.verbose) std::printf("%s\n", line.c_str()), std::fflush(stdout);
  }
  // Every logged-in session.
  void Broadcast(const demo::Packet& packet);
  void Handle(const std::shared_ptr<Session>& session, std::span<const std::uint8_t> payload);
  void Leave(Session& session);

  Options options;
  // Declared before the acceptor, which is built on it and has to be destroyed first.
  asio::io_context io;
  tcp::acceptor acceptor;
  // Weak, so that an entry does not keep a closed connection's session in memory.
  std::map<std::uint32_t, std::weak_ptr<Session>> players;
  // Starts at 1 because a playerId of 0 marks a session that is not logged in.
  std::uint32_t nextId = 1;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, DemoServer::State& server) : _socket(std::move(socket)), _server(server) {}

  void Start() { Read(); }

  void SendPacket(const demo::Packet& packet) {
    std::string payload = packet.SerializeAsString();
    if (payload.empty() || payload.size() > kMaxPayload) return;  // nothing a frame can carry
    std::vector<std::uint8_t> frame(payload.size() + 2);
    // The prefix counts the payload only and is itself not scrambled. A payload of 300 bytes gives
    // 1 and 44, since 1 * 256 + 44 = 300.
    frame[0] = static_cast<std::uint8_t>(payload.size() >> 8);
    frame[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    ScramblePayload(std::span(frame).subspan(2), _server.options.settings.packetKey,
                    _server.options.settings.packetMaskByte);
    _writes.push_back(std::move(frame));
    // Only a frame that finds the queue empty starts a write; later ones are picked up when the
    // running write ends. Two writes at once could mix their bytes on the socket.
    if (_writes.size() == 1) Write();
  }

  void Close() {
    asio::error_code ignored;
    _socket.shutdown(tcp::socket::shutdown_both, ignored);
    _socket.close(ignored);
  }

  std::uint32_t playerId = 0;
  demo::Player player;

 private:
  void Read() {
    // The captured pointer keeps the session alive while a read is pending. On an error, which
    // includes the peer closing, no new read is started, so that hold on the session ends.
    _socket.async_read_some(asio::buffer(_buffer), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
      if (ec) {
        self->_server.Leave(*self);
        return;
      }
      self->_stream.insert(self->_stream.end(), self->_buffer.begin(), self->_buffer.begin() + n);
      self->CutFrames();
      self->Read();
    });
  }

  // Frames as the client sends them; a zero length carries nothing.
  void CutFrames() {
    // TCP does not keep frame borders, so one read may bring several frames or part of one. With
    // 12 buffered bytes and frames of length 3 and 8, the first uses 5 bytes; the 7 left are fewer
    // than the 10 needed and wait for the next read.
    std::size_t at = 0;
    while (_stream.size() - at >= 2) {
      const std::size_t n = static_cast<std::size_t>(_stream[at] << 8 | _stream[at + 1]);
      if (_stream.size() - at < n + 2) break;
      // Points into _stream and is restored in place, so the buffer must not change size before
      // the loop is done. That is why the used bytes are erased once at the end.
      std::span<std::uint8_t> payload(_stream.data() + at + 2, n);
      at += n + 2;
      if (n == 0) continue;
      ScramblePayload(payload, _server.options.settings.packetKey, _server.options.settings.packetMaskByte);
      _server.Handle(shared_from_this(), payload);
    }
    _stream.erase(_stream.begin(), _stream.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void Write() {
    // The buffer only refers to the front frame, so the frame stays queued until it is fully
    // written.
    asio::async_write(_socket, asio::buffer(_writes.front()), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
      if (ec) {
        // The remaining frames are dropped; leaving the map is handled by the read side.
        self->_writes.clear();
        return;
      }
      self->_writes.pop_front();
      if (!self->_writes.empty()) self->Write();
    });
  }

  tcp::socket _socket;
  DemoServer::State& _server;
  std::array<std::uint8_t, 8192> _buffer{};
  std::vector<std::uint8_t> _stream;
  std::deque<std::vector<std::uint8_t>> _writes;
};

demo::Packet ErrorPacket(std::uint32_t seq, demo::Cmd request, const std::string& message) {
  demo::Packet packet;
  packet.set_cmd(demo::CMD_ERROR);
  packet.set_seq(seq);
  packet.mutable_error()->set_request(request);
  packet.mutable_error()->set_message(message);
  return packet;
}

bool OnMap(const demo::Cell& cell) {
  return cell.x() >= 0 && cell.x() < DemoServer::MAP_WIDTH && cell.y() >= 0 && cell.y() < DemoServer::MAP_HEIGHT;
}

}  // namespace

void DemoServer::State::Accept() {
  acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
    if (ec) return;  // closed by Stop
    Log("connection from " + socket.remote_endpoint().address().to_string());
    // The session outlives this statement because Start begins a read that holds it.
    std::make_shared<Session>(std::move(socket), *this)->Start();
    Accept();
  });
}

void DemoServer::State::Broadcast(const demo::Packet& packet) {
  for (auto& [id, weak] : players) {
    if (auto session = weak.lock()) session->SendPacket(packet);
  }
}

void DemoServer::State::Leave(Session& session) {
  if (session.playerId == 0) return;
  const std::uint32_t id = session.playerId;
  // Cleared first, so a second call does nothing. The entry is erased before the broadcast, so the
  // leaver is not among its receivers.
  session.playerId = 0;
  players.erase(id);
  Log("leave " + std::to_string(id));
  demo::Packet packet;
  packet.set_cmd(demo::CMD_PLAYER_LEAVE);
  packet.mutable_player_leave()->set_player_id(id);
  Broadcast(packet);
}

void DemoServer::State::Handle(const std::shared_ptr<Session>& session, std::span<const std::uint8_t> payload) {
  demo::Packet request;
  if (!request.ParseFromArray(payload.data(), static_cast<int>(payload.size()))) {
    // Without a readable packet there is no sequence number to return, so 0 is sent. The
    // connection stays open.
    session->SendPacket(ErrorPacket(0, demo::CMD_UNKNOWN, "bad packet"));
    return;
  }
  const std::uint32_t seq = request.seq();
  Log("request " + std::to_string(request.cmd()) + " from " + std::to_string(session->playerId));
  switch (request.cmd()) {
    case demo::CMD_LOGIN: {
      const std::string& account = request.login_request().account();
      demo::Packet reply;
      reply.set_cmd(demo::CMD_LOGIN);
      reply.set_seq(seq);
      demo::LoginReply* login = reply.mutable_login_reply();
      // Refusals use the ordinary login reply with a reason and without setting ok, not an error
      // packet.
      if (session->playerId != 0) {
        login->set_reason("already logged in");
      } else if (account.empty() || account.size() > kMaxAccount) {
        login->set_reason("account must be 1 to 32 bytes");
      } else {
        const std::uint32_t id = nextId++;
        session->playerId = id;
        session->player.set_id(id);
        session->player.set_name(account);
        // Start columns run from 8 to 23 and repeat after 16 ids: id 1 gets 9, id 16 gets 8 and id
        // 17 gets 9 again.
        session->player.mutable_cell()->set_x(static_cast<int>(8 + id % 16));
        session->player.mutable_cell()->set_y(8);
        login->set_ok(true);
        *login->mutable_self() = session->player;
        // The newcomer enters the table only after this loop and the broadcast, so it neither
        // lists itself among the others nor receives its own enter notice.
        for (auto& [otherId, weak] : players) {
          if (auto other = weak.lock()) *login->add_others() = other->player;
        }
        login->set_map_id(MAP_ID);
        login->set_map_width(MAP_WIDTH);
        login->set_map_height(MAP_HEIGHT);
        demo::Packet enter;
        enter.set_cmd(demo::CMD_PLAYER_ENTER);
        *enter.mutable_player_enter()->mutable_player() = session->player;
        Broadcast(enter);
        players[id] = session;
      }
      session->SendPacket(reply);
      return;
    }
    case demo::CMD_MOVE: {
      if (session->playerId == 0) return session->SendPacket(ErrorPacket(seq, demo::CMD_MOVE, "not logged in"));
      const demo::Cell& target = request.move_request().target();
      // Being on the map is the only condition; the distance from the current cell does not
      // matter.
      if (!OnMap(target)) return session->SendPacket(ErrorPacket(seq, demo::CMD_MOVE, "target outside the map"));
      demo::Packet notify;
      notify.set_cmd(demo::CMD_MOVE);
      notify.set_seq(seq);
      demo::MoveNotify* move = notify.mutable_move_notify();
      // The old cell has to be copied into the notice before the target overwrites it. The mover
      // gets the same broadcast as everyone else, and it serves as the reply.
      move->set_player_id(session->playerId);
      *move->mutable_from() = session->player.cell();
      *move->mutable_to() = target;
      *session->player.mutable_cell() = target;
      Broadcast(notify);
      return;
    }
    case demo::CMD_CHAT: {
      if (session->playerId == 0) return session->SendPacket(ErrorPacket(seq, demo::CMD_CHAT, "not logged in"));
      const std::string& text = request.chat_request().text();
      // The limit counts UTF-8 bytes, not characters.
      if (text.empty() || text.size() > kMaxChat) {
        return session->SendPacket(ErrorPacket(seq, demo::CMD_CHAT, "text must be 1 to 200 bytes"));
      }
      demo::Packet notify;
      notify.set_cmd(demo::CMD_CHAT);
      notify.set_seq(seq);
      notify.mutable_chat_notify()->set_player_id(session->playerId);
      notify.mutable_chat_notify()->set_name(session->player.name());
      notify.mutable_chat_notify()->set_text(text);
      Broadcast(notify);
      return;
    }
    default:
      session->SendPacket(ErrorPacket(seq, request.cmd(), "unknown request"));
  }
}

DemoServer::DemoServer(Options options) : _state(std::make_unique<State>(options)) {
  asio::error_code ec;
  tcp::resolver resolver(_state->io);
  // Only the address is wanted here, hence the dummy port. When a name has several addresses, the
  // first one is checked and used.
  auto addresses = resolver.resolve(options.host, "0", ec);
  if (ec || addresses.empty()) throw std::invalid_argument("demo server: cannot resolve " + options.host);
  const asio::ip::address address = addresses.begin()->endpoint().address();
  // Only this machine may reach it.
  if (!address.is_loopback()) throw std::invalid_argument("demo server: " + options.host + " is not a loopback address");
  if (options.port < 0 || options.port > 65535) throw std::invalid_argument("demo server: port out of range");
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
  _state->acceptor.open(endpoint.protocol());
  // Lets a restarted server bind its port while old connections on it are still winding down.
  _state->acceptor.set_option(tcp::acceptor::reuse_address(true));
  _state->acceptor.bind(endpoint);
  _state->acceptor.listen();
  _state->Accept();
}

// Defined here because the unique_ptr can only delete State where that type is complete.
DemoServer::~DemoServer() = default;

// Asks the socket, since the requested port may have been 0.
int DemoServer::port() const { return _state->acceptor.local_endpoint().port(); }

void DemoServer::Run() { _state->io.run(); }

void DemoServer::Stop() {
  // Posting moves the closing onto the thread in Run, which owns the sockets. The handler holds a
  // plain pointer, so the server must exist until Run has returned. Sessions not yet logged in are
  // not in the table; stopping the loop ends their service too.
  asio::post(_state->io, [state = _state.get()] {
    asio::error_code ignored;
    state->acceptor.close(ignored);
    for (auto& [id, weak] : state->players) {
      if (auto session = weak.lock()) session->Close();
    }
    state->io.stop();
  });
}

}  // namespace tessera::samples
