/*
 * Converts a Fault to its comma-separated text and back. The parser takes items from left to
 * right, checks the number before it looks at the key, and stops at the first bad item, so no
 * half-filled fault gets out. A repeated key keeps its last value.
 */
#include "testing/fault.h"

#include <charconv>
#include <limits>

namespace tessera::testing {
namespace {

// The whole text must be digits: "12x" stops short of the end, "-1" does not parse for an unsigned
// type, and an overflowing number sets ec.
bool ParseNumber(std::string_view text, size_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Optional fields are printed when present, so stall=0 appears, while plain counts are left out at
// zero. A default fault gives empty text, which ParseFault refuses.
std::string Fault::ToString() const {
  std::string out;
  auto add = [&out](std::string item) {
    if (!out.empty()) out += ',';
    out += item;
  };
  if (delay.count() > 0) add("delay=" + std::to_string(delay.count()));
  if (status) add("status=" + std::to_string(*status));
  if (htmlPage) add("html");
  if (stallAfter) add("stall=" + std::to_string(*stallAfter));
  if (dropAfter) add("drop=" + std::to_string(*dropAfter));
  if (corruptFrom) add("corrupt=" + std::to_string(*corruptFrom));
  if (chunkBytes > 0) add("chunk=" + std::to_string(chunkBytes));
  if (chunkDelay.count() > 0) add("chunkdelay=" + std::to_string(chunkDelay.count()));
  if (paced) add("paced");
  if (times > 0) add("times=" + std::to_string(times));
  return out;
}

std::optional<Fault> ParseFault(std::string_view text, std::string* error) {
  Fault fault;
  auto fail = [&](std::string message) -> std::optional<Fault> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty fault");
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    // With "html," nothing is left after the comma and parsing ends; in "html,,paced" the empty
    // middle item is refused as unknown.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    bool hasValue = eq != std::string_view::npos;
    size_t number = 0;
    if (hasValue && !ParseNumber(value, number)) {
      return fail("fault item '" + std::string(item) + "' needs a decimal number");
    }
    auto needsValue = [&]() { return !hasValue; };
    constexpr size_t kMaxMs = 24u * 3600u * 1000u;
    if (key == "html" && !hasValue) {
      fault.htmlPage = true;
    } else if (key == "paced" && !hasValue) {
      fault.paced = true;
    } else if (key == "corrupt") {
      fault.corruptFrom = hasValue ? number : 0;
    } else if (needsValue()) {
      // Every key tested below needs a number, so a bare "delay" ends up here together with
      // unknown names.
      return fail("unknown fault item '" + std::string(item) + "'");
    } else if (key == "delay" && number <= kMaxMs) {
      fault.delay = std::chrono::milliseconds(number);
    } else if (key == "status" && number >= 100 && number <= 599) {
      fault.status = static_cast<int>(number);
    } else if (key == "stall") {
      fault.stallAfter = number;
    } else if (key == "drop") {
      fault.dropAfter = number;
    } else if (key == "chunk" && number > 0) {
      fault.chunkBytes = number;
    } else if (key == "chunkdelay" && number <= kMaxMs) {
      fault.chunkDelay = std::chrono::milliseconds(number);
    } else if (key == "times" && number <= size_t(std::numeric_limits<int>::max())) {
      // The bound checked above keeps the cast to int from changing the number.
      fault.times = static_cast<int>(number);
    } else {
      return fail("unknown or out-of-range fault item '" + std::string(item) + "'");
    }
  }
  return fault;
}

}  // namespace tessera::testing
