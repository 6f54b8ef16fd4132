#pragma once
// ClassBuilder<T>: publishes a C++ class to scripts.
//
//   state.Class<Counter>("Counter")                       // global table
//       .Constructor([](int start) { return std::make_shared<Counter>(start); })  // Counter.New
//       .Method("Add", &Counter::Add)                     // c:Add(2)
//       .Method("Twice", [](Counter& c) { return c.value * 2; })
//       .Static("Zero", [] { return 0; })                 // Counter.Zero()
//       .Property("value", &Counter::value)               // read-only
//       .Field("step", &Counter::step)                    // readable and writable
//       .Property("label", &Counter::label, &Counter::SetLabel);
//   state.Class<SceneObject>("engine.SceneObject").Base<engine::Object>() ...
//
// Callables are member functions, or functions whose first parameter is the
// object (T&, const T&, T*); statics and constructors take only script
// arguments. Parameters use Marshal<T> (marshal.h): registered classes by
// T& (non-nil), T* (nil allowed), std::shared_ptr<T>; std::optional<T>
// parameters at the end may be left out; a lua_State* parameter receives the
// state and takes no script argument. A constructor returns
// std::shared_ptr<T> (the handle owns it) or, for engine objects, T*.
// Results: void, any pushable value, std::tuple of values, or Pushed{n}.
//
// Every member checks its argument count and types first and raises
// "invalid arguments to method: Class.Member" ("invalid arguments to ctor
// method: Class.New" for constructors); a released or destroyed object
// raises "attempt to index Member on a nil value". A std::exception thrown
// inside becomes a Lua error with its message.
//
// Register a base class completely before its derived classes: Base<B>()
// copies B's members (T's own members of the same name win).

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/argument_error.h"
#include "lua/catch_except.h"
#include "lua/class_registry.h"
#include "lua/lua_state.h"
#include "lua/marshal.h"

namespace tessera::lua {
namespace detail {

template <class... T>
struct TypeList {};

template <class L>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<TypeList<First, Rest...>> {
  using type = TypeList<Rest...>;
};

// Return type and parameters of function pointers, member function pointers
// and callable objects.
template <class F, class = void>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Return = R;
  using Params = TypeList<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
  using Return = R;
  using Params = TypeList<A...>;
  static constexpr bool kMember = true;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...)> {};
template <class F>
struct Signature<F, std::void_t<decltype(&F::operator())>> {
  using Call = Signature<decltype(&F::operator())>;
  using Return = typename Call::Return;
  using Params = typename Call::Params;
  static constexpr bool kMember = false;
};

template <class T>
constexpr bool kObjectRef = std::is_lvalue_reference_v<T> && std::is_class_v<std::remove_cvref_t<T>> &&
                            !Readable<std::remove_cvref_t<T>>;

// How one C++ parameter is read from the script arguments.
template <class P, class = void>
struct ArgTraits {
  using Stored = std::remove_cvref_t<P>;
  static_assert(Readable<Stored>, "no Marshal<T>::Get for this parameter type");
  static constexpr int kConsumes = 1;
  static constexpr bool kOptional = kOptionalArg<Stored>;
  static bool Get(lua_State* L, int index, Stored& out) { return Marshal<Stored>::Get(L, index, out); }
  static decltype(auto) Pass(Stored& stored) {
    if constexpr (std::is_lvalue_reference_v<P>) {
      return static_cast<P>(stored);
    } else {
      return std::move(stored);
    }
  }
};
template <class P>
struct ArgTraits<P, std::enable_if_t<kObjectRef<P>>> {
  using Object = std::remove_reference_t<P>;
  using Stored = Object*;
  static constexpr int kConsumes = 1;
  static constexpr bool kOptional = false;
  static bool Get(lua_State* L, int index, Stored& out) { return Marshal<Stored>::Get(L, index, out) && out; }
  static P Pass(Stored& stored) { return *stored; }
};
template <>
struct ArgTraits<lua_State*> {
  using Stored = lua_State*;
  static constexpr int kConsumes = 0;
  static constexpr bool kOptional = true;
  static bool Get(lua_State* L, int, Stored& out) {
    out = L;
    return true;
  }
  static lua_State* Pass(Stored stored) { return stored; }
};

// The script-facing parameters of a bound function.
template <class L>
struct ArgPack;
template <class... P>
struct ArgPack<TypeList<P...>> {
  using Storage = std::tuple<typename ArgTraits<P>::Stored...>;
  static constexpr int kMax = (ArgTraits<P>::kConsumes + ... + 0);
  static constexpr int kMin = [] {
    constexpr int consumes[] = {ArgTraits<P>::kConsumes..., 0};
    constexpr bool optional[] = {ArgTraits<P>::kOptional..., true};
    int min = 0, seen = 0;
    for (std::size_t i = 0; i < sizeof...(P); ++i) {
      seen += consumes[i];
      if (!optional[i]) min = seen;
    }
    return min;
  }();
  template <std::size_t I>
  static constexpr int Offset() {
    constexpr int consumes[] = {ArgTraits<P>::kConsumes..., 0};
    int offset = 0;
    for (std::size_t i = 0; i < I; ++i) offset += consumes[i];
    return offset;
  }

  // The parameters' names for argument errors, "number, string".
  static std::string Names(lua_State* L) { return ArgumentNames<P...>(L); }

  static bool Read(lua_State* L, int first, Storage& args) {
    return ReadAll(L, first, args, std::index_sequence_for<P...>{});
  }
  template <std::size_t... I>
  static bool ReadAll([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, Storage& args,
                      std::index_sequence<I...>) {
    return (ArgTraits<P>::Get(L, first + Offset<I>(), std::get<I>(args)) && ...);
  }
  template <class Fn>
  static decltype(auto) Apply(Fn&& fn, Storage& args) {
    return ApplyAll(std::forward<Fn>(fn), args, std::index_sequence_for<P...>{});
  }
  template <class Fn, std::size_t... I>
  static decltype(auto) ApplyAll(Fn&& fn, Storage& args, std::index_sequence<I...>) {
    return fn(ArgTraits<P>::Pass(std::get<I>(args))...);
  }
};

template <class R>
int PushResult(lua_State* L, R&& result) {
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<V, Pushed>) {
    return result.count;
  } else if constexpr (requires { std::tuple_size<V>::value; }) {
    std::apply([L](const auto&... item) { (PushResult(L, item), ...); }, result);
    return static_cast<int>(std::tuple_size_v<V>);
  } else if constexpr (kObjectRef<R&&>) {
    Marshal<V*>::Push(L, &result);
    return 1;
  } else {
    Marshal<V>::Push(L, result);
    return 1;
  }
}

template <class Fn>
int InvokeAndPush(lua_State* L, Fn&& fn) {
  if constexpr (std::is_void_v<decltype(fn())>) {
    fn();
    return 0;
  } else {
    return PushResult(L, fn());
  }
}

template <class F>
struct FunctionRecord : MemberRecord {
  explicit FunctionRecord(F f) : fn(std::move(f)) {}
  F fn;
};

template <class F>
FunctionRecord<F>& RecordOf(lua_State* L) {
  return *static_cast<FunctionRecord<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A capture-less lambda is made on the spot; the record is only read for
// error messages then.
template <class F>
constexpr bool kStateless = std::is_empty_v<F> && std::is_default_constructible_v<F>;

// Calls `fn` on `self`: a member function, or a callable taking the object first.
template <class T, class F, class... A>
decltype(auto) CallOn(F& fn, T* self, A&&... args) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return (self->*fn)(std::forward<A>(args)...);
  } else if constexpr (std::is_invocable_v<F&, T&, A...>) {
    return fn(*self, std::forward<A>(args)...);
  } else {
    return fn(self, std::forward<A>(args)...);
  }
}

// Script-facing parameters of a method: all of a member function's, all but
// the object of a callable's.
template <class F, bool kMember = Signature<F>::kMember>
struct MethodParamsOf {
  using type = typename Signature<F>::Params;
};
template <class F>
struct MethodParamsOf<F, false> {
  using type = typename DropFirst<typename Signature<F>::Params>::type;
};
template <class F>
using MethodParams = typename MethodParamsOf<F>::type;

[[noreturn]] inline void RaiseLookup(lua_State* L, ObjectTable::Lookup lookup, const MemberRecord& record) {
  Raise(L, lookup == ObjectTable::Lookup::Dead ? record.nilError : record.argError);
}

template <class Pack>
[[noreturn]] void RaiseMethodArguments(lua_State* L, const MemberRecord& record) {
  const std::string params = Pack::Names(L);
  RaiseArgumentError(L, record.argError, record.cls->name + (params.empty() ? "" : ", " + params), 1);
}

template <class T, class F>
int MethodThunk(lua_State* L) {
  auto& record = RecordOf<F>(L);
  using Pack = ArgPack<MethodParams<F>>;
  const int count = lua_gettop(L) - 1;
  if (count < Pack::kMin || count > Pack::kMax) RaiseMethodArguments<Pack>(L, record);
  void* self = nullptr;
  const auto lookup = record.objects->Resolve(L, 1, record.cls, self);
  if (lookup == ObjectTable::Lookup::WrongType) RaiseMethodArguments<Pack>(L, record);
  if (lookup != ObjectTable::Lookup::Ok) RaiseLookup(L, lookup, record);
  return CatchExcept(L, [&] {
    typename Pack::Storage args;
    if (!Pack::Read(L, 2, args)) RaiseMethodArguments<Pack>(L, record);
    return InvokeAndPush(L, [&]() -> decltype(auto) {
      return Pack::Apply([&](auto&&... a) -> decltype(auto) {
        if constexpr (kStateless<F>) {
          F fn{};
          return CallOn(fn, static_cast<T*>(self), std::forward<decltype(a)>(a)...);
        } else {
          return CallOn(record.fn, static_cast<T*>(self), std::forward<decltype(a)>(a)...);
        }
      }, args);
    });
  });
}

template <class F>
int StaticThunk(lua_State* L) {
  using Pack = ArgPack<typename Signature<F>::Params>;
  const int count = lua_gettop(L);
  if (count < Pack::kMin || count > Pack::kMax) RaiseArgumentError(L, RecordOf<F>(L).argError, Pack::Names(L), 1);
  return CatchExcept(L, [&] {
    typename Pack::Storage args;
    if (!Pack::Read(L, 1, args)) RaiseArgumentError(L, RecordOf<F>(L).argError, Pack::Names(L), 1);
    if constexpr (kStateless<F>) {
      return InvokeAndPush(L, [&]() -> decltype(auto) { return Pack::Apply(F{}, args); });
    } else {
      return InvokeAndPush(L, [&]() -> decltype(auto) { return Pack::Apply(RecordOf<F>(L).fn, args); });
    }
  });
}

template <class T, class S>
struct SetterParams {
  using type = MethodParams<S>;
};
template <class S>
struct SetterParams<void, S> {
  using type = typename Signature<S>::Params;
};

template <class T, class G, class S>
struct PropertyRecordOf : PropertyRecord {
  PropertyRecordOf(G g, S s) : getter(std::move(g)), setter(std::move(s)) {}
  G getter;
  S setter;

  static int Get(lua_State* L, PropertyRecord& base, void* self) {
    auto& record = static_cast<PropertyRecordOf&>(base);
    auto* object = static_cast<T*>(self);
    if constexpr (std::is_member_object_pointer_v<G>) {
      return PushResult(L, object->*record.getter);
    } else if constexpr (std::is_void_v<T>) {
      return InvokeAndPush(L, [&]() -> decltype(auto) { return record.getter(); });
    } else {
      return InvokeAndPush(L, [&]() -> decltype(auto) { return CallOn(record.getter, object); });
    }
  }
  static bool Set(lua_State* L, PropertyRecord& base, void* self, int valueIndex) {
    auto& record = static_cast<PropertyRecordOf&>(base);
    auto* object = static_cast<T*>(self);
    if constexpr (std::is_member_object_pointer_v<S>) {
      using Field = std::remove_cvref_t<decltype(object->*record.setter)>;
      typename ArgTraits<Field>::Stored value{};
      if (!ArgTraits<Field>::Get(L, valueIndex, value)) return false;
      object->*record.setter = std::move(value);
    } else {
      using Pack = ArgPack<typename SetterParams<T, S>::type>;
      static_assert(Pack::kMax == 1, "a setter takes one value");
      typename Pack::Storage value;
      if (!Pack::Read(L, valueIndex, value)) return false;
      if constexpr (std::is_void_v<T>) {
        Pack::Apply(record.setter, value);
      } else {
        Pack::Apply([&](auto&& v) { CallOn(record.setter, object, std::forward<decltype(v)>(v)); }, value);
      }
    }
    return true;
  }
};

struct NoSetter {};

template <class... P>
std::vector<TypeDoc> DescribeList(TypeList<P...>) {
  return DescribeParams<P...>();
}

// The script-side type of a property read through `G` on a T.
template <class T, class G>
TypeDoc DescribeGetter() {
  if constexpr (std::is_member_object_pointer_v<G>) {
    return DescribeType<decltype(std::declval<T&>().*std::declval<G>())>();
  } else {
    const std::vector<TypeDoc> results = DescribeResults<typename Signature<G>::Return>();
    return results.empty() ? TypeDoc{} : results.front();
  }
}

}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(LuaState& state, std::string_view path) : state_(state), cls_(Open(state, path)) {}

  // Declares the single base class B (already registered) and copies its members.
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "Base<B>: B must be a base of T");
    state_.classes().SetBase(cls_, ClassOf<B>(state_),
                             [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
    return *this;
  }

  // T.New(...): returns std::shared_ptr<T> (owned by the handle) or, for engine objects, T*.
  template <class F>
  ClassBuilder& Constructor(F fn) {
    return AddFunction("New", detail::StaticThunk<F>, std::move(fn), true);
  }
  // obj:Name(...)
  template <class F>
  ClassBuilder& Method(const char* name, F fn) {
    return AddFunction<F, true>(name, detail::MethodThunk<T, F>, std::move(fn), false);
  }
  // T.Name(...)
  template <class F>
  ClassBuilder& Static(const char* name, F fn) {
    return AddFunction(name, detail::StaticThunk<F>, std::move(fn), false);
  }
  // A lua_CFunction stored as it is (no checks; use ToObject for the self argument).
  ClassBuilder& RawFunction(const char* name, lua_CFunction fn) {
    state_.classes().AddRawFunction(cls_, name, fn);
    return *this;
  }

  // obj.name, read-only: a data member, a member function or a callable taking the object.
  template <class G>
  ClassBuilder& Property(const char* name, G getter) {
    return AddProperty<T>(name, std::move(getter), detail::NoSetter{}, false);
  }
  // obj.name = v through `setter` (a member function or a callable taking the object and the value).
  template <class G, class S>
  ClassBuilder& Property(const char* name, G getter, S setter) {
    return AddProperty<T>(name, std::move(getter), std::move(setter), true);
  }
  // A data member, readable and writable.
  template <class M>
  ClassBuilder& Field(const char* name, M T::*member) {
    return AddProperty<T>(name, member, member, true);
  }
  // T.name, with callables taking no object.
  template <class G>
  ClassBuilder& StaticProperty(const char* name, G getter) {
    return AddProperty<void>(name, std::move(getter), detail::NoSetter{}, false, true);
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const char* name, G getter, S setter) {
    return AddProperty<void>(name, std::move(getter), std::move(setter), true, true);
  }

  const ClassInfo& info() const { return cls_; }

 private:
  static ClassInfo& Open(LuaState& state, std::string_view path) {
    void* (*fromObject)(engine::Object*) = nullptr;
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      fromObject = [](engine::Object* object) -> void* { return dynamic_cast<T*>(object); };
    }
    return state.classes().Open(typeid(T), path, fromObject);
  }

  template <class F, bool kMethod = false>
  ClassBuilder& AddFunction(const char* name, lua_CFunction thunk, F fn, bool constructor) {
    MemberDoc doc;
    doc.name = name;
    if constexpr (kMethod) {
      doc.kind = MemberDoc::Kind::Method;
      doc.params = detail::DescribeList(detail::MethodParams<F>{});
    } else {
      doc.kind = constructor ? MemberDoc::Kind::Constructor : MemberDoc::Kind::Static;
      doc.params = detail::DescribeList(typename detail::Signature<F>::Params{});
    }
    doc.results = DescribeResults<typename detail::Signature<F>::Return>();
    cls_.docs.push_back(std::move(doc));
    state_.classes().AddFunction(cls_, name, thunk, std::make_unique<detail::FunctionRecord<F>>(std::move(fn)),
                                 constructor);
    return *this;
  }

  template <class Self, class G, class S>
  ClassBuilder& AddProperty(const char* name, G getter, S setter, bool writable, bool isStatic = false) {
    using Record = detail::PropertyRecordOf<Self, G, S>;
    MemberDoc doc;
    doc.name = name;
    doc.kind = isStatic ? MemberDoc::Kind::StaticProperty : MemberDoc::Kind::Property;
    doc.writable = writable;
    doc.results = {detail::DescribeGetter<std::conditional_t<std::is_void_v<Self>, T, Self>, G>()};
    cls_.docs.push_back(std::move(doc));
    auto record = std::make_unique<Record>(std::move(getter), std::move(setter));
    record->get = &Record::Get;
    if constexpr (!std::is_same_v<S, detail::NoSetter>) {
      if (writable) record->set = &Record::Set;
    }
    state_.classes().AddProperty(cls_, name, std::move(record), isStatic);
    return *this;
  }

  LuaState& state_;
  ClassInfo& cls_;
};

template <class T>
ClassBuilder<T> LuaState::Class(std::string_view dottedPath) {
  return ClassBuilder<T>(*this, dottedPath);
}

}  // namespace tessera::lua
