#pragma once
// Every key of the build settings file (the package's "GameSettingDataV2"),
// with its type, default and effect: the one list that docs/settings.md is
// generated from, and that `tessera-pack package build` and the player hold
// a settings file to. Stateless; any thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

enum class SettingType { String, Integer, Number, Boolean, Object, Array };

struct SettingKey {
  std::string_view path;  // "httpRoot"; members of objects dotted ("services.cloudBucket"), of arrays "[]"
  SettingType type;
  std::string_view defaultValue;  // as the doc shows it
  bool required;                  // package build refuses a file without it
  std::string_view effect;
};

std::span<const SettingKey> SettingsKeys();
std::string_view SettingTypeName(SettingType type);

// The problems of a settings text, one message each naming the key: not a
// JSON object, a value of the wrong type, an unknown key (with the nearest
// known one). With `forPackage` also a missing required key and the rules a
// package must keep: an update mode that needs the configuration server
// without "httpRoot", an empty "resdir" for an updating package, an update
// mode or log type out of range.
std::vector<std::string> CheckSettingsText(std::string_view json, bool forPackage);

// docs/settings.md.
std::string SettingsReferenceMarkdown();

}  // namespace tessera
