#pragma once
// Persisted preferences: string, int and float values by key, stored as one
// JSON object in "prefs.json" in the data folder. Values are written to disk
// by Save() and when the engine shuts down; a damaged file is set aside as
// "prefs.json.bad" and the preferences start empty.

#include <map>
#include <string>
#include <variant>

namespace tessera::engine {

class PlayerPrefs {
 public:
  explicit PlayerPrefs(std::string filePath);  // empty path: in memory only

  bool HasKey(const std::string& key) const { return values_.contains(key); }
  void DeleteKey(const std::string& key);
  void DeleteAll();

  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0) const;
  void SetString(const std::string& key, std::string value);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);

  // Writes the file (atomically: temporary file then rename). False on failure,
  // logged, with the file on disk left as it was.
  bool Save();

 private:
  using Value = std::variant<std::string, int, float>;
  void Load();

  std::string filePath_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace tessera::engine
