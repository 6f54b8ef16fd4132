#pragma once
// Pieces shared by the platform tests: an engine on a chosen platform, the
// log recorder, and plugin classes that record their calls (the desktop's
// stand-in for the app's Android plugins).

#include <gtest/gtest.h>

#include <optional>

#include "engine/engine.h"
#include "io/tests/io_test_support.h"
#include "platform/android_java_class.h"

namespace tessera::testing {

struct PluginCall {
  std::string method;
  std::vector<JavaValue> args;
};

// A plugin class that records every call; each method answers with a fixed
// value, or throws when its answer is an exception message.
class RecordingJavaClass : public FunctionJavaClass {
 public:
  using FunctionJavaClass::FunctionJavaClass;
  RecordingJavaClass& Answer(std::string method, JavaValue result) {
    Define(method, [this, method, result](std::span<const JavaValue> args) {
      calls.push_back({method, {args.begin(), args.end()}});
      return result;
    });
    return *this;
  }
  RecordingJavaClass& Fail(std::string method, std::string message) {
    Define(method, [this, method, message](std::span<const JavaValue> args) -> JavaValue {
      calls.push_back({method, {args.begin(), args.end()}});
      throw AndroidJavaException(message);
    });
    return *this;
  }
  std::vector<PluginCall> calls;
};

inline std::shared_ptr<RecordingJavaClass> RegisterPlugin(std::string_view className) {
  auto plugin = std::make_shared<RecordingJavaClass>(std::string(className));
  AndroidJavaRuntime::Register(plugin);
  return plugin;
}

class PlatformTest : public ::testing::Test {
 protected:
  engine::Engine& Start(engine::RuntimePlatform platform) {
    engine_.emplace(engine::EngineConfig{.dataFolder = (root / "data").string(),
                                         .packageFolder = (root / "package").string(),
                                         .platform = platform});
    return *engine_;
  }
  void TearDown() override { engine_.reset(); }

  ScratchFolder root;
  LogRecorder log;
  std::optional<engine::Engine> engine_;
};

}  // namespace tessera::testing
