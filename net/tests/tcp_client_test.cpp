/*
 * Exercises TcpClient against real loopback sockets, with a peer object playing the server. The
 * client's I/O thread queues events, and they reach the recorder only when Update runs on the test
 * thread. Tests therefore first wait with WaitForEvents or DeliverAtLeast and then compare the
 * recorded events exactly, order included. The fixture compares the pool counts from before and
 * after each test, so a test that packs frames itself has to recycle them too.
 */
#include "net/tcp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/tcp_cache_buffer.h"
#include "net/tcp_parser.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_send_msg.h"
#include "net/tests/loopback_peer.h"

namespace tessera {
namespace {

using testing::Bytes;
using testing::DeliverAtLeast;
using testing::EventRecorder;
using testing::LoopbackListener;
using testing::LoopbackPeer;
using testing::RecordedEvent;

const std::string kNotConnected = "TCP Receive Error! 未与服务器建立连接";

// Every test ends with every pooled buffer and record back in its pool.
class TcpClientTest : public ::testing::Test {
 protected:
  // The pools are shared by the whole process, so the counts are kept as a baseline rather than
  // expected to be zero. The `client` member is created before this runs: a pooled object taken by
  // New itself would be part of the baseline and show up as a difference in TearDown.
  void SetUp() override {
    TcpParser::ResetCipher();
    buffers = TcpCacheBuffer::OutstandingCount();
    records = TcpReceiveMsg::msgQueue().OutstandingCount();
    sends = TcpSendMsg::msgQueue().OutstandingCount();
  }
  void TearDown() override {
    client.reset();  // the last client: the I/O thread finishes and joins
    EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), buffers);
    EXPECT_EQ(TcpReceiveMsg::msgQueue().OutstandingCount(), records);
    EXPECT_EQ(TcpSendMsg::msgQueue().OutstandingCount(), sends);
    TcpParser::ResetCipher();
  }

  // Connects `client` to a fresh listener and returns the accepted peer,
  // with ConnnectSuccess already delivered.
  LoopbackPeer Connected(LoopbackListener& listener, const std::string& host = "127.0.0.1") {
    // Attached before Connect, so that the recorder is in place when the connect event is
    // delivered.
    recorder.Attach(*client);
    EXPECT_EQ(client->Connect(host, listener.port()), std::nullopt);
    LoopbackPeer peer = listener.Accept();
    EXPECT_TRUE(DeliverAtLeast(*client, recorder, 1));
    EXPECT_EQ(recorder.events.at(0), (RecordedEvent{TcpEvent::ConnnectSuccess, std::nullopt}));
    EXPECT_TRUE(client->IsConnected());
    // Both lists are emptied, so a test's indexes and call sizes start after the connect event.
    recorder.events.clear();
    recorder.callSizes.clear();
    return peer;
  }

  std::shared_ptr<TcpClient> client = TcpClient::New();
  EventRecorder recorder;
  long buffers = 0, records = 0, sends = 0;
};

TEST_F(TcpClientTest, ExchangesExactPayloadsBothWaysOverIpv4Ipv6AndNames) {
  for (const char* host : {"127.0.0.1", "::1", "localhost"}) {
    SCOPED_TRACE(host);
    client = TcpClient::New();
    recorder = {};
    // The listener has to use the address family the host leads to: "::1" needs an IPv6 listener,
    // while "localhost" is expected to reach the one on 127.0.0.1.
    LoopbackListener listener(std::string(host) == "::1" ? "::1" : "127.0.0.1");
    LoopbackPeer peer = Connected(listener, host);
    EXPECT_EQ(client->serverIp(), host);
    EXPECT_EQ(client->serverPort(), listener.port());

    std::vector<std::vector<std::uint8_t>> payloads;
    // The sizes run from a single byte to 65535, the largest value the two-byte length field can
    // hold.
    for (std::size_t n : {1u, 10u, 13u, 33u, 4196u, 8193u, 65535u}) {
      std::vector<std::uint8_t> p(n);
      // Mixing n into the pattern makes payloads differ in content as well as length: the one of
      // 10 bytes starts with 10, the one of 13 bytes with 13. Swapped or shifted frames would not
      // compare equal.
      for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + n);
      payloads.push_back(p);
    }
    for (auto& p : payloads) client->Send(p);
    for (auto& p : payloads) EXPECT_EQ(peer.ReadFrame(), p);

    // The data handed to the script is exactly the payload although its
    // pooled buffer is longer.
    for (auto& p : payloads) peer.SendFrame(p);
    ASSERT_TRUE(DeliverAtLeast(*client, recorder, payloads.size()));
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      EXPECT_EQ(recorder.events[i].tcpEvent, TcpEvent::ReceiveMessage);
      EXPECT_EQ(recorder.events[i].data, std::string(payloads[i].begin(), payloads[i].end()));
    }
  }
}

TEST_F(TcpClientTest, DeliversAtMostOneHundredEventsPerUpdateInOrder) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 250; ++i) {
    std::string text = "frame " + std::to_string(i);
    TcpBytes frame;
    int length = TcpParser::Pack(Bytes(text), frame);
    // Pack returns the frame's length, and the pooled buffer may be longer. Only the first
    // `length` bytes belong on the wire; the rest would be read as further frames.
    stream.insert(stream.end(), frame.begin(), frame.begin() + length);
    TcpCacheBuffer::Recycle(std::move(frame));
  }
  peer.SendRaw(stream);
  // Waiting for the full 250 makes the split exact; an update on a partly filled queue would
  // deliver a smaller batch.
  ASSERT_TRUE(client->WaitForEvents(250, std::chrono::seconds(5)));
  client->Update();
  EXPECT_EQ(recorder.callSizes, (std::vector<std::size_t>{100}));
  client->Update();
  client->Update();
  // The fourth update finds an empty queue and adds no entry to callSizes: the callback is not
  // called with an empty span.
  client->Update();
  EXPECT_EQ(recorder.callSizes, (std::vector<std::size_t>{100, 100, 50}));
  ASSERT_EQ(recorder.events.size(), 250u);
  for (int i = 0; i < 250; ++i) EXPECT_EQ(recorder.events[i].data, "frame " + std::to_string(i));
}

TEST_F(TcpClientTest, EventsQueuedBeforeTheCallbackIsSetArriveInOrder) {
  LoopbackListener listener;
  ASSERT_EQ(client->Connect("127.0.0.1", listener.port()), std::nullopt);
  LoopbackPeer peer = listener.Accept();
  peer.SendFrame("one");
  peer.SendFrame("two");
  // Three events are expected: the connect success and the two frames.
  ASSERT_TRUE(client->WaitForEvents(3, std::chrono::seconds(5)));
  client->Update();  // no callback: nothing is lost
  recorder.Attach(*client);
  client->Update();
  EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::ConnnectSuccess, std::nullopt},
                                                         {TcpEvent::ReceiveMessage, "one"},
                                                         {TcpEvent::ReceiveMessage, "two"}}));
}

TEST_F(TcpClientTest, ConnectFailuresAreQueuedInOrder) {
  recorder.Attach(*client);
  // A closed port: the platform's refusal, then the receive that finds no connection.
  ASSERT_EQ(client->Connect("127.0.0.1", testing::ClosedLoopbackPort()), std::nullopt);
  // One failed attempt gives two events, because the receive that follows the refused connect
  // reports its own error.
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, 2));
  EXPECT_EQ(recorder.events[0], (RecordedEvent{TcpEvent::ConnnectFail, "Connection refused"}));
  EXPECT_EQ(recorder.events[1], (RecordedEvent{TcpEvent::Exception, kNotConnected}));
  EXPECT_FALSE(client->IsConnected());

  // Failures before any socket work: Connect returns the text and queues it.
  // (A 70-letter label is refused by the resolver itself, without a query.)
  const std::string unknownHost = std::string(70, 'a') + ".invalid";
  struct Case {
    std::string host;
    int port;
  };
  // An unresolvable name, an empty host, and two ports on either side of the valid range of 0 to
  // 65535.
  for (const Case& c : {Case{unknownHost, 80}, Case{"", 80}, Case{"127.0.0.1", 70000}, Case{"127.0.0.1", -1}}) {
    client = TcpClient::New();
    recorder = {};
    recorder.Attach(*client);
    auto failure = client->Connect(c.host, c.port);
    ASSERT_TRUE(failure.has_value()) << c.host << ":" << c.port;
    EXPECT_FALSE(failure->empty());
    // The failure is queued before Connect returns, so one update without waiting is enough. The
    // event must carry the very text that Connect returned, and no Exception follows it as it does
    // for a refused port.
    client->Update();
    EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::ConnnectFail, *failure}}));
  }
}

TEST_F(TcpClientTest, SendsThatCannotBeFramedAreRefusedAndNothingIsSent) {
  recorder.Attach(*client);
  client->Send(Bytes("early"));
  client->Update();
  EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::SendFail, "TCP Send Error! 没有连接到服务器"}}));

  LoopbackListener listener;
  recorder = {};
  LoopbackPeer peer = Connected(listener);
  // One byte more than the length field can express. Cut to 16 bits, 65536 would become 0 and the
  // payload would be taken for further frames.
  client->Send(std::vector<std::uint8_t>(65536, 1));
  client->Send({});
  client->Send(Bytes("after"));
  // That "after" is the first frame to arrive shows that neither refused send put a byte on the
  // wire, and that the connection survived both.
  EXPECT_EQ(peer.ReadFrame(), Bytes("after"));
  client->Update();
  EXPECT_EQ(recorder.events,
            (std::vector<RecordedEvent>{{TcpEvent::SendFail, "TCP Send Error! 数据包过长: length 65536 > 65535"},
                                        {TcpEvent::SendFail, "参数错误，无法生成数据包: data -1 length 0"}}));
}

TEST_F(TcpClientTest, OrderlyCloseByTheServerRaisesDisconnectOnceAndEndsReceiving) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  peer.SendFrame("last words");
  // A zero-length header in between carries no frame and stalls nothing.
  peer.SendRaw(std::vector<std::uint8_t>{0, 0});
  peer.SendFrame("really last");
  peer.ShutdownSend();
  // Three events, not four: the bare zero header between the two frames must not turn into an
  // empty message.
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, 3));
  EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::ReceiveMessage, "last words"},
                                                         {TcpEvent::ReceiveMessage, "really last"},
                                                         {TcpEvent::Disconnect, std::nullopt}}));
  EXPECT_FALSE(client->IsConnected());
  // Nothing may follow the Disconnect, neither a second one nor an Exception from another receive.
  EXPECT_EQ(client->QueuedEventCount(), 0u);
  client->Send(Bytes("too late"));
  client->Update();
  EXPECT_EQ(recorder.events.back(), (RecordedEvent{TcpEvent::SendFail, "TCP Send Error! 没有连接到服务器"}));
}

TEST_F(TcpClientTest, ResetMidFrameDeliversTheCompleteFramesOnly) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  peer.SendFrame("whole");
  TcpBytes frame;
  int length = TcpParser::Pack(std::vector<std::uint8_t>(500, 9), frame);
  // A payload of 500 makes a frame of 502 bytes, so 251 are sent: the full header and 249 bytes of
  // payload.
  peer.SendRaw(std::span(frame).first(static_cast<std::size_t>(length) / 2));
  TcpCacheBuffer::Recycle(std::move(frame));
  peer.Reset();
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, 2));
  EXPECT_EQ(recorder.events[0], (RecordedEvent{TcpEvent::ReceiveMessage, "whole"}));
  EXPECT_EQ(recorder.events[1], (RecordedEvent{TcpEvent::Exception, "Connection reset by peer"}));
  // The reset ends the stream with a single Exception. The half frame is dropped and no Disconnect
  // is added.
  EXPECT_EQ(recorder.events.size(), 2u);
  EXPECT_FALSE(client->IsConnected());
}

TEST_F(TcpClientTest, LengthFieldLargerThanWhatFollowsDeliversNothing) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  peer.SendRaw(std::vector<std::uint8_t>{0x03, 0xE8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // 1000 announced, 10 sent
  peer.ShutdownSend();
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, 1));
  // The ten bytes of the unfinished frame are discarded. An orderly end reports only Disconnect,
  // even when it comes in the middle of a frame.
  EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::Disconnect, std::nullopt}}));
}

TEST_F(TcpClientTest, RandomGarbageIsCutExactlyAsTheFormatSays) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  // The fixed seed gives the same bytes and chunk sizes on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  std::vector<std::uint8_t> garbage(200000);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(random());
  // Small length fields now and then so that many frames are complete.
  for (std::size_t at = 0; at + 1 < garbage.size(); at += 997) garbage[at] = 0;

  // The reference cut: header, payload, unscramble; zero headers carry nothing.
  std::vector<RecordedEvent> expected;
  // Walks the stream as the client must: a header of 0x00 0x05 means a payload of 5 and puts the
  // next header 7 bytes on, while a zero header moves on by 2. The first frame reaching past the
  // end stops the walk, as its remaining bytes never come.
  for (std::size_t at = 0; at + 2 <= garbage.size();) {
    std::size_t n = static_cast<std::size_t>(garbage[at] << 8 | garbage[at + 1]);
    if (at + 2 + n > garbage.size()) break;
    if (n > 0) {
      std::vector<std::uint8_t> payload(garbage.begin() + at + 2, garbage.begin() + at + 2 + n);
      // Unscrambles with TcpParser itself, so this test pins down where frames are cut and not
      // what the cipher does.
      TcpParser::XorData(payload, 0, static_cast<int>(n));
      expected.push_back({TcpEvent::ReceiveMessage, std::string(payload.begin(), payload.end())});
    }
    at += 2 + n;
  }
  expected.push_back({TcpEvent::Disconnect, std::nullopt});

  for (std::size_t at = 0; at < garbage.size();) {
    // Chunks of 1 to 3000 bytes let a send end inside a header or a payload. The last chunk is
    // limited to what is left.
    std::size_t chunk = std::min<std::size_t>(1 + random() % 3000, garbage.size() - at);
    peer.SendRaw(std::span(garbage).subspan(at, chunk));
    at += chunk;
  }
  peer.ShutdownSend();
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, expected.size()));
  EXPECT_EQ(recorder.events, expected);
}

TEST_F(TcpClientTest, StalledPeerNeverBlocksTheMainThreadAndCloseReturnsEveryBuffer) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  // The peer reads nothing, and 16 MB is far more than the socket buffers
  // hold: the writes stay pending on the I/O thread while Send keeps
  // returning at once.
  std::vector<std::uint8_t> payload(8000, 0x42);
  // 2000 payloads of 8000 bytes are 16,000,000 bytes. If Send waited for the peer, this loop would
  // never end, since nobody reads on the other side.
  for (int i = 0; i < 2000; ++i) client->Send(payload);
  client->Update();
  // A backlog is not an error: no SendFail is queued and the connection stays up.
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(client->IsConnected());
  // Closing with writes still pending must give their buffers and send records back; the counts in
  // TearDown check that.
  client->Close();
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(peer.ReadsEndOfStream());
}

TEST_F(TcpClientTest, ReleaseStopsDeliveryAndReceivingAtOnce) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  client->Release();
  EXPECT_TRUE(client->isClosed());
  peer.SendFrame("unseen");
  // The recorder is still attached, so its empty list shows that a released client delivers
  // nothing even when it is updated.
  client->Update();
  EXPECT_TRUE(recorder.events.empty());
  // Without a manager Release closes at once.
  EXPECT_TRUE(peer.ReadsEndOfStream());
}

TEST_F(TcpClientTest, ManyFramesInMixedSizesArriveOnceAndInOrder) {
  LoopbackListener listener;
  LoopbackPeer peer = Connected(listener);
  std::mt19937 random(7);
  constexpr int kFrames = 3000;
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < kFrames; ++i) {
    // Each frame starts with its number and a colon. The filler is letters only, so the first
    // colon ends the number; at most 4 + 1 + 2999 bytes also keeps the text far below the 65535
    // limit.
    std::string text = std::to_string(i) + ":" + std::string(random() % 3000, static_cast<char>('a' + i % 26));
    TcpBytes frame;
    int length = TcpParser::Pack(Bytes(text), frame);
    stream.insert(stream.end(), frame.begin(), frame.begin() + length);
    TcpCacheBuffer::Recycle(std::move(frame));
  }
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t chunk = std::min<std::size_t>(1 + random() % 20000, stream.size() - at);
    peer.SendRaw(std::span(stream).subspan(at, chunk));
    at += chunk;
  }
  ASSERT_TRUE(DeliverAtLeast(*client, recorder, kFrames));
  // DeliverAtLeast may return with more than it was asked for, so the exact count is what rules
  // out duplicates.
  ASSERT_EQ(recorder.events.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    const std::string& data = *recorder.events[i].data;
    ASSERT_EQ(data.substr(0, data.find(':')), std::to_string(i));
  }
}

// A server flooding frames faster than scripts take them: the client stops
// reading at its queue limits, so the queue stays bounded, and every frame
// still arrives once and in order.
TEST_F(TcpClientTest, AFloodIsHeldBackAtTheQueueLimitsAndNothingIsLostOrReordered) {
  // Each case sets one limit low and the other to 1 << 30, out of reach, so that only the limit
  // under test can hold the reading back.
  struct Case {
    const char* name;
    std::size_t maxFrames, maxBytes, payloadSize, frames;
  } cases[] = {
      {"frame limit", 100, 1 << 30, 8, 60000},
      {"byte limit", 1 << 30, 64 * 1024, 1000, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client = TcpClient::New();
    recorder = {};
    // Set before connecting, so the limits already apply to the first read.
    client->SetQueueLimits(c.maxFrames, c.maxBytes);
    LoopbackListener listener;
    LoopbackPeer peer = Connected(listener);
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < c.frames; ++i) {
      std::string payload = std::to_string(i);
      // Pads the number with dots, for example "59999..." at 8 bytes. The largest number has five
      // digits, so at least one dot marks where it ends.
      payload.resize(c.payloadSize, '.');
      TcpBytes frame;
      const int length = TcpParser::Pack(Bytes(payload), frame);
      stream.insert(stream.end(), frame.begin(), frame.begin() + length);
      TcpCacheBuffer::Recycle(std::move(frame));
    }
    // The stream goes out on its own thread because the send can block once the client stops
    // reading and the socket buffers are full. Sent from this thread, it would wait for updates
    // that could no longer run.
    std::thread server([&] { peer.SendRaw(stream); });

    std::size_t next = 0, mostFrames = 0, mostBytes = 0;
    bool inOrder = true;
    client->SetCallback([&](std::span<const TcpEventView> events) {
      for (const TcpEventView& e : events) {
        const std::string text(e.text());
        // Once a frame is wrong the flag stays false, while `next` still counts on, so lost frames
        // and reordered ones are told apart by the two checks after the loop.
        inOrder = inOrder && e.tcpEvent == TcpEvent::ReceiveMessage && text.substr(0, text.find('.')) ==
                                                                             std::to_string(next);
        ++next;
      }
    });
    // The queue is measured right before each update empties part of it. The time limit on the
    // wait ends the loop when frames stop coming.
    while (next < c.frames && client->WaitForEvents(1, std::chrono::seconds(10))) {
      mostFrames = std::max(mostFrames, client->QueuedEventCount());
      mostBytes = std::max(mostBytes, client->QueuedEventBytes());
      client->Update();
    }
    server.join();
    EXPECT_EQ(next, c.frames);
    EXPECT_TRUE(inOrder);
    // Over a limit by at most what one socket read completes.
    const std::size_t frameSize = c.payloadSize + 2;
    // A read of BUFFER_SIZE bytes holds BUFFER_SIZE / frameSize whole frames, and the extra one is
    // a frame begun by an earlier read. The min keeps the bound meaningful when the frame limit is
    // out of reach.
    EXPECT_LE(mostFrames, std::min(c.frames, c.maxFrames + TcpClient::BUFFER_SIZE / frameSize + 1));
    // The same reasoning in bytes: a read adds at most BUFFER_SIZE, plus the payload of one frame
    // that was mostly received before.
    EXPECT_LE(mostBytes, c.maxBytes + TcpClient::BUFFER_SIZE + c.payloadSize);
    client->Close();
  }
}

TEST_F(TcpClientTest, ConnectingAgainClosesTheOldConnectionAndStartsAFreshStream) {
  LoopbackListener first;
  LoopbackPeer oldPeer = Connected(first);
  // Half a frame on the old connection must not leak into the new one.
  oldPeer.SendRaw(std::vector<std::uint8_t>{0x00, 0x10, 1, 2, 3});
  LoopbackListener second;
  ASSERT_EQ(client->Connect("127.0.0.1", second.port()), std::nullopt);
  EXPECT_TRUE(oldPeer.ReadsEndOfStream());
  LoopbackPeer peer = second.Accept();
  peer.SendFrame("fresh");
  // The old stream announced 16 bytes (0x0010) and sent 3. Had they been kept, the 7 bytes of the
  // new frame would only bring the total to 10, no message would complete, and this wait for two
  // events would time out.
  ASSERT_TRUE(client->WaitForEvents(2, std::chrono::seconds(5)));
  client->Update();  // the callback went with the old connection
  EXPECT_TRUE(recorder.events.empty());
  recorder.Attach(*client);
  // The events queued while no callback was set are still there and belong to the new connection
  // alone.
  client->Update();
  EXPECT_EQ(recorder.events, (std::vector<RecordedEvent>{{TcpEvent::ConnnectSuccess, std::nullopt},
                                                         {TcpEvent::ReceiveMessage, "fresh"}}));
}

TEST_F(TcpClientTest, CallbackErrorsAreLoggedAndItsEventsConsumed) {
  LoopbackListener listener;
  recorder.Attach(*client);
  ASSERT_EQ(client->Connect("127.0.0.1", listener.port()), std::nullopt);
  LoopbackPeer peer = listener.Accept();
  ASSERT_TRUE(client->WaitForEvents(1, std::chrono::seconds(5)));
  int calls = 0;
  // Replaces the recorder with a callback that throws. The exception must not leave Update, or the
  // test would end there.
  client->SetCallback([&](std::span<const TcpEventView>) {
    ++calls;
    throw std::runtime_error("script error");
  });
  client->Update();
  client->Update();
  // The second update makes no further call, because the event was taken off the queue although
  // its callback failed.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(client->QueuedEventCount(), 0u);

  // Replacing the callback from inside it, and closing from inside it, are safe.
  peer.SendFrame("a");
  ASSERT_TRUE(client->WaitForEvents(1, std::chrono::seconds(5)));
  client->SetCallback([&](std::span<const TcpEventView> events) {
    EXPECT_EQ(events.size(), 1u);
    // Replaces the callback while it is still running. The lines below still use what this lambda
    // captured, so the client has to keep the running callable alive until it returns.
    client->SetCallback([](std::span<const TcpEventView>) {});
    client->Close();
    client->Update();  // nested: does nothing
  });
  client->Update();
  // The close made inside the callback holds after the outer update has finished its own work.
  EXPECT_FALSE(client->IsConnected());
}

}  // namespace
}  // namespace tessera
