#pragma once
// The desktop's stand-in for the Java side of the app: the maker's Android
// plugin classes, reached by class name, whose static methods take and
// return boxed values. No machine here runs the Android plugins, so the
// runtime starts with no classes at all; a test or a tool that wants the
// Android code paths registers a C++ class that does what the plugin would
// (FunctionJavaClass makes that short).
//
// Thread: main thread (plugin calls are made from it).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessera {

// A boxed argument or result: nothing (null), boolean, int, long or string.
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, std::string>;

// What the Java side throws: a missing class or method, or an error of the
// plugin itself.
class AndroidJavaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AndroidJavaClass {
 public:
  explicit AndroidJavaClass(std::string className) : className_(std::move(className)) {}
  virtual ~AndroidJavaClass() = default;
  const std::string& className() const { return className_; }

  // Calls the static method `method`. Throws AndroidJavaException for an
  // unknown method or when the plugin fails.
  virtual JavaValue CallStatic(std::string_view method, std::span<const JavaValue> args) = 0;

 private:
  std::string className_;
};

// A plugin class made of functions, one per static method.
class FunctionJavaClass : public AndroidJavaClass {
 public:
  using Method = std::function<JavaValue(std::span<const JavaValue> args)>;
  using AndroidJavaClass::AndroidJavaClass;

  FunctionJavaClass& Define(std::string method, Method body);
  JavaValue CallStatic(std::string_view method, std::span<const JavaValue> args) override;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

class AndroidJavaRuntime {
 public:
  static void Register(std::shared_ptr<AndroidJavaClass> javaClass);
  // The class of that name; throws AndroidJavaException
  // ("java.lang.ClassNotFoundException: NAME") when there is none.
  static std::shared_ptr<AndroidJavaClass> FindClass(std::string_view className);
  // Forgets every class (engine tear-down).
  static void Reset();
};

}  // namespace tessera
