// Published classes: argument checks, properties, handles and their
// lifetimes, inheritance, exceptions.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

// Publishes a few C++ types to a Lua state and checks them from both sides: scripts call the
// members, while C++ reads the static counters and the object table. Counter is owned through
// shared_ptr, so its handles keep it alive; the engine::Object types are pushed as non-owning
// handles that can outlast their object. Scripts go in through Run and Eval, and ErrorOfCall turns
// a raised error into a string to compare. SetUp zeroes the static counters, so the counts belong
// to one test.
struct Counter {
  explicit Counter(int start) : value(start) { ++alive; }
  ~Counter() { --alive; }
  int Add(int n) { return value += n; }
  const std::string& Label() const { return label; }
  void SetLabel(std::string text) { label = std::move(text); }

  int value = 0;
  int step = 1;
  std::string label;
  // The int constructor counts up and every destruction counts down, so an implicit copy would
  // upset the number. The bindings pass Counters by reference or shared_ptr for that reason.
  static inline int alive = 0;
};

struct Probe : engine::Object {
  using Object::Object;
  // Marks the object destroyed while its memory stays valid, which lets a test tell a destroyed
  // object from a freed one.
  void Kill() { MarkDestroyed(); }
  int Ping() const { return 7; }
};
struct Special : Probe {
  using Probe::Probe;
  int Extra() const { return 9; }
};
// Has no state.Class call in SetUp, so its handles must fall back to the nearest published base,
// Probe.
struct Unpublished : Probe {
  using Probe::Probe;
};

// Counts destructions, to show that errors unwind C++ frames.
struct Tracker {
  ~Tracker() { ++destroyed; }
  static inline int destroyed = 0;
};

class ClassBindingTest : public LuaTest {
 protected:
  void SetUp() override {
    Counter::alive = 0;
    Tracker::destroyed = 0;
    // A Property given just a member pointer or getter is read-only to scripts, a Field can be
    // read and written, and a Property with two accessors goes through them. So c.value = 3 is
    // refused where c.step = 3 works.
    state.Class<Counter>("Counter")
        .Constructor([](int start) { return std::make_shared<Counter>(start); })
        .Method("Add", &Counter::Add)
        .Method("Configure",
                [](Counter& c, int value, std::optional<std::string> label) {
                  c.value = value;
                  if (label) c.label = *label;
                })
        .Method("Throw",
                [](Counter&, std::string text) -> int {
                  // Lives in the throwing frame, so its destructor count shows whether that frame
                  // was unwound.
                  Tracker tracker;
                  throw std::runtime_error("boom: " + text);
                })
        .Static("Scale", [](double x, double by) { return x * by; })
        .Static("Pair", [](int a) { return std::make_tuple(a, std::string("two")); })
        .Property("value", &Counter::value)
        .Field("step", &Counter::step)
        .Property("label", &Counter::Label, &Counter::SetLabel)
        .StaticProperty("alive", [] { return Counter::alive; });
    state.Class<engine::Object>("engine.Object").Property("name", [](const engine::Object& o) { return o.name(); });
    // PingOf takes a reference and so refuses nil, while IsNull takes a pointer and accepts it.
    // The same dead handle passed to both shows the difference.
    state.Class<Probe>("engine.Probe")
        .Base<engine::Object>()
        .Method("Ping", &Probe::Ping)
        .Static("PingOf", [](Probe& p) { return p.Ping(); })
        .Static("IsNull", [](Probe* p) { return p == nullptr; });
    state.Class<Special>("engine.Special")
        .Base<Probe>()
        .Method("Extra", &Special::Extra)
        .Static("ExtraOf", [](Special& s) { return s.Extra(); });
  }

  // The push leaves one value and lua_setglobal pops it, so the stack stays level. The handle does
  // not own the object: the caller's shared_ptr has to keep it alive.
  void SetGlobal(const char* name, engine::Object* object) {
    state.objects().PushEngineObject(state.L(), object);
    lua_setglobal(state.L(), name);
  }
  // The body becomes the body of a Lua function, so it may contain a return statement. The inner
  // pcall catches the error and hands its message back as an ordinary result, and a body that
  // raises nothing yields 'no error'.
  std::string ErrorOfCall(const std::string& body) {
    return Eval("local ok, e = pcall(function() " + body + " end) return ok and 'no error' or e");
  }
};

TEST_F(ClassBindingTest, MismatchedArgumentsRaiseTheMemberMessageAndLeaveTheObjectUnchanged) {
  Run("c = Counter.New(5)");
  // Too few and too many arguments are both refused. 1e300 is a number but does not fit an int,
  // and c.Add(5, 1) puts a number where the receiver belongs. An optional label may be left out,
  // yet a table in its place is still an error.
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      {"c:Add()", "invalid arguments to method: Counter.Add"},
      {"c:Add(1, 2)", "invalid arguments to method: Counter.Add"},
      {"c:Add('x')", "invalid arguments to method: Counter.Add"},
      {"c:Add(1e300)", "invalid arguments to method: Counter.Add"},
      {"c.Add(5, 1)", "invalid arguments to method: Counter.Add"},
      {"c:Configure()", "invalid arguments to method: Counter.Configure"},
      {"c:Configure(1, {})", "invalid arguments to method: Counter.Configure"},
      {"Counter.New()", "invalid arguments to ctor method: Counter.New"},
      {"Counter.New({})", "invalid arguments to ctor method: Counter.New"},
      {"Counter.Scale(2)", "invalid arguments to method: Counter.Scale"},
      {"c.step = 'x'", "invalid arguments to method: Counter.step"},
      {"c.value = 3", "attempt to set read-only member Counter.value"},
      {"c.nope = 3", "attempt to set unknown member Counter.nope"},
      {"engine.Probe.PingOf(c)", "invalid arguments to method: Probe.PingOf"},
  };
  for (const auto& test : cases) EXPECT_EQ(ErrorOfCall(test.call), test.message) << test.call;
  // The value from the constructor and the default step are intact: had c:Add(1, 2) run with its
  // first argument, value would read 6.
  EXPECT_EQ(Eval("return c.value .. ' ' .. c.step"), "5 1");
}

TEST_F(ClassBindingTest, AnArgumentErrorNotesWhereWhatWasExpectedAndWhatWasGivenBeforeItsTraceback) {
  Run("c = Counter.New(5)");
  // The receiver counts as the first argument in both lists, so c:Add() is reported as given
  // (Counter), not as given nothing.
  const struct {
    const char* call;
    const char* note;
  } cases[] = {
      {"c:Add('x')", "expected (Counter, number), given (Counter, string)"},
      {"c.Add(5, 1)", "expected (Counter, number), given (number, number)"},
      {"c:Add()", "expected (Counter, number), given (Counter)"},
      {"Counter.New({})", "expected (number), given (table)"},
      {"engine.Probe.PingOf(c)", "expected (Probe), given (Counter)"},
  };
  for (const auto& test : cases) {
    std::string message, traceback;
    try {
      Run(std::string("\n") + test.call);
    } catch (const LuaError& e) {
      message = e.what();
      traceback = e.traceback();
    }
    // If nothing was thrown, message is still empty and this check fails.
    EXPECT_TRUE(message.starts_with("invalid arguments to ")) << test.call << ": " << message;
    const std::string firstLine = traceback.substr(0, traceback.find('\n'));
    EXPECT_TRUE(firstLine.ends_with(":2: " + std::string(test.note))) << test.call << ": " << traceback;
    EXPECT_NE(traceback.find("\nstack traceback:"), std::string::npos) << traceback;
  }
  // A later error of another kind carries no stale note.
  try {
    // StateCore stores the argument error's note in a field that lasts between calls, so the note
    // must not be attached to this unrelated error.
    Run("error('plain')");
  } catch (const LuaError& e) {
    EXPECT_TRUE(std::string_view(e.traceback()).starts_with("stack traceback:")) << e.traceback();
  }
}

TEST_F(ClassBindingTest, MembersReadWriteAndReturn) {
  // Add takes value from 1 to 5, then Configure(10) sets it to 10 and keeps label 'x' because the
  // label is omitted. The last Configure stores 10 + 1 = 11 and 'y'. Reading an unknown member
  // gives nil, although writing one raises an error.
  Run("c = Counter.New(1) c:Add(4) c.step = 3 c.label = 'x' c:Configure(10) c:Configure(c.value + 1, 'y')");
  EXPECT_EQ(Eval("return c.value .. c.label .. c.step .. tostring(c.missing)"), "11y3nil");
  EXPECT_EQ(Eval("return Counter.Scale(1.5, 4)"), "6");
  // A returned tuple is spread over several Lua results, here 1 and 'two'.
  EXPECT_EQ(Eval("local a, b = Counter.Pair(1) return a .. b"), "1two");
  EXPECT_EQ(Eval("return Counter.alive"), "1");
  EXPECT_EQ(Eval("return tostring(c):match('^Counter: 0x') ~= nil"), "true");
}

TEST_F(ClassBindingTest, OwnedObjectsLiveUntilReleasedOrCollected) {
  Run("a = Counter.New(1) b = Counter.New(2)");
  EXPECT_EQ(Counter::alive, 2);
  EXPECT_EQ(state.objects().LiveCount(), 2u);
  EXPECT_EQ(state.objects().ReverseMapCount(), 2u);

  lua_getglobal(state.L(), "a");
  EXPECT_TRUE(state.objects().IsObjectExist(state.L(), -1));
  // Release destroys the C++ object at once although the global still holds its handle. From then
  // on, using a raises the same kind of error as indexing nil, with the member named.
  EXPECT_TRUE(state.objects().Release(state.L(), -1));
  EXPECT_FALSE(state.objects().IsObjectExist(state.L(), -1));
  lua_pop(state.L(), 1);
  EXPECT_EQ(Counter::alive, 1);
  EXPECT_EQ(state.objects().LiveCount(), 1u);
  EXPECT_EQ(state.objects().ReverseMapCount(), 1u);
  EXPECT_EQ(ErrorOfCall("a:Add(1)"), "attempt to index Add on a nil value");
  EXPECT_EQ(ErrorOfCall("return a.value"), "attempt to index value on a nil value");
  EXPECT_EQ(ErrorOfCall("a.step = 2"), "attempt to index step on a nil value");

  // A value that is no object handle gives false from both calls instead of raising an error.
  lua_pushinteger(state.L(), 3);
  EXPECT_FALSE(state.objects().Release(state.L(), -1));
  EXPECT_FALSE(state.objects().IsObjectExist(state.L(), -1));
  lua_pop(state.L(), 1);

  // The object behind a is already released, so collecting its handle must not lower the counts a
  // second time; only b's object remains to be freed.
  Run("a = nil b = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Counter::alive, 0);
  EXPECT_EQ(state.objects().LiveCount(), 0u);
  EXPECT_EQ(state.objects().ReverseMapCount(), 0u);
}

TEST_F(ClassBindingTest, TheSameObjectAlwaysGetsTheSameHandle) {
  auto probe = std::make_shared<Probe>("p");
  SetGlobal("p1", probe.get());
  SetGlobal("p2", probe.get());
  auto counter = std::make_shared<Counter>(1);
  for (const char* name : {"c1", "c2"}) {
    Marshal<std::shared_ptr<Counter>>::Push(state.L(), counter);
    lua_setglobal(state.L(), name);
  }
  EXPECT_EQ(Eval("return rawequal(p1, p2) and rawequal(c1, c2) and not rawequal(p1, c1)"), "true");
  // Four globals but two objects, so the table holds two entries.
  EXPECT_EQ(state.objects().LiveCount(), 2u);
  // An owned object shared with C++ lives on after the scripts let go.
  Run("c1 = nil c2 = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Counter::alive, 1);
  EXPECT_EQ(counter->value, 1);
}

TEST_F(ClassBindingTest, DestroyedEngineObjectsReadAsGone) {
  auto probe = std::make_shared<Probe>("probe");
  auto freed = std::make_shared<Probe>("freed");
  SetGlobal("p", probe.get());
  SetGlobal("f", freed.get());
  EXPECT_EQ(Eval("return p:Ping() .. p.name .. f.name"), "7probefreed");

  // p is destroyed but still allocated, because probe keeps it; f has lost its last owner and its
  // memory. Both handles must read as gone.
  probe->Kill();
  freed.reset();
  for (const char* name : {"p", "f"}) {
    lua_getglobal(state.L(), name);
    EXPECT_FALSE(state.objects().IsObjectExist(state.L(), -1)) << name;
    lua_pop(state.L(), 1);
  }
  EXPECT_EQ(ErrorOfCall("p:Ping()"), "attempt to index Ping on a nil value");
  EXPECT_EQ(ErrorOfCall("return p.name"), "attempt to index name on a nil value");
  EXPECT_EQ(ErrorOfCall("return f.name"), "attempt to index name on a nil value");
  // On a live handle an unknown member reads as nil; on a dead one even that raises an error.
  EXPECT_EQ(ErrorOfCall("return p.other"), "attempt to index other on a nil value");
  // As an argument a dead handle reads as nil.
  EXPECT_EQ(Eval("return engine.Probe.IsNull(p)"), "true");
  EXPECT_EQ(ErrorOfCall("engine.Probe.PingOf(p)"), "invalid arguments to method: Probe.PingOf");
  // Pushing a destroyed object gives nil.
  SetGlobal("again", probe.get());
  EXPECT_EQ(Eval("return again"), "nil");
}

TEST_F(ClassBindingTest, DerivedHandlesUseBaseMembersAndTheMostDerivedPublishedClass) {
  auto special = std::make_shared<Special>("s");
  auto unpublished = std::make_shared<Unpublished>("u");
  auto probe = std::make_shared<Probe>("p");
  // The cast hides the derived type from the push, so s:Extra() works only if the class is chosen
  // by the object's runtime type.
  SetGlobal("s", static_cast<Probe*>(special.get()));
  SetGlobal("u", unpublished.get());
  SetGlobal("p", probe.get());
  // The pieces are 7, 9, the name s, 7 and 9, joined to "79s79".
  EXPECT_EQ(Eval("return s:Ping() .. s:Extra() .. s.name .. engine.Probe.PingOf(s) .. engine.Special.ExtraOf(s)"),
            "79s79");
  EXPECT_EQ(Eval("return u:Ping() .. u.name .. tostring(u.Extra)"), "7unil");
  EXPECT_EQ(ErrorOfCall("engine.Special.ExtraOf(p)"), "invalid arguments to method: Special.ExtraOf");
  // A method fetched from one handle can be applied to another, so the receiver's type has to be
  // checked on the call itself.
  EXPECT_EQ(ErrorOfCall("s.Extra(p)"), "invalid arguments to method: Special.Extra");
}

TEST_F(ClassBindingTest, ExceptionsBecomeLuaErrorsAfterUnwindingTheBinding) {
  Run("c = Counter.New(1)");
  const std::string text(200, 'x');  // long enough to live on the heap
  EXPECT_EQ(ErrorOfCall("c:Throw('" + text + "')"), "boom: " + text);
  EXPECT_EQ(Tracker::destroyed, 1);
  // The failed call leaves the object and the state usable.
  EXPECT_EQ(Eval("return c.value"), "1");
}

int RaisesWithLocals(lua_State* L) {
  Tracker tracker;
  std::string held(100, 'y');
  // Raise does not return, which is why no return statement follows. The error has to unwind this
  // frame for tracker to be counted.
  Raise(L, "raised " + std::to_string(held.size()));
}

TEST_F(ClassBindingTest, LuaErrorsRaisedFromCxxFramesRunTheirDestructors) {
  // Registered directly with Lua, so no class binding stands between Raise and the script.
  lua_register(state.L(), "raises", RaisesWithLocals);
  EXPECT_EQ(ErrorOfCall("raises()"), "raised 100");
  EXPECT_EQ(Tracker::destroyed, 1);
}

}  // namespace
}  // namespace tessera::lua::testing
