// An editor's session with the real player: breakpoints in scripts, the
// stopped script's stack (a coroutine's followed by its resumers'),
// variables, expressions and assignments, stepping (into and out of
// coroutines), breaking on script errors, editors attaching one after the
// other.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "debugger/tests/dap_client.h"
#include "player/tests/run_player.h"

namespace fs = std::filesystem;

namespace {

using tessera::debugger::DapChannel;
using tessera::debugger::testing::DapClient;
using tessera::player::testing::RunPlayer;
using tessera::player::testing::RunResult;

// Escapes nothing: the text must hold no double quote or backslash, which is why the expressions
// in these tests use Lua's single quotes.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Runs one player per test in one of two ways. Start launches it on another thread and lets it
// connect to the test, leaving its result in the future `player`; StartListening runs it through
// `pipe` and lets the test connect to it. Finish ends the first kind and EndListening the second,
// and they are not interchangeable.
class DebuggerTest : public ::testing::Test {
 protected:
  // The process id and the test's name in the path keep tests that run side by side out of each
  // other's files. Anything left there by an earlier run is cleared first.
  DebuggerTest()
      : root(fs::temp_directory_path() / ("tessera-debugger-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
  }
  // The wait comes first because the player's thread still uses this object and the player its
  // directory. `pipe` is set here only if a test returned before EndListening, for instance at a
  // failed ASSERT.
  ~DebuggerTest() override {
    if (player.valid()) player.wait();
    if (pipe) pclose(pipe);
    fs::remove_all(root);
  }

  // Starts the player on `scripts`, connecting to a port this test listens
  // on, and returns the editor's side after the handshake.
  std::unique_ptr<DapClient> Start(const std::string& scripts, const std::string& breakpointsJsonPath,
                                   const std::string& lines, bool breakOnErrors = false, int frames = 5) {
    std::string error;
    // Port 0 lets the system pick a free one. The test has to be listening before the player
    // starts, since the port goes into the player's command line.
    auto channel = DapChannel::Listen(0, error);
    EXPECT_TRUE(channel) << error;
    const auto port = channel->port();
    player = std::async(std::launch::async, [this, scripts, port, frames] {
      auto result = RunPlayer("--data " + (root / "data").string() + " --scripts " + scripts + " --frames " +
                              std::to_string(frames) + " --fps 60 --no-wait --debug-connect 127.0.0.1:" +
                              std::to_string(port));
      // Set once the player's process has ended, whatever its status. The client polls it while it
      // waits, so a player that dies early makes the test throw instead of hang.
      ended = true;
      return result;
    });
    auto client = std::make_unique<DapClient>(std::move(channel), [this] { return ended.load(); });
    Handshake(*client, breakpointsJsonPath, lines, breakOnErrors);
    return client;
  }

  // Breakpoints and the error filter go out before configurationDone, which ends the
  // configuration, so that they hold from the first script line. `lines` is pasted into the JSON
  // array as it is: breakpoint objects separated by commas, or an empty string for no breakpoints.
  static void Handshake(DapClient& editor, const std::string& breakpointsJsonPath, const std::string& lines,
                        bool breakOnErrors) {
    DapClient* client = &editor;
    auto init = client->Request("initialize", R"({"adapterID":"tessera","linesStartAt1":true})");
    EXPECT_TRUE(init["success"].GetBool());
    client->WaitEvent("initialized");
    client->Request("attach", "{}");
    auto set = client->Request("setBreakpoints", R"({"source":{"path":)" + Quote(breakpointsJsonPath) +
                                                     R"(},"breakpoints":[)" + lines + "]}");
    EXPECT_TRUE(set["success"].GetBool()) << DapClient::Text(set);
    client->Request("setExceptionBreakpoints", breakOnErrors ? R"({"filters":["error"]})" : R"({"filters":[]})");
    client->Request("configurationDone");
  }

  // The top frame's line after a stop, and the frame's id.
  static int TopLine(DapClient& client, int* frameId = nullptr) {
    auto trace = client.Request("stackTrace", R"({"threadId":1})");
    const auto& frames = trace["body"]["stackFrames"];
    if (frameId) *frameId = frames[0]["id"].GetInt();
    return frames[0]["line"].GetInt();
  }

  // Sends a resume request (continue, next, stepIn, stepOut) and returns the
  // top line of the stop it leads to.
  static int Go(DapClient& client, const std::string& command, int* frameId = nullptr) {
    // The event of the previous stop must have been taken with WaitEvent before this is called.
    // Otherwise it still waits in the client's queue and would be mistaken for the stop this
    // command leads to.
    client.Request(command, R"({"threadId":1})");
    client.WaitEvent("stopped");
    return TopLine(client, frameId);
  }

  // name -> value of a scope ("Locals", "Upvalues") of the frame.
  static std::map<std::string, std::string> Scope(DapClient& client, int frameId, const std::string& name) {
    auto scopes = client.Request("scopes", R"({"frameId":)" + std::to_string(frameId) + "}");
    // Stays empty when the frame has no scope of that name. Callers index the result with [], so a
    // missing scope or variable reads as an empty string and fails the comparison instead of
    // crashing the test.
    std::map<std::string, std::string> out;
    for (const auto& scope : scopes["body"]["scopes"].GetArray()) {
      if (scope["name"].GetString() != name) continue;
      auto vars = client.Request("variables", R"({"variablesReference":)" +
                                                  std::to_string(scope["variablesReference"].GetInt()) + "}");
      for (const auto& v : vars["body"]["variables"].GetArray()) out[v["name"].GetString()] = v["value"].GetString();
    }
    return out;
  }

  // The lines of the stopped stack, top first.
  static std::vector<int> StackLines(DapClient& client) {
    auto trace = client.Request("stackTrace", R"({"threadId":1})");
    std::vector<int> lines;
    for (const auto& f : trace["body"]["stackFrames"].GetArray()) lines.push_back(f["line"].GetInt());
    return lines;
  }

  // The variablesReference of a scope of the frame.
  static int ScopeReference(DapClient& client, int frameId, const std::string& name) {
    auto scopes = client.Request("scopes", R"({"frameId":)" + std::to_string(frameId) + "}");
    for (const auto& scope : scopes["body"]["scopes"].GetArray()) {
      if (scope["name"].GetString() == name) return scope["variablesReference"].GetInt();
    }
    // 0 is the protocol's value for "nothing to expand", so it cannot be confused with a real
    // reference.
    return 0;
  }

  // Returns the error message when the evaluation fails, so a test can check results and expected
  // errors through the same call.
  static std::string Evaluate(DapClient& client, int frameId, const std::string& expression) {
    auto result = client.Request("evaluate", R"({"expression":)" + Quote(expression) +
                                                 R"(,"frameId":)" + std::to_string(frameId) + "}");
    return result["success"].GetBool() ? result["body"]["result"].GetString() : result["message"].GetString();
  }

  // Starts the player listening on a free port for editors; returns the port.
  int StartListening(const std::string& scripts, const std::string& extra = "") {
    pipe = popen((std::string(TESSERA_PLAYER) + " --data " + (root / "data").string() + " --scripts " + scripts +
                  " --fps 60 --no-wait --debug 0 " + extra + " 2>&1")
                     .c_str(),
                 "r");
    int port = 0;
    char line[1024];
    // Reading stops at the line that names the port, as another fgets could block until the player
    // prints again. If the output ends without that line, the port stays 0 and the callers'
    // ASSERT_GT fails. The lines read so far are kept for EndListening.
    while (port == 0 && std::fgets(line, sizeof line, pipe)) {
      listenOutput += line;
      std::sscanf(line, "debugger: listening on 127.0.0.1:%d", &port);
    }
    return port;
  }

  static std::unique_ptr<DapClient> Attach(int port) {
    std::string error;
    auto channel = DapChannel::Connect("127.0.0.1", static_cast<std::uint16_t>(port), error);
    EXPECT_TRUE(channel) << error;
    // There is no future to ask about this player, so `gone` answers false and a wait ends with an
    // error when the channel closes.
    return std::make_unique<DapClient>(std::move(channel), [] { return false; });
  }

  // The listening player's exit status and all it printed.
  RunResult EndListening() {
    // Reads to the end of the output before pclose, so the player is not cut off while it still
    // prints. Clearing `pipe` afterwards keeps the destructor from closing it a second time.
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) listenOutput += line;
    const int status = pclose(pipe);
    pipe = nullptr;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, listenOutput};
  }

  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before a player is started on it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(root / "scripts" / name) << text; }

  // The disconnect releases a stopped game to run its remaining frames, and get() then waits for
  // the process. It also empties the future, so this can be called once per test, and the
  // destructor finds nothing left to wait for.
  RunResult Finish(DapClient& client) {
    client.Request("disconnect");
    return player.get();
  }

  fs::path root;
  FILE* pipe = nullptr;
  std::string listenOutput;
  std::future<RunResult> player;
  std::atomic<bool> ended{false};
};

TEST_F(DebuggerTest, StopsInTheSampleReadsItsVariablesStepsEvaluatesAndContinues) {
  const std::string scripts = std::string(TESSERA_SOURCE_DIR) + "/samples/scripts";
  // game.update's first line, "frames = frames + 1".
  auto client = Start(scripts, scripts + "/main.lua", R"({"line":49})");
  auto stopped = client->WaitEvent("stopped");
  EXPECT_STREQ(stopped["body"]["reason"].GetString(), "breakpoint");
  int frame = 0;
  EXPECT_EQ(TopLine(*client, &frame), 49);
  auto trace = client->Request("stackTrace", R"({"threadId":1})");
  const auto& top = trace["body"]["stackFrames"][0];
  EXPECT_STREQ(top["name"].GetString(), "function <main.lua:48>");  // called by the host, so nameless
  EXPECT_EQ(fs::path(top["source"]["path"].GetString()), (fs::path(scripts) / "main.lua").lexically_normal());

  // At 60 frames a second dt is 1/60 = 0.01666..., and comparing six characters leaves the
  // rounding of the last digits out of it. The stop comes before the line runs, so `frames` is
  // still 0 below.
  EXPECT_EQ(Scope(*client, frame, "Locals")["dt"].substr(0, 6), "0.0166");
  EXPECT_EQ(Scope(*client, frame, "Upvalues")["frames"], "0");

  EXPECT_EQ(Go(*client, "next", &frame), 50);
  // The step has run "frames = frames + 1", so this is 1 * 10 + 1.
  EXPECT_EQ(Evaluate(*client, frame, "frames * 10 + 1"), "11");
  EXPECT_EQ(Evaluate(*client, frame, "engine.Application ~= nil"), "true");
  EXPECT_NE(Evaluate(*client, frame, "nosuch.field").find("attempt to index"), std::string::npos);

  // The breakpoint holds again in the next frame, with the upvalue moved on.
  EXPECT_EQ(Go(*client, "continue", &frame), 49);
  EXPECT_EQ(Scope(*client, frame, "Upvalues")["frames"], "1");

  auto result = Finish(*client);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(result.Has("sample: start")) << result.output;
}

TEST_F(DebuggerTest, StepsIntoACoroutineAndBackToItsResumer) {
  Write("main.lua", R"(local co = coroutine.create(function(a)
  local x = a + 1
  coroutine.yield(x)
  return x * 2
end)
local game = {}
function game.update(dt)
  local ok, v = coroutine.resume(co, 1)
  local after = v
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  // The condition reads an upvalue and a local of the stopped function, and it holds in the first
  // frame because a coroutine that has not started yet is "suspended".
  auto client = Start(scripts, scripts + "/main.lua", R"({"line":8,"condition":"coroutine.status(co) == 'suspended' and dt > 0"})");
  client->WaitEvent("stopped");
  EXPECT_EQ(TopLine(*client), 8);
  int frame = 0;
  EXPECT_EQ(Go(*client, "stepIn", &frame), 2);
  EXPECT_EQ(Scope(*client, frame, "Locals")["a"], "1");
  EXPECT_EQ(Go(*client, "next"), 3);
  // Stepping over the yield leaves the coroutine: the resumer goes on.
  EXPECT_EQ(Go(*client, "next", &frame), 9);
  EXPECT_EQ(Scope(*client, frame, "Locals")["v"], "2");
  // Later frames resume the coroutine to its end and then find it dead. coroutine.resume reports
  // that by returning false instead of raising an error, so the run still ends with status 0.
  auto result = Finish(*client);
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(DebuggerTest, BreaksOnAScriptErrorWithTheStackWhole) {
  Write("main.lua", R"(local game = {}
local function explode(target)
  return target.missing.field
end
function game.update(dt)
  explode({name = "crate"})
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  // There are no breakpoints, so the error filter alone causes the stops. Two frames give the two
  // errors that the test waits for.
  auto client = Start(scripts, scripts + "/main.lua", "", /*breakOnErrors=*/true, 2);
  auto stopped = client->WaitEvent("stopped");
  EXPECT_STREQ(stopped["body"]["reason"].GetString(), "exception");
  EXPECT_NE(std::string(stopped["body"]["text"].GetString()).find("attempt to index"), std::string::npos);
  int frame = 0;
  EXPECT_EQ(TopLine(*client, &frame), 3);
  // The stop comes while the failing function is still on the stack, so its argument can be read.
  // String values are shown in quotes.
  EXPECT_EQ(Evaluate(*client, frame, "target.name"), "\"crate\"");
  client->Request("continue", R"({"threadId":1})");
  // The error goes on to the log as without a debugger, and the next frame errs again.
  client->WaitEvent("stopped");
  auto result = Finish(*client);
  EXPECT_EQ(result.status, 4) << result.output;  // a run with script errors
  EXPECT_TRUE(result.Has("attempt to index")) << result.output;
}

TEST_F(DebuggerTest, ExpandsTablesAndPublishedNativeObjects) {
  Write("main.lua", R"(local game = {}
function game.update(dt)
  local hero = engine.SceneObject.New("Hero")
  local bag = {sword = 3, hero = hero, [1] = "first"}
  print(#bag)
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  auto client = Start(scripts, scripts + "/main.lua", R"({"line":5})", false, 1);
  client->WaitEvent("stopped");
  int frame = 0;
  TopLine(*client, &frame);
  // Goes through the raw replies because the Scope helper keeps values alone, while expanding
  // needs the variablesReference. Index 0 relies on Locals being the first scope listed.
  auto scopes = client->Request("scopes", R"({"frameId":)" + std::to_string(frame) + "}");
  auto locals = client->Request("variables", R"({"variablesReference":)" +
                                                 std::to_string(scopes["body"]["scopes"][0]["variablesReference"].GetInt()) + "}");
  int bagRef = 0;
  for (const auto& v : locals["body"]["variables"].GetArray()) {
    if (std::string(v["name"].GetString()) == "bag") bagRef = v["variablesReference"].GetInt();
  }
  ASSERT_GT(bagRef, 0);
  auto bag = client->Request("variables", R"({"variablesReference":)" + std::to_string(bagRef) + "}");
  const auto& items = bag["body"]["variables"];
  // Pins the order of the listing: the index key first, then "hero" ahead of "sword" although the
  // constructor names sword first. Lua's own traversal promises no order.
  ASSERT_EQ(items.Size(), 3u);
  EXPECT_STREQ(items[0]["name"].GetString(), "[1]");
  EXPECT_STREQ(items[0]["value"].GetString(), "\"first\"");
  EXPECT_STREQ(items[1]["name"].GetString(), "hero");
  EXPECT_STREQ(items[1]["type"].GetString(), "SceneObject");
  auto hero = client->Request("variables", R"({"variablesReference":)" +
                                               std::to_string(items[1]["variablesReference"].GetInt()) + "}");
  std::map<std::string, std::string> fields;
  for (const auto& v : hero["body"]["variables"].GetArray()) fields[v["name"].GetString()] = v["value"].GetString();
  EXPECT_EQ(fields["name"], "\"Hero\"") << DapClient::Text(hero);
  auto result = Finish(*client);
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(DebuggerTest, ListensOnLoopbackForAnEditorToAttach) {
  Write("main.lua", "local game = {}\nfunction game.update(dt)\n  local seen = dt * 60\nend\nreturn game\n");
  const std::string scripts = (root / "scripts").string();
  const int port = StartListening(scripts, "--frames 3");
  ASSERT_GT(port, 0) << listenOutput;
  auto client = Attach(port);
  Handshake(*client, scripts + "/main.lua", R"({"line":3})", false);
  client->WaitEvent("stopped");
  EXPECT_EQ(TopLine(*client), 3);
  client->Request("stepOut", R"({"threadId":1})");
  // Out of update into the host: the next script line is the next frame's.
  client->WaitEvent("stopped");
  EXPECT_EQ(TopLine(*client), 3);
  // Disconnects directly, since Finish would wait on the future that only Start fills in.
  client->Request("disconnect");
  auto result = EndListening();
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(DebuggerTest, EditorsThatLeaveLetTheGameRunAndTheNextOneAttach) {
  Write("main.lua", R"(local game = {}
local frames = 0
function game.update(dt)
  frames = frames + 1
  if done then engine.Application.Quit() end
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  // The run is ended by the script itself, which quits once the last editor has set `done`.
  const int port = StartListening(scripts, "--frames 0");
  ASSERT_GT(port, 0) << listenOutput;
  // One editor says goodbye, the next just goes away; both leave their
  // breakpoint set and the game stopped at it.
  std::string seen = "-1";
  // In the second round no disconnect is sent: `editor` goes out of scope at the end of the loop
  // body, and the connection closes with it.
  for (bool saysGoodbye : {true, false}) {
    auto editor = Attach(port);
    Handshake(*editor, scripts + "/main.lua", R"({"line":4})", true);
    editor->WaitEvent("stopped");
    int frame = 0;
    EXPECT_EQ(TopLine(*editor, &frame), 4);
    const std::string frames = Evaluate(*editor, frame, "frames");
    EXPECT_GT(std::stoi(frames), std::stoi(seen)) << saysGoodbye;
    seen = frames;
    if (saysGoodbye) editor->Request("disconnect");
  }
  // The game runs on: the next editor, with no breakpoints of its own,
  // only stops where it pauses.
  auto second = Attach(port);
  // Names another script on purpose. A setBreakpoints for main.lua would clear a breakpoint left
  // there by the earlier editors, while this way a leftover would show up as a stop with a reason
  // other than "pause".
  Handshake(*second, scripts + "/other.lua", "", false);
  second->Request("pause", R"({"threadId":1})");
  auto stopped = second->WaitEvent("stopped");
  EXPECT_STREQ(stopped["body"]["reason"].GetString(), "pause");
  int frame = 0;
  TopLine(*second, &frame);
  EXPECT_GT(std::stoi(Evaluate(*second, frame, "frames")), std::stoi(seen));
  Evaluate(*second, frame, "done = true");
  second->Request("continue", R"({"threadId":1})");
  auto result = EndListening();
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(DebuggerTest, ACoroutinesStackGoesOnWithItsResumersAndSteppingFollowsTheYields) {
  Write("main.lua", R"(local function inner(n)
  local depth = n
  return coroutine.yield(depth)
end
local worker = coroutine.wrap(function(start)
  local got = inner(start)
  return got
end)
local co = coroutine.create(function(a)
  local v = worker(a + 1)
  coroutine.yield(v)
end)
local game = {}
function game.update(dt)
  local ok, v = coroutine.resume(co, 1)
  local after = v
  print("wrapped: " .. select(2, pcall(coroutine.wrap(function() error("boom") end))))
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  auto client = Start(scripts, scripts + "/main.lua", R"({"line":2})", false, 2);
  client->WaitEvent("stopped");
  // inner, the wrapped function, the coroutine that called it, update.
  EXPECT_EQ(StackLines(*client), (std::vector<int>{2, 6, 10, 15}));
  EXPECT_EQ(Scope(*client, 3, "Locals")["a"], "1");
  EXPECT_EQ(Scope(*client, 4, "Locals")["dt"].substr(0, 6), "0.0166");
  EXPECT_EQ(Evaluate(*client, 3, "a * 10"), "10");
  // Out of inner, which yields: out of both coroutines' resumes, into the outer one.
  EXPECT_EQ(Go(*client, "stepOut"), 11);
  EXPECT_EQ(StackLines(*client), (std::vector<int>{11, 15}));
  EXPECT_EQ(Go(*client, "next"), 16);
  EXPECT_EQ(StackLines(*client), (std::vector<int>{16}));
  auto result = Finish(*client);
  EXPECT_EQ(result.status, 0) << result.output;
  // Errors through a wrapped coroutine read as without the debugger.
  auto plain = RunPlayer("--data " + (root / "data").string() + " --scripts " + scripts + " --frames 1 --no-wait");
  const auto wrapped = plain.output.substr(plain.output.find("wrapped: "));
  EXPECT_TRUE(result.Has(wrapped.substr(0, wrapped.find('\n')))) << result.output << plain.output;
}

TEST_F(DebuggerTest, AssignmentsInAFrameReachTheScriptWhenItGoesOn) {
  Write("main.lua", R"(local game = {}
local speed = 1
local bag = {n = 1}
function game.update(dt)
  local hp, missing = 10, nil
  local shown = hp + speed + bag.n
  print("shown " .. shown .. " missing " .. tostring(missing))
end
return game
)");
  const std::string scripts = (root / "scripts").string();
  auto client = Start(scripts, scripts + "/main.lua", R"({"line":6},{"line":7})", false, 1);
  client->WaitEvent("stopped");
  int frame = 0;
  EXPECT_EQ(TopLine(*client, &frame), 6);
  Evaluate(*client, frame, "hp = hp * 5");
  Evaluate(*client, frame, "speed = speed + 1");
  Evaluate(*client, frame, "missing = 'found'");  // a local holding nil, not a global
  // rawget keeps a metatable on _G from answering. The nil shows that the assignment went to the
  // local and created no global.
  EXPECT_EQ(Evaluate(*client, frame, "rawget(_G, 'missing')"), "nil");
  // setVariable on a scope and on a table's field.
  auto set = client->Request("setVariable", R"({"variablesReference":)" +
                                                std::to_string(ScopeReference(*client, frame, "Upvalues")) +
                                                R"(,"name":"speed","value":"speed * 10"})");
  ASSERT_TRUE(set["success"].GetBool()) << DapClient::Text(set);
  EXPECT_STREQ(set["body"]["value"].GetString(), "20");
  int bagRef = 0;
  auto upvalues = client->Request("variables", R"({"variablesReference":)" +
                                                   std::to_string(ScopeReference(*client, frame, "Upvalues")) + "}");
  for (const auto& v : upvalues["body"]["variables"].GetArray()) {
    if (std::string(v["name"].GetString()) == "bag") bagRef = v["variablesReference"].GetInt();
  }
  ASSERT_GT(bagRef, 0);
  set = client->Request("setVariable", R"({"variablesReference":)" + std::to_string(bagRef) +
                                           R"(,"name":"n","value":"hp + 1"})");
  EXPECT_STREQ(set["body"]["value"].GetString(), "51") << DapClient::Text(set);
  // A name the scope does not have must be refused, not created as a new variable.
  set = client->Request("setVariable", R"({"variablesReference":)" +
                                           std::to_string(ScopeReference(*client, frame, "Locals")) +
                                           R"(,"name":"nosuch","value":"1"})");
  EXPECT_FALSE(set["success"].GetBool());

  EXPECT_EQ(Go(*client, "continue", &frame), 7);
  EXPECT_EQ(Scope(*client, frame, "Locals")["shown"], "121");  // 50 + 20 + 51
  auto result = Finish(*client);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(result.Has("shown 121 missing found")) << result.output;
}

}  // namespace
