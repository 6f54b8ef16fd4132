#include "io/string_helper.h"

#include <cctype>
#include <cstdio>

namespace tessera {

std::string StringHelper::FormatBytes(double bytes) {
  static const char* units[] = {"B", "KB", "MB", "GB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", bytes);
  std::string number = text;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  if (number == "-0") number = "0";
  return number + " " + units[unit];
}

std::string StringHelper::GetHostFromUrl(std::string_view url) {
  if (url.find("http://") == std::string_view::npos && url.find("https://") == std::string_view::npos) return {};
  // First match of ((\w)+\.)+\w+ : a run of word characters and dots that
  // starts and ends with a word character and holds at least one dot.
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < url.size(); ++i) {
    if (!word(url[i]) || (i > 0 && word(url[i - 1]))) continue;
    size_t j = i, lastGood = std::string_view::npos;
    bool dot = false;
    while (j < url.size()) {
      size_t runEnd = j;
      while (runEnd < url.size() && word(url[runEnd])) ++runEnd;
      if (runEnd == j) break;  // no word characters here: the match ends
      if (dot) lastGood = runEnd;
      if (runEnd < url.size() && url[runEnd] == '.') {
        dot = true;
        j = runEnd + 1;
      } else {
        break;
      }
    }
    if (lastGood != std::string_view::npos) return std::string(url.substr(i, lastGood - i));
  }
  return {};
}

}  // namespace tessera
