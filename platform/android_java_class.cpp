#include "platform/android_java_class.h"

#include "platform/platform_reset.h"

namespace tessera {
namespace {

std::map<std::string, std::shared_ptr<AndroidJavaClass>, std::less<>>& Classes() {
  EnlistPlatformState();
  static std::map<std::string, std::shared_ptr<AndroidJavaClass>, std::less<>> classes;
  return classes;
}

}  // namespace

FunctionJavaClass& FunctionJavaClass::Define(std::string method, Method body) {
  // Defining a method again replaces its body.
  methods_[std::move(method)] = std::move(body);
  return *this;
}

JavaValue FunctionJavaClass::CallStatic(std::string_view method, std::span<const JavaValue> args) {
  auto it = methods_.find(method);
  if (it == methods_.end()) {
    throw AndroidJavaException("java.lang.NoSuchMethodError: no static method " + std::string(method) + " in " +
                               className());
  }
  return it->second(args);
}

void AndroidJavaRuntime::Register(std::shared_ptr<AndroidJavaClass> javaClass) {
  // The class must not be null. Registering a name again replaces the earlier class.
  std::string name = javaClass->className();
  Classes()[std::move(name)] = std::move(javaClass);
}

std::shared_ptr<AndroidJavaClass> AndroidJavaRuntime::FindClass(std::string_view className) {
  auto& classes = Classes();
  auto it = classes.find(className);
  if (it == classes.end()) throw AndroidJavaException("java.lang.ClassNotFoundException: " + std::string(className));
  // The caller shares ownership, so a class it holds survives Reset.
  return it->second;
}

void AndroidJavaRuntime::Reset() { Classes().clear(); }

}  // namespace tessera
