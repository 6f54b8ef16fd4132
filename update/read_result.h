#pragma once
// ReadResult<T>: what a reader of outside input gives back, either the value
// or a message that says what was wrong with the input. Readers never throw
// for bad input; callers decide whether a bad file is fatal.

#include <string>
#include <utility>
#include <variant>

namespace tessera {

struct ReadError {
  std::string message;
};

template <class T>
class ReadResult {
 public:
  ReadResult(T value) : state_(std::move(value)) {}  // NOLINT: implicit on purpose
  ReadResult(ReadError error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Empty when ok().
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).message;
  }

 private:
  std::variant<T, ReadError> state_;
};

}  // namespace tessera
