#pragma once
// A small editor for tests: sends Debug Adapter Protocol requests over a
// DapChannel and waits for their answers, keeping the events in between.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "debugger/dap_channel.h"

namespace tessera::debugger::testing {

class DapClient {
 public:
  // `gone` tells when the player has ended (a player that never connects
  // then fails the test instead of holding it).
  DapClient(std::unique_ptr<DapChannel> channel, std::function<bool()> gone)
      : channel_(std::move(channel)), gone_(std::move(gone)) {}

  DapChannel& channel() { return *channel_; }

  // Sends the request and returns its response (arguments as JSON text).
  rapidjson::Document Request(const std::string& command, const std::string& arguments = "{}") {
    while (!channel_->connected()) {
      channel_->Wait(std::chrono::milliseconds(100));
      if (gone_()) throw std::runtime_error("the player ended without connecting");
    }
    const int seq = ++seq_;
    channel_->Send("{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" + command +
                   "\",\"arguments\":" + arguments + "}");
    for (;;) {
      rapidjson::Document message = Next();
      if (IsType(message, "response") && message["request_seq"].GetInt() == seq) return message;
      events_.push_back(Text(message));
    }
  }

  // The next event of that name (earlier other events are dropped).
  rapidjson::Document WaitEvent(const std::string& name) {
    for (;;) {
      rapidjson::Document message;
      if (!events_.empty()) {
        message.Parse(events_.front().c_str());
        events_.pop_front();
      } else {
        message = Next();
      }
      if (IsType(message, "event") && std::string(message["event"].GetString()) == name) return message;
    }
  }

  static std::string Text(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
  }

 private:
  static bool IsType(const rapidjson::Document& m, const char* type) {
    return m.IsObject() && m.HasMember("type") && std::string(m["type"].GetString()) == type;
  }

  // Waits for the player's next message; throws when it went away.
  rapidjson::Document Next() {
    for (;;) {
      if (auto body = channel_->Wait(std::chrono::milliseconds(100))) {
        rapidjson::Document message;
        message.Parse(body->c_str());
        return message;
      }
      if (!channel_->open() || gone_()) throw std::runtime_error("the player closed the debugging connection");
    }
  }

  std::unique_ptr<DapChannel> channel_;
  std::function<bool()> gone_;
  std::deque<std::string> events_;
  int seq_ = 0;
};

}  // namespace tessera::debugger::testing
