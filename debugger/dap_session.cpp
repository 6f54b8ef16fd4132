/*
 * Turns an editor's JSON requests into calls on the ScriptDebugger and its answers into replies
 * and events. Handle does this for each message, whether it arrives before the game starts
 * (WaitForEditor), once per frame (Poll) or while a script is held (OnStop). Breakpoints and the
 * error setting are kept in the session as well as passed on, because they may arrive before
 * Attach has created the debugger. Replies and events share one sequence counter. When the channel
 * closes, EditorLeft clears the debugger's settings and asks the channel to listen again.
 */
#include "debugger/dap_session.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "logging/game_debug.h"

namespace tessera::debugger {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
// The editor is shown a single thread, so stop events and the thread list must use the same id.
constexpr int kThreadId = 1;
// Bounds each wait for a message, so that idle gets its turn at least between such waits.
constexpr auto kWait = std::chrono::milliseconds(20);

// A missing member or one of another type reads as empty, so Handle needs no checks of its own.
// The first test is needed because FindMember may only be called on an object.
std::string StringOf(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return {};
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : std::string();
}

int IntOf(const rapidjson::Value& object, const char* key) {
  if (!object.IsObject()) return 0;
  auto it = object.FindMember(key);
  return it != object.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

// "value" for a variable (set or listed), "result" for an evaluation.
void WriteValueFields(Writer& w, const VariableInfo& v, const char* valueKey) {
  w.Key(valueKey);
  w.String(v.value.c_str());
  w.Key("type");
  w.String(v.type.c_str());
  w.Key("variablesReference");
  w.Int(v.reference);
}

void WriteVariable(Writer& w, const VariableInfo& v) {
  w.StartObject();
  w.Key("name");
  w.String(v.name.c_str());
  WriteValueFields(w, v, "value");
  w.EndObject();
}

const char* ReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Step: return "step";
    case StopReason::Pause: return "pause";
    case StopReason::Error: return "exception";
  }
  return "pause";
}

}  // namespace

DapSession::DapSession(std::unique_ptr<DapChannel> channel, Options options)
    : channel_(std::move(channel)), options_(std::move(options)) {}

DapSession::~DapSession() = default;

// With the root "/game/scripts", the chunk "ui/menu.lua" becomes "/game/scripts/ui/menu.lua". An
// empty root leaves the chunk name as it is.
std::string DapSession::PathOf(const std::string& chunk) const {
  if (options_.sourceRoot.empty() || chunk.empty()) return chunk;
  return options_.sourceRoot + "/" + chunk;
}

void DapSession::Send(const std::string& body) { channel_->Send(body); }

// Both arguments are pasted in unescaped: the event name must need no escaping and bodyJson must
// already be valid JSON.
void DapSession::Event(const std::string& event, const std::string& bodyJson) {
  Send("{\"seq\":" + std::to_string(++sequence_) + ",\"type\":\"event\",\"event\":\"" + event +
       "\",\"body\":" + bodyJson + "}");
}

bool DapSession::WaitForEditor() {
  // A listening channel counts as open before anyone has connected, so this waits for the first
  // editor without a time limit.
  while (!configured_ && channel_->open()) {
    if (auto message = channel_->Wait(kWait)) Handle(*message);
    if (options_.idle) options_.idle();
  }
  return configured_;
}

void DapSession::Attach(lua::LuaState& state) {
  debugger_ = std::make_unique<ScriptDebugger>(
      state, [this](StopReason reason, const std::string& text) { OnStop(reason, text); });
  // Requests handled before this point could only be stored in the session; the new debugger gets
  // them now, before it runs any script for the editor.
  for (const auto& [path, list] : breakpoints_) debugger_->SetBreakpoints(path, list);
  debugger_->SetBreakOnErrors(breakOnErrors_);
  if (pauseRequested_) debugger_->Pause();
}

void DapSession::Poll() {
  while (auto message = channel_->Poll()) Handle(*message);
  if (!channel_->open()) EditorLeft();
}

// Only the first editor holds the game's start; a later one attaches to the
// running game.
void DapSession::EditorLeft() {
  // Once no other editor can come, the channel stays closed and Poll calls this every frame; the
  // flag keeps the clean-up from repeating.
  if (editorGone_) return;
  ForgetEditor();
  editorGone_ = !channel_->ListenAgain();
}

// Called by the debugger from inside the stopped script's call, so the script stays held until
// this returns. The loop ends when a handled request resumes the debugger or when the channel
// closes; in the second case EditorLeft resumes it.
void DapSession::OnStop(StopReason reason, const std::string& text) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  w.Key("reason");
  w.String(ReasonText(reason));
  w.Key("threadId");
  w.Int(kThreadId);
  w.Key("allThreadsStopped");
  w.Bool(true);
  if (!text.empty()) {
    w.Key("text");
    w.String(text.c_str());
  }
  w.EndObject();
  Event("stopped", buffer.GetString());
  while (debugger_->stopped() && channel_->open()) {
    if (auto message = channel_->Wait(kWait)) Handle(*message);
    if (options_.idle) options_.idle();
  }
  if (!channel_->open()) EditorLeft();
}

// The game runs on as if no editor had come: no breakpoints, no held script.
void DapSession::ForgetEditor() {
  breakOnErrors_ = false;
  if (debugger_) {
    // An empty list removes a path's breakpoints. The map is cleared only afterwards, because its
    // keys are needed here.
    for (const auto& [path, _] : breakpoints_) debugger_->SetBreakpoints(path, {});
    debugger_->SetBreakOnErrors(false);
    // Lets a held script go; after a disconnect request this is also what ends the loop in OnStop.
    if (debugger_->stopped()) debugger_->Continue();
  }
  breakpoints_.clear();
}

// Each branch writes its members into one open body object, or sets success and failure. The reply
// around that body is built once at the end, so every request that passes the first checks gets
// exactly one response, unknown commands included.
void DapSession::Handle(const std::string& message) {
  rapidjson::Document request;
  request.Parse(message.c_str(), message.size());
  if (request.HasParseError() || !request.IsObject() || StringOf(request, "type") != "request") {
    GameDebug::LogError("debugger: ignored a message that is not a request: " + message.substr(0, 200));
    return;
  }
  const std::string command = StringOf(request, "command");
  // Stands in for absent arguments, so that args is an object in every branch and FindMember can
  // be called on it.
  static const rapidjson::Value kNoArguments(rapidjson::kObjectType);
  const auto argsIt = request.FindMember("arguments");
  const rapidjson::Value& args =
      argsIt != request.MemberEnd() && argsIt->value.IsObject() ? argsIt->value : kNoArguments;

  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  bool success = true;
  std::string failure;
  std::string afterEvent;

  if (command == "initialize") {
    w.Key("supportsConfigurationDoneRequest");
    // Makes the editor send configurationDone, the request that WaitForEditor waits for.
    w.Bool(true);
    w.Key("supportsConditionalBreakpoints");
    w.Bool(true);
    w.Key("supportsEvaluateForHovers");
    w.Bool(true);
    w.Key("supportsSetVariable");
    w.Bool(true);
    w.Key("exceptionBreakpointFilters");
    w.StartArray();
    w.StartObject();
    w.Key("filter");
    // Must stay the same text that setExceptionBreakpoints looks for in its filters.
    w.String("error");
    w.Key("label");
    w.String("Script errors");
    w.Key("default");
    w.Bool(true);
    w.EndObject();
    w.EndArray();
    afterEvent = "initialized";
  } else if (command == "attach" || command == "launch") {
    // A root named by the editor replaces the one from the options; without one the option stays.
    if (const std::string root = StringOf(args, "sourceRoot"); !root.empty()) options_.sourceRoot = root;
  } else if (command == "setBreakpoints") {
    std::string path;
    if (auto source = args.FindMember("source"); source != args.MemberEnd()) path = StringOf(source->value, "path");
    std::vector<Breakpoint> list;
    if (auto points = args.FindMember("breakpoints"); points != args.MemberEnd() && points->value.IsArray()) {
      for (const auto& point : points->value.GetArray()) {
        list.push_back({.line = IntOf(point, "line"), .condition = StringOf(point, "condition")});
      }
    }
    w.Key("breakpoints");
    w.StartArray();
    for (const auto& b : list) {
      w.StartObject();
      w.Key("verified");
      // Says only that the request named a file; the line is not checked against the script.
      w.Bool(!path.empty());
      w.Key("line");
      w.Int(b.line);
      w.EndObject();
    }
    w.EndArray();
    if (debugger_) debugger_->SetBreakpoints(path, list);
    // Replaces the path's whole list, so an empty one clears it. The move comes last because the
    // debugger call above still reads the list.
    breakpoints_[path] = std::move(list);
  } else if (command == "setExceptionBreakpoints") {
    // The request carries the full set of filters, so a missing "error" switches the stop on
    // errors off.
    breakOnErrors_ = false;
    if (auto filters = args.FindMember("filters"); filters != args.MemberEnd() && filters->value.IsArray()) {
      for (const auto& f : filters->value.GetArray()) breakOnErrors_ |= f.IsString() && f.GetString() == std::string("error");
    }
    if (debugger_) debugger_->SetBreakOnErrors(breakOnErrors_);
  } else if (command == "configurationDone") {
    configured_ = true;
  } else if (command == "threads") {
    w.Key("threads");
    w.StartArray();
    w.StartObject();
    w.Key("id");
    w.Int(kThreadId);
    w.Key("name");
    w.String("main");
    w.EndObject();
    w.EndArray();
  } else if (command == "stackTrace") {
    const auto frames = debugger_ ? debugger_->StackTrace() : std::vector<StackFrameInfo>{};
    w.Key("stackFrames");
    w.StartArray();
    for (const auto& f : frames) {
      w.StartObject();
      w.Key("id");
      w.Int(f.id);
      w.Key("name");
      w.String(f.name.c_str());
      w.Key("line");
      // Frames without a known line report line and column 0, and those without a chunk get no
      // source.
      w.Int(f.line > 0 ? f.line : 0);
      w.Key("column");
      w.Int(f.line > 0 ? 1 : 0);
      if (!f.chunk.empty()) {
        w.Key("source");
        w.StartObject();
        w.Key("name");
        w.String(f.chunk.c_str());
        w.Key("path");
        w.String(PathOf(f.chunk).c_str());
        w.EndObject();
      }
      w.EndObject();
    }
    w.EndArray();
    w.Key("totalFrames");
    w.Int(static_cast<int>(frames.size()));
  } else if (command == "scopes") {
    const auto scopes = debugger_ ? debugger_->Scopes(IntOf(args, "frameId")) : std::vector<ScopeInfo>{};
    w.Key("scopes");
    w.StartArray();
    for (const auto& s : scopes) {
      w.StartObject();
      w.Key("name");
      w.String(s.name.c_str());
      w.Key("variablesReference");
      w.Int(s.reference);
      w.Key("expensive");
      // Tells the editor that this scope is costly, so it need not fetch it unasked.
      w.Bool(s.name == "Globals");
      w.EndObject();
    }
    w.EndArray();
  } else if (command == "variables") {
    const auto variables =
        debugger_ ? debugger_->Variables(IntOf(args, "variablesReference")) : std::vector<VariableInfo>{};
    w.Key("variables");
    w.StartArray();
    for (const auto& v : variables) WriteVariable(w, v);
    w.EndArray();
  } else if (command == "evaluate") {
    VariableInfo result;
    if (debugger_ && debugger_->Evaluate(StringOf(args, "expression"), IntOf(args, "frameId"), result)) {
      WriteValueFields(w, result, "result");
    } else {
      success = false;
      // On failure the debugger's result holds the error text in its value field.
      failure = debugger_ ? result.value : "no script is running";
    }
  } else if (command == "setVariable") {
    VariableInfo result;
    if (debugger_ && debugger_->SetVariable(IntOf(args, "variablesReference"), StringOf(args, "name"),
                                            StringOf(args, "value"), result)) {
      WriteValueFields(w, result, "value");
    } else {
      success = false;
      failure = debugger_ ? result.value : "no script is running";
    }
  } else if (command == "continue" || command == "next" || command == "stepIn" || command == "stepOut") {
    if (command == "continue") {
      w.Key("allThreadsContinued");
      w.Bool(true);
    }
    // Ignored unless a script is held. The reply is sent before OnStop tests stopped() again, so
    // the editor hears it before the script goes on.
    if (debugger_ && debugger_->stopped()) {
      if (command == "continue") debugger_->Continue();
      if (command == "next") debugger_->StepOver();
      if (command == "stepIn") debugger_->StepIn();
      if (command == "stepOut") debugger_->StepOut();
    }
  } else if (command == "pause") {
    // Without a debugger the wish is remembered and Attach carries it out.
    pauseRequested_ = !debugger_;
    if (debugger_) debugger_->Pause();
  } else if (command == "disconnect" || command == "terminate") {
    ForgetEditor();
    // Also releases WaitForEditor when the editor leaves before its configuration is done.
    configured_ = true;
  } else {
    success = false;
    failure = "unsupported request: " + command;
  }
  w.EndObject();

  rapidjson::StringBuffer reply;
  Writer r(reply);
  r.StartObject();
  r.Key("seq");
  r.Int(++sequence_);
  r.Key("type");
  r.String("response");
  r.Key("request_seq");
  r.Int(IntOf(request, "seq"));
  r.Key("command");
  r.String(command.c_str());
  r.Key("success");
  r.Bool(success);
  if (!success) {
    r.Key("message");
    r.String(failure.c_str());
  }
  r.Key("body");
  // The body is finished JSON, so it is copied in as it is; its object must be closed by then.
  r.RawValue(buffer.GetString(), buffer.GetSize(), rapidjson::kObjectType);
  r.EndObject();
  Send(reply.GetString());
  // The protocol wants "initialized" only after the response to "initialize", hence the delay to
  // this point.
  if (!afterEvent.empty()) Event(afterEvent, "{}");
}

}  // namespace tessera::debugger
