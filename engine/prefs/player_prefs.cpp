/*
 * Reads a whole JSON file into a map once, in the constructor, then serves lookups and changes
 * from memory until Save writes the whole map back. Setters and deletions raise dirty_, and only a
 * completed write lowers it, so a failed Save is tried again by the next call. An empty path turns
 * both Load and Save into no-ops, with Save still reporting success.
 */
#include "engine/prefs/player_prefs.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/engine_log.h"

namespace tessera::engine {
namespace fs = std::filesystem;

PlayerPrefs::PlayerPrefs(std::string filePath) : filePath_(std::move(filePath)) { Load(); }

void PlayerPrefs::Load() {
  if (filePath_.empty() || !fs::exists(filePath_)) return;
  std::ifstream in(filePath_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document doc;
  doc.Parse(text.str().c_str());
  if (doc.HasParseError() || !doc.IsObject()) {
    EngineLog::LogWarning("PlayerPrefs: unreadable " + filePath_ + ", starting empty");
    // Setting the damaged file aside keeps its bytes from being overwritten. Once it has moved,
    // filePath_ no longer exists, so the next Save writes a new file even if dirty_ is still
    // false.
    std::error_code ec;
    fs::rename(filePath_, filePath_ + ".bad", ec);
    return;
  }
  // Each member is {"s": text} | {"i": int} | {"f": float}, so the kind survives.
  for (auto& m : doc.GetObject()) {
    if (!m.value.IsObject()) continue;
    std::string key = m.name.GetString();
    if (auto s = m.value.FindMember("s"); s != m.value.MemberEnd() && s->value.IsString()) {
      values_[key] = std::string(s->value.GetString(), s->value.GetStringLength());
    } else if (auto i = m.value.FindMember("i"); i != m.value.MemberEnd() && i->value.IsInt()) {
      // IsInt accepts 32-bit values only: {"i": 3000000000} fails here, has no "f" to fall back
      // on, and is skipped.
      values_[key] = i->value.GetInt();
    } else if (auto f = m.value.FindMember("f"); f != m.value.MemberEnd() && f->value.IsNumber()) {
      values_[key] = static_cast<float>(f->value.GetDouble());
    }
  }
}

// Deleting an absent key erases nothing and leaves dirty_ as it was, so it causes no write.
void PlayerPrefs::DeleteKey(const std::string& key) { dirty_ |= values_.erase(key) > 0; }
void PlayerPrefs::DeleteAll() {
  dirty_ = true;
  values_.clear();
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return fallback;
}

int PlayerPrefs::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // Kinds are matched without conversion: after SetFloat("x", 2.0f), GetInt("x", 7) returns 7.
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

float PlayerPrefs::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

void PlayerPrefs::SetString(const std::string& key, std::string value) {
  values_[key] = std::move(value);
  dirty_ = true;
}
void PlayerPrefs::SetInt(const std::string& key, int value) {
  values_[key] = value;
  dirty_ = true;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  dirty_ = true;
}

bool PlayerPrefs::Save() {
  if (filePath_.empty()) return true;
  // An unchanged map is still written when the file is missing, as on a first run.
  if (!dirty_ && fs::exists(filePath_)) return true;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [key, value] : values_) {
    w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
    w.StartObject();
    if (auto* s = std::get_if<std::string>(&value)) {
      w.Key("s");
      w.String(s->c_str(), static_cast<rapidjson::SizeType>(s->size()));
    } else if (auto* i = std::get_if<int>(&value)) {
      w.Key("i");
      w.Int(*i);
    } else {
      w.Key("f");
      // Widening to double is exact: 0.1f is written as 0.10000000149011612, and the cast in Load
      // gives 0.1f back.
      w.Double(std::get<float>(value));
    }
    w.EndObject();
  }
  w.EndObject();
  std::string tmp = filePath_ + ".tmp";
  std::error_code ec;
  {
    // Written bytes count only once flushed and closed: a full disk shows up
    // there, and the old file must stay in place then.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
    out.flush();
    out.close();
    // Also true when the file could not be opened, since the stream's error state lasts through
    // the later calls.
    if (out.fail()) {
      fs::remove(tmp, ec);
      EngineLog::LogWarning("PlayerPrefs: cannot write " + tmp + ", " + filePath_ + " kept as it was");
      return false;
    }
  }
  fs::rename(tmp, filePath_, ec);
  if (ec) {
    // A separate code, so that ec still holds the rename's error for the message below.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    EngineLog::LogWarning("PlayerPrefs: cannot replace " + filePath_ + ": " + ec.message());
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace tessera::engine
