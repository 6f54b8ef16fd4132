#pragma once
// Small text helpers. Stateless; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class StringHelper {
 public:
  // "1023 B", "1.5 KB", "1 GB": divided by 1024 while at least 1024 and a
  // larger unit remains (B, KB, MB, GB); at most two decimals, trailing
  // zeros dropped.
  static std::string FormatBytes(double bytes);

  // Nothing for empty text; otherwise the pieces between `split`, each converted.
  template <class T>
  static std::optional<std::vector<T>> ConvertToList(std::string_view str, char split,
                                                     const std::function<T(std::string_view)>& convertHandler) {
    if (str.empty()) return std::nullopt;
    std::vector<T> out;
    size_t start = 0;
    for (;;) {
      size_t end = str.find(split, start);
      out.push_back(convertHandler(str.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    return out;
  }

  // The host of an "http://" or "https://" URL: the first run of word
  // characters with at least one dot ("cdn.example.com" of
  // "https://cdn.example.com:8080/a"); empty for other URLs or none.
  static std::string GetHostFromUrl(std::string_view url);
};

}  // namespace tessera
