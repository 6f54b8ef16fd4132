#include "tools/pack/cdn_commands.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "script_package/lua_script.h"
#include "script_package/product_settings.h"
#include "io/crc32_hashing.h"
#include "io/file_io.h"
#include "io/json_helper.h"
#include "io/md5_hashing.h"
#include "io/zip_archive.h"
#include "tools/pack/cdn_deltas.h"
#include "tools/pack/cdn_history.h"
#include "tools/pack/progress_bar.h"
#include "update/config_file.h"
#include "update/engine/manifest_signature.h"
#include "update/script_version.h"
#include "update/static_config.h"
#include "update/version_config.h"

namespace fs = std::filesystem;

namespace tessera::pack {
namespace {

// Returns a view, not a copy, so the text must outlive its use. Passing a temporary string works
// only within the same full expression, as the WriteDocument calls do.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The resources to publish with the file that holds each one.
struct Source {
  // PublishCdn walks this manifest and `files` with one index, so both must be filled together and
  // in the same order.
  ResConfig config;
  std::vector<fs::path> files;  // per entry, in configuration order
};

// Accepts two kinds of folder. With a resConfig.jz the configuration decides what is published,
// and other files in the folder are ignored; without one, each regular file below the folder
// becomes an entry of its own.
Source ReadResources(const fs::path& dir) {
  Source source;
  if (!fs::is_directory(dir)) throw std::runtime_error(dir.string() + ": not a folder");
  fs::path built = dir / "resConfig.jz";
  if (fs::exists(built)) {
    auto parsed = ResConfig::ReadFile(ReadFileBytes(built), true);
    if (!parsed) throw std::runtime_error(built.string() + ": " + parsed.error());
    source.config = std::move(parsed.value());
    for (const ResInfo& entry : source.config.Manifest) {
      fs::path file = entry.GetABPath(dir.string());
      // Checked while reading, before PublishCdn has written anything, so an incomplete folder
      // leaves the CDN untouched.
      if (!fs::is_regular_file(file)) throw std::runtime_error(file.string() + ": the configuration names a missing file");
      source.files.push_back(file);
    }
    return source;
  }
  std::vector<fs::path> files;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    if (item.is_regular_file()) files.push_back(item.path());
  }
  // Directory iteration has no specified order. Sorting makes the same folder give the same
  // manifest order on each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    ResInfo entry;
    // The name is the path relative to the folder with forward slashes on every platform: for
    // folder `res`, the file res/UI/a.png is named UI/a.png.
    entry.bundleName = fs::relative(file, dir).generic_string();
    entry.CRC = CRC32Hashing::HashFile(file);
    entry.remoteZipType = CompressType::Raw;
    source.config.Manifest.Set(std::move(entry));
    source.files.push_back(file);
  }
  return source;
}

// Writes the document first and its signature second, because SignDocument reads the finished file
// back from disk. An empty key means publishing unsigned.
void WriteDocument(const fs::path& path, std::span<const uint8_t> bytes, const CdnPublishOptions& options,
                   CdnPublishReport& report) {
  WriteConfigFile(path, bytes, false);
  fs::path signature = path.string() + std::string(ManifestSignature::SUFFIX);
  if (options.signKeyPem.empty()) {
    fs::remove(signature);  // it would not match the new document
    return;
  }
  SignDocument(path, options.signKeyPem);
  report.signatures.push_back(signature);
}

// The CDN file of one resource: the file as it is, or a zip archive holding
// it under its CRC name. Archive entries carry a fixed time so publishing
// the same content twice gives the same bytes.
std::vector<uint8_t> CdnFileBytes(const ResInfo& entry, const fs::path& file, bool zipped) {
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  if (!zipped) return bytes;
  ZipWriter writer = ZipWriter::CreateMemory();
  writer.AddBytes(fs::path(entry.GetABPath("")).filename().string(), std::move(bytes), 9, std::time_t(0));
  return writer.FinishToMemory();
}

// The previous full script version below `version` whose package is on the CDN.
std::optional<int> PreviousScript(const ScriptVersion& manifest, const fs::path& scriptDir, int version) {
  // With script_3, script_5 and script_9 listed and version 7, the result is 5 when its file
  // exists and otherwise 3. It stays empty when nothing qualifies, as on a first publish.
  std::optional<int> best;
  for (const auto& [key, info] : manifest.Scripts) {
    if (!key.starts_with("script_")) continue;
    int number = 0;
    try {
      // Skips the seven characters of "script_". std::stoi throws when no number follows or it
      // does not fit an int, and such a key is passed over.
      number = std::stoi(key.substr(7));
    } catch (const std::exception&) {
      continue;
    }
    if (number < version && (!best || number > *best) && fs::is_regular_file(scriptDir / info.name)) best = number;
  }
  return best;
}

// Writes the full package and, when an older one is available, a patch from it. The script
// manifest comes last, so it is written only once the files it lists are in place.
void PublishScript(const CdnPublishOptions& options, const std::vector<uint8_t>& key, CdnPublishReport& report) {
  fs::path scriptDir = options.out / "script";
  LuaScript package(key);
  if (fs::is_directory(options.script)) {
    package.LoadFromDir(options.script);
  } else {
    try {
      package.LoadFrom(std::span<const uint8_t>(ReadFileBytes(options.script)));
    } catch (const std::exception& e) {
      throw std::runtime_error(options.script.string() + ": " + e.what());
    }
  }
  package.scriptVersion = options.version;
  std::vector<uint8_t> full = package.GetEncryptByte(options.version);

  // Starts empty on a first publish. Otherwise the existing manifest is loaded and added to, which
  // keeps earlier scripts and patches listed; one that cannot be read stops the publish instead of
  // being overwritten.
  ScriptVersion manifest;
  fs::path manifestPath = scriptDir / ScriptVersion::GetFileName();
  if (fs::exists(manifestPath)) {
    auto text = ReadConfigText(manifestPath);
    if (!text) throw std::runtime_error(manifestPath.string() + ": " + text.error());
    auto parsed = ScriptVersion::Parse(text.value());
    if (!parsed) throw std::runtime_error(manifestPath.string() + ": " + parsed.error());
    manifest = std::move(parsed.value());
  }
  if (auto previous = PreviousScript(manifest, scriptDir, options.version)) {
    const ScriptInfo& old = manifest.Scripts.at("script_" + std::to_string(*previous));
    // The old package is opened with the same key as the new one. If it cannot be loaded the
    // publish fails; it does not fall back to publishing without a patch.
    LuaScript oldPackage(key);
    try {
      oldPackage.LoadFrom(std::span<const uint8_t>(ReadFileBytes(scriptDir / old.name)));
    } catch (const std::exception& e) {
      throw std::runtime_error((scriptDir / old.name).string() + ": " + e.what());
    }
    std::vector<uint8_t> patch = LuaScript::MakePatch(oldPackage, package).GetEncryptByte(options.version);
    // Going from 5 to 7 gives patch_5_7. Only this one step is made; patches from still older
    // versions are not rebuilt.
    std::string name = fmt::format("patch_{}_{}", *previous, options.version);
    WriteConfigFile(scriptDir / name, patch, false);
    // Size and MD5 are taken from the encrypted bytes, which are what the file holds. Publishing
    // the same pair of versions again replaces this entry.
    manifest.Patchs[name] = ScriptInfo{name, int64_t(patch.size()), MD5Hashing::HashBytes(patch)};
    report.patch = name;
  }
  std::string fullName = "script_" + std::to_string(options.version);
  WriteConfigFile(scriptDir / fullName, full, false);
  manifest.Scripts[fullName] = ScriptInfo{fullName, int64_t(full.size()), MD5Hashing::HashBytes(full)};
  WriteDocument(manifestPath, AsBytes(JsonHelper::ToJson(manifest, true)), options, report);
}

// The client refuses a static configuration it cannot parse, and without a
// main CDN it has nowhere to update from: neither is published.
std::vector<uint8_t> CheckedStaticConfig(const fs::path& file) {
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  auto parsed = StaticConfig::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::string problem;
  if (!parsed) {
    problem = "not a static configuration: " + parsed.error();
  } else if (parsed.value().masterCdnUrl.empty()) {
    problem = "masterCdnUrl is missing or empty, so clients would have no CDN to update from";
  }
  if (!problem.empty()) throw std::runtime_error("--static-config " + file.string() + ": " + problem);
  return bytes;
}

// An explicit key wins; the built-in product key is used only when the options carry none.
std::vector<uint8_t> LuaKeyOf(const CdnPublishOptions& options) {
  if (!options.luaKey.empty()) return options.luaKey;
  const std::string& key = BuiltInProductSettings().luaKey;
  return {key.begin(), key.end()};
}

}  // namespace

// Signs the bytes as stored on disk, so any later change to the document, even in formatting,
// requires signing it again.
void SignDocument(const fs::path& document, std::string_view privateKeyPem) {
  std::string signature = ManifestSignature::Sign(ReadFileBytes(document), privateKeyPem);
  WriteConfigFile(document.string() + std::string(ManifestSignature::SUFFIX), AsBytes(signature), false);
}

CdnPublishReport PublishCdn(const CdnPublishOptions& options) {
  if (options.version <= 0) throw std::runtime_error("--version must be a positive number");
  if (options.rollout && !(*options.rollout >= 0 && *options.rollout <= 100)) {
    throw std::runtime_error("--rollout must be a percentage from 0 to 100");
  }
  if (!options.signKeyPem.empty()) ManifestSignature::PublicKeyOf(options.signKeyPem);  // fails early on a bad key
  const std::vector<uint8_t> staticConfig =
      options.staticConfig.empty() ? std::vector<uint8_t>() : CheckedStaticConfig(options.staticConfig);
  CdnPublishReport report;
  Source source = ReadResources(options.resources);

  ResConfig& published = report.resConfig;
  published.Version = options.version;
  published.svnVersion = options.version;
  published.BuildTime = options.buildTime;
  published.compressType = source.config.compressType;
  size_t index = 0;
  std::vector<fs::path> contents;  // per published entry: what a client stores
  for (const ResInfo& original : source.config.Manifest) {
    ResInfo entry = original;
    bool zipped = options.zipEntry && options.zipEntry(entry.bundleName.view());
    if (zipped) entry.remoteZipType = CompressType::CustomZip;
    else if (entry.remoteZipType == CompressType::CustomZip) entry.remoteZipType = CompressType::Raw;
    entry.isPackageRes = false;
    fs::path target = entry.GetRemotePath((options.out / "res").string());
    std::vector<uint8_t> bytes;
    if (fs::is_regular_file(target)) {
      bytes = ReadFileBytes(target);  // published by an earlier version: same CRC, same file
    } else {
      bytes = CdnFileBytes(entry, source.files[index], zipped);
      WriteConfigFile(target, bytes, false);
      ++report.resourcesWritten;
    }
    entry.MD5 = MD5Hashing::HashBytes(bytes);
    entry.size = int64_t(bytes.size());
    published.TotalFileSize += entry.size;
    published.Manifest.Set(std::move(entry));
    contents.push_back(source.files[index]);
    ++index;
    if (options.progress) options.progress(index, source.files.size());
  }
  std::vector<uint8_t> configBytes = published.SerializeToMemoryStream();
  {
    // The .jz form: one zlib stream, written through the configuration writer.
    fs::path path = options.out / "resconfig" / ResConfig::GetRemoteFile(options.version);
    WriteConfigFile(path, configBytes, true);
    std::vector<uint8_t> written = ReadFileBytes(path);
    WriteDocument(path, written, options, report);
  }
  {
    fs::path path = options.out / "resconfig" / ResDeltaConfig::GetRemoteFile(options.version);
    std::optional<ResDeltaConfig> deltas;
    if (options.deltaBases > 0) {
      deltas = WriteResourceDeltas({.cdnRoot = options.out, .published = published, .contents = contents},
                                   options.deltaBases);
    }
    if (deltas) {
      WriteDocument(path, AsBytes(JsonHelper::ToJson(*deltas, true)), options, report);
      report.deltasWritten = deltas->Deltas.size();
    } else {
      // A document left by an earlier publish of this version would offer stale deltas.
      fs::remove(path);
      fs::remove(path.string() + std::string(ManifestSignature::SUFFIX));
    }
  }
  if (!options.script.empty()) PublishScript(options, LuaKeyOf(options), report);
  if (!options.staticConfig.empty()) {
    WriteDocument(options.out / "servers" / "staticconfig.txt", staticConfig, options, report);
  }
  VersionConfig version;
  version.frameworkVer = options.frameworkVer;
  version.dllVersion = options.dllVersion;
  version.resVersion = options.version;
  version.forceUpdate = options.forceUpdate;
  version.resSize = options.resSize;
  if (options.rollout && *options.rollout < 100) {
    version.rollout = *options.rollout;
    version.rolloutFrom = RolloutBase(options.out, options.version);
  }
  if (!options.signKeyPem.empty() || options.expiresDays) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    version.expires = std::chrono::duration_cast<std::chrono::seconds>(now).count() +
                      int64_t(options.expiresDays.value_or(30) * 86400);
  }
  // Last, so a client never sees a manifest whose files are not there yet.
  WriteDocument(options.out / VersionConfig::GetFileName(), AsBytes(JsonHelper::ToJson(version, true)), options,
                report);
  return report;
}

namespace {

// An empty path gives an empty key, which WriteDocument takes as a request to publish unsigned.
std::string ReadKeyFile(const std::string& path) {
  if (path.empty()) return {};
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::string pem(bytes.begin(), bytes.end());
  ManifestSignature::PublicKeyOf(pem);  // a clear error for a file that is no key
  return pem;
}

// --key comes first, then the settings file. An empty result is not an error: LuaKeyOf then falls
// back to the built-in key.
std::vector<uint8_t> ResolveLuaKey(const std::string& key, const std::string& settings) {
  std::string text = key;
  if (text.empty() && !settings.empty()) {
    auto loaded = LoadProductSettings(settings);
    if (!loaded) throw std::runtime_error(settings + ": " + loaded.error);
    text = loaded.settings->luaKey;
  }
  if (text.empty()) return {};
  // CheckLuaKey returns a description of the problem, and an empty string means the key is
  // accepted.
  if (std::string problem = CheckLuaKey(text); !problem.empty()) throw std::runtime_error("--key: " + problem);
  return {text.begin(), text.end()};
}

}  // namespace

void AddCdnCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* cdn = app.add_subcommand("cdn", "CDN folders: publish a version, sign documents");
  cdn->require_subcommand(1);
  {
    struct Args {
      CdnPublishOptions options;
      std::string out, res, script, staticConfig, signKey, key, settings;
      bool zip = false;
      bool force = false;
    };
    auto args = std::make_shared<Args>();
    auto* publish = cdn->add_subcommand("publish", "Publish a version of the resources and scripts to a CDN folder");
    publish->add_option("OUT", args->out, "CDN root folder (created when missing)")->required();
    publish->add_option("--version", args->options.version, "Resource and script version")->required();
    publish->add_option("--res", args->res, "Resource folder (bundle builder output or plain files)")
        ->required()
        ->check(CLI::ExistingDirectory);
    publish->add_option("--script", args->script, "Script package file or folder of scripts")->check(CLI::ExistingPath);
    publish->add_flag("--force", args->force,
                      "Publish even when the CDN serves this version or a newer one already (moves clients back)");
    publish->add_flag("--zip", args->zip, "Publish every resource as a zip archive (type 10)");
    publish->add_option("--res-size", args->options.resSize, "Size divisor of the version manifest (resSize)");
    publish->add_option("--framework-ver", args->options.frameworkVer, "frameworkVer of the version manifest");
    publish->add_option("--dll-version", args->options.dllVersion, "dllVersion of the version manifest");
    publish->add_flag("--force-update", args->options.forceUpdate, "Mark the version manifest forceUpdate");
    publish->add_option("--build-time", args->options.buildTime, "BuildTime of the resource configuration");
    publish->add_option("--static-config", args->staticConfig, "Static configuration to serve as servers/staticconfig.txt")
        ->check(CLI::ExistingFile);
    publish->add_option("--rollout", args->options.rollout,
                        "Percentage of devices that take this version (staged rollout); the others stay")
        ->check(CLI::Range(0.0, 100.0));
    publish->add_option("--expires", args->options.expiresDays,
                        "Days until the signed version manifest expires (default 30)")
        ->check(CLI::PositiveNumber);
    publish->add_option("--deltas", args->options.deltaBases,
                        "Binary deltas of changed resources from each of the previous K published versions (0: none)")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    publish->add_option("--sign-key", args->signKey, "Ed25519 private key (PEM) that signs the documents")
        ->check(CLI::ExistingFile);
    auto* keyOption = publish->add_option("--key", args->key, "Script cipher key (default: the product's)");
    publish->add_option("--settings", args->settings, "Read the cipher key from this product settings file")
        ->check(CLI::ExistingFile)
        ->excludes(keyOption);
    publish->callback([&run, args] {
      run = [args](Console& console) {
        CdnPublishOptions options = args->options;
        auto served = CurrentCdnManifest(args->out);
        // Publishing a version under rollout again only changes its share.
        bool reshare = served && served->rollout && served->resVersion == options.version;
        if (auto current = served ? std::optional(served->resVersion) : std::nullopt;
            current && options.version <= *current && !args->force && !reshare) {
          throw std::runtime_error(fmt::format(
              "{} serves version {} already; publishing version {} would {} (give --force to do it anyway)",
              args->out, *current, options.version,
              options.version == *current ? "replace it under its clients" : "move its clients back"));
        }
        options.out = args->out;
        options.resources = args->res;
        options.script = args->script;
        options.staticConfig = args->staticConfig;
        options.signKeyPem = ReadKeyFile(args->signKey);
        options.luaKey = ResolveLuaKey(args->key, args->settings);
        if (args->zip) options.zipEntry = [](std::string_view) { return true; };
        ProgressBar bar(console.out, console.isTerminal, "publish");
        options.progress = [&bar](size_t done, size_t total) { bar.Update(done, total); };
        CdnPublishReport report = PublishCdn(options);
        bar.Finish();
        console.out << fmt::format("published version {} to {}: {} resources ({} new, {} bytes){}{}{}\n",
                                   options.version, args->out, report.resConfig.Manifest.size(),
                                   report.resourcesWritten, report.resConfig.TotalFileSize,
                                   report.deltasWritten ? fmt::format(", {} deltas", report.deltasWritten) : "",
                                   report.patch.empty() ? "" : ", script patch " + report.patch,
                                   options.signKeyPem.empty() ? ", unsigned" : ", signed");
        if (!options.script.empty()) {
          for (const std::string& warning : UnreachableScriptWarnings(options.out, options.version)) {
            console.err << "tessera-pack: warning: " << warning << "\n";
          }
        }
        return 0;
      };
    });
  }
  {
    struct Args {
      std::vector<std::string> files;
      std::string signKey;
    };
    auto args = std::make_shared<Args>();
    auto* sign = cdn->add_subcommand("sign", "Write the detached signature FILE.sig of each document");
    sign->add_option("FILE", args->files, "Documents to sign")->required()->check(CLI::ExistingFile);
    sign->add_option("--sign-key", args->signKey, "Ed25519 private key (PEM)")->required()->check(CLI::ExistingFile);
    sign->callback([&run, args] {
      run = [args](Console& console) {
        std::string pem = ReadKeyFile(args->signKey);
        for (const std::string& file : args->files) {
          SignDocument(file, pem);
          console.out << "signed " << file << "\n";
        }
        return 0;
      };
    });
  }
  {
    auto out = std::make_shared<std::string>();
    auto* keygen = app.add_subcommand("keygen", "Make an Ed25519 key pair for signing the update documents");
    keygen->add_option("-o,--output", *out, "Private key file to write (PEM, mode 0600)")->required();
    keygen->callback([&run, out] {
      run = [out](Console& console) {
        if (fs::exists(*out)) throw std::runtime_error(*out + ": exists already; not replaced");
        ManifestSignature::KeyPair pair = ManifestSignature::Generate();
        ReplaceFileBytes(*out, AsBytes(pair.privateKeyPem), fs::perms::owner_read | fs::perms::owner_write);
        console.out << "private key: " << *out << " (keep it secret; it signs the update documents)\n"
                    << "manifestPublicKey: " << ManifestSignature::PublicKeyText(pair.publicKey) << "\n";
        return 0;
      };
    });
  }
}

}  // namespace tessera::pack
