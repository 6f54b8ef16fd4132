/*
 * One constant table of keys drives two results: the check of a settings text and the Markdown
 * reference page. A check parses the text, walks the JSON tree against the table while it builds
 * dotted paths, then for a package applies the rules that concern missing keys and values.
 * Problems are collected as messages instead of stopping at the first, except that a text that
 * does not parse or is not an object ends the check at once. Nothing here fills in defaults or
 * changes a value.
 */
#include "update/settings_schema.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>

#include "io/nearest_name.h"

namespace tessera {
namespace {

using enum SettingType;

// The path is what the checker looks up, so nesting is spelled out: members of an object follow a
// dot, elements of an array get "[]". An array of plain values needs a row for its element, as
// "manifestPublicKeys[]" is; an array without one, such as "desktop.cameras", is taken to hold
// objects, whose members have rows like "desktop.cameras[].name". The default is text for the
// page, and the rows appear there in this order.
constexpr SettingKey KEYS[] = {
    {"channel", String, "\"\"", false, "The distribution channel; scripts read it as GameSetting.Channel."},
    {"gameType", String, "absent", false, "The game type the channel SDK bridge falls back to."},
    {"domainType", String, "absent", false, "The sub-channel (GameSetting.subChannel)."},
    {"httpRoot", String, "\"\"", false,
     "Root URL of the configuration server: the launcher fetches \"{httpRoot}/{resdir}/android/servers/"
     "staticconfig.txt\" from it. Required when updateMode is 1 or 2."},
    {"testHttpRoot", String, "\"\"", false, "Root URL of the test configuration server, used instead of httpRoot "
                                            "when the test screen (updateMode 1) picks a developer test."},
    {"resdir", String, "\"\"", false,
     "The resource folder on the configuration server and the CDNs (\"game\" in \"{cdn}/game/android\"). Must not be "
     "empty when updateMode is 1 or 2."},
    {"gamename", String, "\"\"", false, "The game's name; not read by the framework."},
    {"configSuffix", String, "\"\"", false, "Not read by the framework."},
    {"logType", Integer, "0", false, "0 none, 1 default, 2 verbose; not read by the framework."},
    {"showUpdateLog", Boolean, "false", false, "Verbose logging while the launcher starts and updates."},
    {"updateMode", Integer, "0", true,
     "0: no update, the game starts on the package as it is; 1: test update, a test screen lets the tester pick how "
     "to update; 2: update from the CDN before play. Without it a package never updates, so package build asks for "
     "it."},
    {"frameVersion", Integer, "0", false, "Not read (the framework version is built in)."},
    {"dllVersion", Integer, "0", false, "Code-library version of the package (shown in the version texts)."},
    {"resVersion", Integer, "0", false, "Resource and script version of the package (package build --res-version "
                                        "overrides it)."},
    {"svnVersion", Integer, "0", false, "Source revision of the package (package build --svn overrides it)."},
    {"loginTipText", String, "the health notice in Chinese", false, "The notice the login screen shows."},
    {"manifestPublicKey", String, "\"\"", false,
     "Base64 of the Ed25519 public key that signs the update documents (tessera-pack keygen prints it); empty: "
     "documents are used unchecked and one warning says the update is unsigned."},
    {"manifestPublicKeys", Array, "[]", false,
     "Further Base64 public keys accepted beside manifestPublicKey: while the publisher rotates its signing key the "
     "package carries the old key and the new one, and a document signed by either is accepted."},
    {"manifestPublicKeys[]", String, "\"\"", false, "Base64 of one Ed25519 public key."},
    {"services", Object, "{}", false, "Identifiers and credentials of the outside services; never logged."},
    {"services.cloudAccessKey", String, "\"\"", false, "Cloud storage access key."},
    {"services.cloudSecretKey", String, "\"\"", false, "Cloud storage secret key; only signs tokens and addresses."},
    {"services.cloudBucket", String, "\"\"", false, "Cloud storage bucket of uploads."},
    {"services.cloudDownloadDomain", String, "\"\"", false, "Cloud storage download host."},
    {"services.cloudUploadUrl", String, "\"\"", false, "Cloud storage upload endpoint."},
    {"services.analyticsAppId", String, "\"\"", false, "Analytics application id (32 upper-case hex digits)."},
    {"services.crashReportAppKey", String, "\"\"", false, "Crash report application key (8 lower-case hex digits)."},
    {"services.wechatAppId", String, "\"\"", false, "WeChat application id (18 characters)."},
    {"services.pushAndroidAccessId", String, "\"\"", false, "Push service access id on Android."},
    {"services.pushAndroidAccessKey", String, "\"\"", false, "Push service access key on Android."},
    {"services.pushIosAccessId", String, "\"\"", false, "Push service access id on iOS."},
    {"services.pushIosAccessKey", String, "\"\"", false, "Push service access key on iOS."},
    {"desktop", Object, "{}", false, "The desktop player's stand-ins for a phone's devices; paths relative to the "
                                     "package folder."},
    {"desktop.microphoneWav", String, "\"\"", false, "A WAV file spoken into the microphone when there is no sound "
                                                     "card."},
    {"desktop.photoPicture", String, "\"\"", false, "The picture the photo picker chooses (tessera-player --photo "
                                                    "overrides it)."},
    {"desktop.cameras", Array, "[]", false, "The cameras the device offers."},
    {"desktop.cameras[].name", String, "\"\"", false, "The camera's name."},
    {"desktop.cameras[].isFrontFacing", Boolean, "false", false, "Whether it faces the player."},
    {"desktop.cameras[].source", String, "\"\"", false, "A picture, or a folder of pictures shown one per frame."},
};

// Integer takes only a number that fits a signed 32-bit int and is written without fraction or
// exponent: 2 passes, while 2.0 and 3000000000 fail. Number would take all three.
bool HasType(const rapidjson::Value& value, SettingType type) {
  switch (type) {
    case String: return value.IsString();
    case Integer: return value.IsInt();
    case Number: return value.IsNumber();
    case Boolean: return value.IsBool();
    case Object: return value.IsObject();
    case Array: return value.IsArray();
  }
  // The switch has no default case, so a compiler can warn when a new SettingType is not handled;
  // a value outside the enum matches nothing.
  return false;
}

// Exact, case-sensitive search. The pointer leads into the static table, so it stays valid; null
// is the ordinary answer for an unknown key.
const SettingKey* FindKey(std::string_view path) {
  for (const SettingKey& key : KEYS) {
    if (key.path == path) return &key;
  }
  return nullptr;
}

// The known keys directly inside `parent` ("" for the top level).
std::vector<std::string> KeysIn(std::string_view parent) {
  std::vector<std::string> names;
  for (const SettingKey& key : KEYS) {
    std::string_view path = key.path;
    if (!parent.empty()) {
      // The character after the prefix must be a dot, and the size test comes first so that the
      // index stays in range. With parent "desktop.cameras[]" the row "desktop.cameras[].name"
      // becomes "name"; with parent "desktop.cameras" it is passed over, because a "[" follows.
      if (!path.starts_with(parent) || path.size() <= parent.size() || path[parent.size()] != '.') continue;
      path.remove_prefix(parent.size() + 1);
    }
    // A dot that is left means a deeper level: for parent "desktop", "cameras" is kept and
    // "cameras[].name" is not.
    if (path.find('.') == std::string_view::npos) names.emplace_back(path);
  }
  return names;
}

// Calls itself for nested objects and for objects in arrays, with `parent` as the table path
// reached so far. `object` must be a JSON object. Messages are appended in the order of the text.
void CheckObject(const rapidjson::Value& object, const std::string& parent, std::vector<std::string>& problems) {
  for (const auto& member : object.GetObject()) {
    // The explicit length keeps a name whole even when it contains a NUL character.
    const std::string name(member.name.GetString(), member.name.GetStringLength());
    const std::string path = parent.empty() ? name : parent + "." + name;
    const SettingKey* key = FindKey(path);
    // The message gives the full path, but the suggestion compares the bare name with its possible
    // siblings: for "services.cloudBuket" the name "cloudBuket" is held against the keys inside
    // "services". The value of an unknown key is not entered, so an unknown object yields one
    // message however much it holds.
    if (!key) {
      problems.push_back(fmt::format("unknown key \"{}\"{}", path, DidYouMean(name, KeysIn(parent))));
      continue;
    }
    if (member.value.IsNull()) continue;  // JSON null keeps the default
    if (!HasType(member.value, key->type)) {
      problems.push_back(fmt::format("\"{}\" must be {} {}", path, key->type == Integer ? "an" : "a",
                                     SettingTypeName(key->type)));
      // A value of the wrong type must not go on, since GetArray and the GetObject of the nested
      // call require the matching JSON type.
      continue;
    }
    if (key->type == Object) CheckObject(member.value, path, problems);
    if (key->type == Array) {
      // Looks for the row that describes a single element; null means that the elements are
      // objects.
      const SettingKey* item = FindKey(path + "[]");
      for (const auto& value : member.value.GetArray()) {
        if (item && item->type != Object) {
          // The exemption for null covers members only: a null among the elements fails here like
          // any other wrong type. Each bad element adds its own message.
          if (!HasType(value, item->type)) {
            problems.push_back(fmt::format("\"{}\" must hold {}s", path, SettingTypeName(item->type)));
          }
        } else if (value.IsObject()) {
          // The index is left out of the path, so all elements share the same rows: "name" in the
          // second camera is looked up as "desktop.cameras[].name".
          CheckObject(value, path + "[]", problems);
        } else {
          problems.push_back(fmt::format("\"{}\" must hold objects", path));
        }
      }
    }
  }
}

// An absent member and one that is not a string both give "", so the package rules treat them like
// an empty value. A numeric "httpRoot" in an updating package is therefore reported twice, once
// for its type and once for giving no address.
std::string StringMember(const rapidjson::Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

// Runs after CheckObject on the same document, whatever that found, so each value's type is tested
// again before it is read. `doc` must be an object.
void CheckPackageRules(const rapidjson::Value& doc, std::vector<std::string>& problems) {
  for (const SettingKey& key : KEYS) {
    // The lookup key is built from pointer and length, because a string_view promises no
    // terminating NUL; it refers to the table's text without copying it. HasMember sees only the
    // top level, so `required` works only for a path without dots.
    if (key.required && !doc.HasMember(rapidjson::Value(key.path.data(), rapidjson::SizeType(key.path.size())))) {
      problems.push_back(fmt::format("the required key \"{}\" is missing ({})", key.path, key.effect));
    }
  }
  auto mode = doc.FindMember("updateMode");
  // A missing mode was reported by the loop above and one of the wrong type by CheckObject, so
  // neither gets a second message here.
  if (mode != doc.MemberEnd() && mode->value.IsInt()) {
    const int updateMode = mode->value.GetInt();
    if (updateMode < 0 || updateMode > 2) {
      problems.push_back(fmt::format("\"updateMode\" must be 0, 1 or 2, not {}", updateMode));
    } else if (updateMode != 0) {
      if (StringMember(doc, "httpRoot").empty()) {
        problems.push_back(fmt::format(
            "\"updateMode\" {} updates from the configuration server and the CDN, but \"httpRoot\" gives no address",
            updateMode));
      }
      if (StringMember(doc, "resdir").empty()) {
        problems.push_back(fmt::format(
            "\"resdir\" is empty: an updating package (\"updateMode\" {}) needs the resource folder's name on the "
            "servers",
            updateMode));
      }
    }
  }
  // The key is optional, so its absence is no problem; only an integer outside 0 to 2 is reported
  // here.
  auto log = doc.FindMember("logType");
  if (log != doc.MemberEnd() && log->value.IsInt() && (log->value.GetInt() < 0 || log->value.GetInt() > 2)) {
    problems.push_back(fmt::format("\"logType\" must be 0, 1 or 2, not {}", log->value.GetInt()));
  }
}

}  // namespace

// The span refers to the static table, so callers may keep it and its strings for as long as the
// program runs.
std::span<const SettingKey> SettingsKeys() { return KEYS; }

// These words appear both in the messages, where an "s" is added for array elements ("must hold
// strings"), and in the type column of the page, so changing one changes the generated document
// too.
std::string_view SettingTypeName(SettingType type) {
  switch (type) {
    case String: return "string";
    case Integer: return "integer";
    case Number: return "number";
    case Boolean: return "boolean";
    case Object: return "object";
    case Array: return "array";
  }
  return "?";
}

// Syntax comes first, then the root's type, then the keys: each stage relies on the one before. An
// empty result means that no problem was found.
std::vector<std::string> CheckSettingsText(std::string_view json, bool forPackage) {
  rapidjson::Document doc;
  // Parsing stops after the first complete JSON value, so text that follows it is not an error.
  // The length is passed because the view need not end in a NUL.
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(json.data(), json.size());
  // There is no usable tree after a syntax error, so its message is the only one. An empty text
  // also ends here.
  if (doc.HasParseError()) {
    return {fmt::format("not JSON ({} at byte {})", rapidjson::GetParseError_En(doc.GetParseError()),
                        doc.GetErrorOffset())};
  }
  // A root such as [] or 3 is valid JSON but has no members to look up, which both checks below
  // depend on.
  if (!doc.IsObject()) return {"the settings are not a JSON object"};
  std::vector<std::string> problems;
  CheckObject(doc, "", problems);
  if (forPackage) CheckPackageRules(doc, problems);
  return problems;
}

std::string SettingsReferenceMarkdown() {
  // This introduction is written by hand and describes what the checks above refuse, so a change
  // to their rules needs a change here as well.
  std::string text =
      "# Build settings\n\n"
      "The settings file is a JSON object given to `tessera-pack package build --settings FILE`, which ships it in "
      "the package as \"GameSettingDataV2\". Every key is optional unless marked required; a JSON `null` keeps the "
      "default. `package build` refuses a file with a value of the wrong type, an unknown key (naming the nearest "
      "known one), a missing required key, or an updating package without a configuration server address or "
      "resource folder; the player refuses a package whose settings have a wrong type or an unknown key.\n\n"
      "The product secrets that the client compiles in (the script cipher key, the packet key) are not here: they "
      "are in `settings/` of the source tree.\n\n"
      "`tessera-pack settings check FILE` checks a file as `package build` does. This page is generated from the "
      "table in `update/settings_schema.cpp` by `tessera-pack settings doc -o docs/settings.md`; a test fails when "
      "they differ.\n\n"
      "| key | type | default | effect |\n|---|---|---|---|\n";
  // Table text goes into the row unescaped, so a default or effect must not contain a vertical
  // bar, which would start another column. The row for updateMode begins "| `updateMode`
  // (required) | integer | 0 |".
  for (const SettingKey& key : KEYS) {
    text += fmt::format("| `{}`{} | {} | {} | {} |\n", key.path, key.required ? " (required)" : "",
                        SettingTypeName(key.type), key.defaultValue, key.effect);
  }
  return text;
}

}  // namespace tessera
