#pragma once
// A value or the message of why there is none; what the bundle reader and
// the asset loaders return instead of throwing.

#include <optional>
#include <string>
#include <utility>

namespace tessera::engine {

template <class T>
class BundleResult {
 public:
  BundleResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit success
  static BundleResult Fail(std::string message) {
    BundleResult r;
    r.error_ = std::move(message);
    return r;
  }
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  BundleResult() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace tessera::engine
