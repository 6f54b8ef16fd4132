#pragma once
// Result<T>: a value or an error message, returned by the library's parsers.

#include <string>
#include <utility>
#include <variant>

namespace tessera::pathfinding {

struct Error {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : _state(std::move(value)) {}
  Result(Error error) : _state(std::move(error)) {}

  bool Ok() const { return _state.index() == 0; }
  explicit operator bool() const { return Ok(); }

  /// Only when Ok().
  T& Value() & { return std::get<0>(_state); }
  const T& Value() const& { return std::get<0>(_state); }
  T&& Value() && { return std::get<0>(std::move(_state)); }

  /// Empty when Ok().
  const std::string& ErrorMessage() const {
    static const std::string none;
    return Ok() ? none : std::get<1>(_state).message;
  }

 private:
  std::variant<T, Error> _state;
};

}  // namespace tessera::pathfinding
