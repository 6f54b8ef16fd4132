/*
 * Holds the main-thread half of a client: starting a connection, framing payloads and handing
 * queued events to the callback. Outgoing bytes run from Send through TcpParser::Pack into a
 * TcpSendMsg and on to the connection. Incoming events and local failures meet in one
 * TcpEventQueue, shared with the connection, and leave it in Update. Close ends a connection but
 * leaves the client reusable, while Release stops delivery for good.
 */
#include "net/tcp_client.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include <asio/ip/tcp.hpp>

#include "logging/game_debug.h"
#include "net/net_io_context.h"
#include "net/net_reset.h"
#include "net/network_manager.h"
#include "net/tcp_connection.h"
#include "net/tcp_event_queue.h"
#include "net/tcp_parser.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_send_msg.h"

namespace tessera {
namespace {

class FunctionCallback final : public TcpClientCallback {
 public:
  explicit FunctionCallback(std::function<void(std::span<const TcpEventView>)> fn) : _fn(std::move(fn)) {}
  void OnEvents(std::span<const TcpEventView> events) override { _fn(events); }

 private:
  std::function<void(std::span<const TcpEventView>)> _fn;
};

}  // namespace

std::shared_ptr<TcpClient> TcpClient::New() {
  EnlistNetState();
  auto client = std::make_shared<TcpClient>(PrivateTag{});
  if (auto* manager = NetworkManager::Instance()) manager->AddTcpClient(client);
  return client;
}

// Both arrays are allocated once at the batch limit, so Update can fill them again on each call
// without allocating.
TcpClient::TcpClient(PrivateTag)
    : _io(NetIoContext::Acquire()),
      _events(std::make_shared<TcpEventQueue>()),
      _batch(std::make_unique<std::unique_ptr<TcpReceiveMsg>[]>(MAX_EVENTS_PER_UPDATE)),
      _views(std::make_unique<TcpEventView[]>(MAX_EVENTS_PER_UPDATE)) {}

// Handlers on the I/O thread can keep the connection, and through it the queue, alive after this
// object is gone.
TcpClient::~TcpClient() {
  Close();
  _events->Clear();
}

void TcpClient::SetCallback(std::shared_ptr<TcpClientCallback> callback) { _luaCallback = std::move(callback); }

// An empty function clears the callback instead of being wrapped, since calling the wrapper would
// throw std::bad_function_call at each delivery.
void TcpClient::SetCallback(std::function<void(std::span<const TcpEventView>)> callback) {
  if (callback) {
    _luaCallback = std::make_shared<FunctionCallback>(std::move(callback));
  } else {
    _luaCallback.reset();
  }
}

// Failures inside the try block, bad arguments included, are thrown so that they share one exit:
// the text is queued as an event and also returned. Because Close drops the callback, a caller
// that reconnects must set it again afterwards.
std::optional<std::string> TcpClient::Connect(std::string_view ip, int port) {
  if (_connection) Close();
  _serverPort = port;
  _serverIp = std::string(ip);
  std::string failure;
  try {
    if (ip.empty()) throw std::invalid_argument("TCP Connect Error! 服务器地址为空");
    if (port < 0 || port > 65535) {
      throw std::out_of_range("TCP Connect Error! 端口超出范围 (0-65535): " + std::to_string(port));
    }
    asio::ip::tcp::resolver resolver(_io->context());
    auto addresses = resolver.resolve(_serverIp, std::to_string(port), asio::ip::resolver_base::numeric_service);
    if (addresses.empty()) {
      GameDebug::LogError("获取GetHostAddresses失败");
      throw std::runtime_error("获取GetHostAddresses失败");
    }
    // Kept in a local until Open and StartConnect have succeeded; if either throws, _connection
    // stays null and isConnected reports false.
    auto connection = std::make_shared<TcpConnection>(_io->context(), _events);
    connection->Open(addresses.begin()->endpoint().protocol());
    connection->StartConnect(std::move(addresses));
    _connection = std::move(connection);
    return std::nullopt;
  } catch (const std::system_error& e) {
    failure = e.code().message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  _events->AddFailure(TcpEvent::ConnnectFail, failure, "TcpClient.Connect");
  return failure;
}

bool TcpClient::isConnected() const { return _connection && _connection->connected(); }

void TcpClient::Send(std::span<const std::uint8_t> payload) {
  if (!isConnected()) {
    _events->AddFailure(TcpEvent::SendFail, "TCP Send Error! 没有连接到服务器", "TcpClient.Send");
    return;
  }
  if (payload.size() > static_cast<std::size_t>(TcpParser::MAX_PAYLOAD)) {
    // The 2-byte length cannot say more; nothing of it is sent.
    _events->AddFailure(TcpEvent::SendFail,
                        "TCP Send Error! 数据包过长: length " + std::to_string(payload.size()) + " > 65535",
                        "TcpClient.Send");
    return;
  }
  TcpBytes frame;
  const int length = TcpParser::Pack(payload, frame);
  if (length <= 0 || frame.empty() || frame.size() < static_cast<std::size_t>(length)) {
    // Read before the frame is moved away; -1 in the message marks that there was no array at all.
    const long dataLength = frame.empty() ? -1 : static_cast<long>(frame.size());
    TcpCacheBuffer::Recycle(std::move(frame));
    _events->AddFailure(TcpEvent::SendFail,
                        "参数错误，无法生成数据包: data " + std::to_string(dataLength) + " length " +
                            std::to_string(length),
                        "TcpClient.Send");
    return;
  }
  auto msg = TcpSendMsg::Get();
  msg->data = std::move(frame);
  // Sent separately because a pooled array may be longer than the frame it holds.
  msg->length = length;
  _connection->QueueSend(std::move(msg));
}

void TcpClient::Update() {
  if (_isClosed || !_luaCallback || _events->Count() == 0 || _delivering) return;
  // Held for the call: the callback may replace itself or close the client.
  std::shared_ptr<TcpClientCallback> callback = _luaCallback;
  int count = 0;
  while (count < MAX_EVENTS_PER_UPDATE) {
    auto msg = _events->Take();
    if (!msg) break;
    // The view points into the message's own bytes. Moving the unique_ptr into _batch on the next
    // line leaves the message where it is, so the pointer stays good until the batch is recycled.
    // With 250 events queued, three calls deliver 100, 100 and 50.
    _views[count] = TcpEventView{msg->tcpEvent, msg->data.empty() ? nullptr : msg->data.data(), msg->length};
    _batch[count++] = std::move(msg);
  }
  if (count == 0) return;
  _delivering = true;
  // No exception may escape here, or _delivering would stay set and block every later Update.
  try {
    callback->OnEvents(std::span<const TcpEventView>(_views.get(), static_cast<std::size_t>(count)));
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
  } catch (...) {
    GameDebug::LogError("TcpClient callback failed");
  }
  _delivering = false;
  for (int i = 0; i < count; ++i) TcpReceiveMsg::Recycle(std::move(_batch[i]));
  // Taking events may have made room for a paused connection. The pointer is tested again because
  // the callback may have closed the client.
  if (_connection) _connection->ResumeReceiving();
}

// Queued events stay in place, and _isClosed is untouched, so Connect can be called again.
void TcpClient::Close() {
  if (_connection) {
    _connection->Close();
    _connection.reset();
  }
  _luaCallback.reset();
}

void TcpClient::Release() {
  _isClosed = true;
  if (_connection) _connection->StopReceiving();
  if (auto* manager = NetworkManager::Instance()) {
    manager->RemoveTcpClient(shared_from_this());
  } else {
    Close();
  }
}

void TcpClient::AddReceiveMsg(TcpEvent tcpEvent, std::span<const std::uint8_t> data) {
  TcpBytes bytes;
  if (!data.empty()) {
    // The pool rounds up, so 5 bytes arrive in a 32-byte array; the true length therefore travels
    // beside it. Without data the array stays empty, which Update turns into a null pointer.
    bytes = TcpCacheBuffer::Get(static_cast<int>(data.size()));
    std::memcpy(bytes.data(), data.data(), data.size());
  }
  _events->Add(tcpEvent, std::move(bytes), static_cast<int>(data.size()));
}

std::size_t TcpClient::QueuedEventCount() const { return _events->Count(); }
std::size_t TcpClient::QueuedEventBytes() const { return _events->Bytes(); }

void TcpClient::SetQueueLimits(std::size_t maxFrames, std::size_t maxBytes) {
  _events->SetLimits(maxFrames, maxBytes);
  // Raised limits may end a pause at once, without waiting for the next Update.
  if (_connection) _connection->ResumeReceiving();
}
std::size_t TcpClient::maxQueuedFrames() const { return _events->maxFrames(); }
std::size_t TcpClient::maxQueuedBytes() const { return _events->maxBytes(); }

bool TcpClient::WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const {
  return _events->WaitForCount(count, timeout);
}

}  // namespace tessera
