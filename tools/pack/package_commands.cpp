/*
 * Builds an installed package folder from settings, built-in assets, source assets and scripts.
 * The settings are read and the paths checked first, then everything is laid out in a staging
 * folder that replaces the output as the last step. The order inside matters: built-in files go in
 * first so that generated files win over them, and bundles are built before they are packed at
 * offsets. The resource version from the settings or the command line is shared by the shipped
 * settings, the resource configuration and the script package. Errors are thrown, while lesser
 * matters are collected as warnings in the report.
 */
#include "tools/pack/package_commands.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/bundle_builder.h"
#include "script_package/lua_script.h"
#include "io/file_io.h"
#include "tools/pack/progress_bar.h"
#include "update/game_res_path.h"
#include "update/internal_res_config.h"
#include "update/res_config.h"
#include "update/settings_schema.h"

#ifndef TESSERA_DEFAULT_BUILTIN_DIR
// Without a definition from the build the default folder is an empty path, which CheckApart passes
// over and BuildPackage reports as a warning.
#define TESSERA_DEFAULT_BUILTIN_DIR ""
#endif

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLanguageTable = "Textures/GameLanData.txt";
// Packed bundles: gameres/<name>_<CRC>_pak holds a header, then the bundle at
// the offset recorded in internalResConfig.jz.
constexpr std::string_view kPackSuffix = "pak";
constexpr char kPackMagic[8] = {'T', 'S', 'P', 'A', 'K', '1', 0, 0};
// Bundle data begins at a multiple of this many bytes in its package file.
constexpr size_t kPackAlign = 16;

// The settings text to ship and the versions it gives.
struct Settings {
  std::string text;
  int32_t resVersion = 0, svnVersion = 0;
};

// A missing or null member counts as 0; a value of another type, or one that doesn't fit 32 bits,
// is an error naming the file.
int32_t IntMember(const rapidjson::Value& object, const char* name, const fs::path& file) {
  auto it = object.FindMember(name);
  if (it == object.MemberEnd() || it->value.IsNull()) return 0;
  if (!it->value.IsInt()) throw std::runtime_error(fmt::format("{}: \"{}\" is not an integer", file.string(), name));
  return it->value.GetInt();
}

// Gives back the text to ship together with its versions. The file's own text is kept unless a
// version option is given, in which case it is written anew from the parsed document.
Settings ReadSettings(const PackageOptions& options) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadFileBytes(options.settings);
  } catch (const std::exception& e) {
    throw std::runtime_error(options.settings.string() + ": " + e.what());
  }
  Settings settings{std::string(bytes.begin(), bytes.end())};
  rapidjson::Document doc;
  // Parsing stops after the first complete JSON value, so text behind it is not a parse error
  // here.
  doc.Parse<rapidjson::kParseStopWhenDoneFlag>(settings.text.data(), settings.text.size());
  if (doc.HasParseError()) {
    throw std::runtime_error(fmt::format("{}: not JSON ({} at byte {})", options.settings.string(),
                                         rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) throw std::runtime_error(options.settings.string() + ": the settings are not a JSON object");
  if (const auto problems = CheckSettingsText(settings.text, /*forPackage=*/true); !problems.empty()) {
    std::string message;
    // All problems are gathered into one message, a line for each with the file name in front, so
    // that they can be mended in one go.
    for (const std::string& problem : problems) {
      message += (message.empty() ? "" : "\n") + options.settings.string() + ": " + problem;
    }
    throw std::runtime_error(message + "\n(every key is listed in docs/settings.md)");
  }
  // An option wins over the file: --res-version 7 with "resVersion": 3 gives 7. The argument of
  // value_or is evaluated either way, so a member that is not an integer fails even when the
  // option is given.
  settings.resVersion = options.resVersion.value_or(IntMember(doc, "resVersion", options.settings));
  settings.svnVersion = options.svnVersion.value_or(IntMember(doc, "svnVersion", options.settings));
  // One option is enough to have both members written; the one without an option gets the file's
  // value, or 0 if the file has none.
  if (options.resVersion || options.svnVersion) {
    // The package's settings must agree with its resource configuration.
    auto set = [&](const char* name, int32_t value) {
      if (auto it = doc.FindMember(name); it != doc.MemberEnd()) {
        it->value.SetInt(value);
      } else {
        // StringRef stores the pointer without copying the name, which is fine for the string
        // literals passed below but would not be for a temporary string.
        doc.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), doc.GetAllocator());
      }
    };
    set("resVersion", settings.resVersion);
    set("svnVersion", settings.svnVersion);
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    settings.text.assign(out.GetString(), out.GetSize());
  }
  return settings;
}

// OUT may be missing, empty, or a package this command wrote earlier (then
// it is replaced); anything else is refused rather than deleted.
void CheckOutput(const fs::path& out) {
  std::error_code ec;
  if (!fs::exists(out, ec)) return;
  if (!fs::is_directory(out, ec)) throw std::runtime_error(out.string() + ": exists and is not a folder");
  if (fs::is_empty(out, ec)) return;
  // An earlier package is recognised by two files that BuildPackage writes in every package. If
  // either is renamed or moved, this test has to follow, or rebuilding over an existing package is
  // refused.
  if (!fs::exists(out / "GameSettingDataV2") || !fs::exists(out / std::string(GameResPath::RESCONFIG_FILE))) {
    throw std::runtime_error(out.string() + ": not empty and not a package folder; refusing to replace it");
  }
}

// Compares whole path components, not characters: /a/b/c is within /a/b, but /a/bc is not. Equal
// paths count as within each other. Both paths must be in the same canonical form.
bool Within(const fs::path& inner, const fs::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

// Replacing OUT must not delete an input, and the package must not be laid
// out inside a folder it is built from.
void CheckApart(const PackageOptions& options, const fs::path& out) {
  auto check = [&](const fs::path& input, const char* option) {
    if (input.empty()) return;
    // Resolves links and dots as was done for `out`, so that two spellings of one folder are still
    // seen as the same; a relative path would not match an absolute one.
    const fs::path in = fs::weakly_canonical(input);
    if (Within(in, out)) throw std::runtime_error(fmt::format("{} {} lies inside the output folder", option, input.string()));
    if (Within(out, in)) throw std::runtime_error(fmt::format("the output folder lies inside {} {}", option, input.string()));
  };
  check(options.settings, "--settings");
  check(options.scripts, "--scripts");
  check(options.assets, "--assets");
  for (const auto& folder : options.builtin) check(folder, "--builtin");
}

// The package is laid out in a folder beside OUT and moved into place only
// when complete, so a failed build leaves an earlier package as it was.
class Staging {
 public:
  // The suffix is appended to the path's text, so `out` must not end in a separator: "out/" would
  // put the staging folder inside the output. BuildPackage strips it beforehand.
  explicit Staging(fs::path out) : out_(std::move(out)), stage_(out_.string() + ".partial") {
    // A run that was killed may have left its staging folder behind, and its files would end up in
    // the new package.
    fs::remove_all(stage_);
    fs::create_directories(stage_);
  }
  ~Staging() {
    // The error_code form keeps a failed clean-up from throwing out of the destructor, which may
    // be running because of another exception.
    std::error_code ec;
    if (!done_) fs::remove_all(stage_, ec);
  }
  const fs::path& folder() const { return stage_; }
  void Commit() {
    if (!out_.parent_path().empty()) fs::create_directories(out_.parent_path());
    // A folder can't be renamed onto one that has files in it, so the earlier package goes first.
    // Until done_ is set the destructor still removes the staging folder.
    fs::remove_all(out_);
    fs::rename(stage_, out_);
    done_ = true;
  }

 private:
  // stage_ is initialised from out_, and members are initialised in the order declared, so out_
  // must stay first.
  fs::path out_, stage_;
  bool done_ = false;
};

// Copies the regular files below `from` into `to`, replacing what is there.
size_t CopyTree(const fs::path& from, const fs::path& to, std::vector<std::string>& warnings) {
  size_t copied = 0;
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) {
      warnings.push_back(it->path().string() + ": symbolic link, skipped");
      // is_directory() follows the link, so this holds for a link to a folder, which must not be
      // walked into.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    fs::path target = to / fs::relative(it->path(), from);
    fs::create_directories(target.parent_path());
    fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
    ++copied;
  }
  return copied;
}

// Moves each bundle file into its package file behind a header and records
// where it begins.
internalResConfig PackAtOffsets(const BundleBuildReport& report) {
  // Expects the bundle files to be on disk still, and deletes them one by one as their package
  // files are written.
  internalResConfig offsets;
  for (const auto& bundle : report.bundles) {
    std::vector<uint8_t> bytes = ReadFileBytes(bundle.file);
    std::vector<uint8_t> packed(std::begin(kPackMagic), std::end(kPackMagic));
    const uint32_t nameLength = uint32_t(bundle.bundleName.size());
    // The name's length is stored in four bytes, lowest first, whatever the host's byte order: 300
    // becomes 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) packed.push_back(uint8_t(nameLength >> (8 * i)));
    packed.insert(packed.end(), bundle.bundleName.begin(), bundle.bundleName.end());
    // Rounds the header up with zero bytes. A 10-byte name gives 8 + 4 + 10 = 22 bytes, padded to
    // 32; a 4-byte name gives 16 and needs no padding.
    packed.resize((packed.size() + kPackAlign - 1) / kPackAlign * kPackAlign, 0);
    // The offset is recorded as a signed 32-bit number, so the whole package file is held to that
    // range.
    if (packed.size() + bytes.size() > size_t(INT32_MAX)) {
      throw std::runtime_error(bundle.bundleName + ": too large to pack at an offset");
    }
    const int32_t offset = int32_t(packed.size());
    packed.insert(packed.end(), bytes.begin(), bytes.end());
    WriteFileBytes(bundle.file.string() + "_" + std::string(kPackSuffix), packed);
    fs::remove(bundle.file);
    // The suffix is recorded without the underscore that joins it to the file name.
    offsets.Manifest.Add({bundle.bundleName, offset, std::string(kPackSuffix), ""});
  }
  return offsets;
}

}  // namespace

fs::path DefaultBuiltinFolder() { return TESSERA_DEFAULT_BUILTIN_DIR; }

PackageReport BuildPackage(const PackageOptions& options, Console& console) {
  PackageReport report;
  Settings settings = ReadSettings(options);
  report.resVersion = settings.resVersion;
  report.svnVersion = settings.svnVersion;
  fs::path target = fs::absolute(options.output).lexically_normal();
  // Such a path has an empty last component, and its parent is the folder meant.
  if (!target.has_filename()) target = target.parent_path();  // "out/" names the folder "out"
  target = fs::weakly_canonical(target);
  // Both checks come before Staging is created, so a refused output leaves the disk unchanged.
  CheckApart(options, target);
  CheckOutput(target);
  Staging staging(target);
  const fs::path& out = staging.folder();

  // Built-in assets first, so nothing later can be replaced by them.
  for (const auto& folder : options.builtin) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      report.warnings.push_back(folder.string() + ": no built-in assets there, skipped");
      continue;
    }
    report.builtinFiles += CopyTree(folder, out, report.warnings);
  }
  if (!fs::exists(out / kLanguageTable)) {
    report.warnings.push_back(std::string(kLanguageTable) + ": none given, an empty translation table written");
    // The length of 2 leaves out the literal's terminating zero.
    WriteFileBytes(out / kLanguageTable, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("[]"), 2));
  }

  WriteFileBytes(out / "GameSettingDataV2",
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(settings.text.data()), settings.text.size()));

  const fs::path gameres = out / std::string(GameResPath::BUNDLE_ROOT);
  BundleBuildReport bundles;
  {
    // The block ends the bar's life, and its destructor clears the line before anything else is
    // printed.
    ProgressBar bar(console.out, console.isTerminal, "bundling");
    bundles = BuildBundles({.source = options.assets,
                            .output = gameres,
                            .packageResources = true,
                            .version = settings.resVersion,
                            .progress = [&](size_t done, size_t total, const std::string&) { bar.Update(done, total); }});
  }
  for (auto& w : bundles.warnings) report.warnings.push_back(std::move(w));
  fs::remove(gameres / "resConfig.jz");  // the package's configuration lies at its root
  ResConfig& config = bundles.config;
  // BuildBundles was given the resource version but not the source revision, so it is filled in
  // before the configuration is saved.
  config.svnVersion = settings.svnVersion;
  config.SaveFile(out / std::string(GameResPath::RESCONFIG_FILE), true);
  report.bundles = bundles.bundles.size();
  // Runs after the configuration is saved, so its entries still describe the bundles themselves
  // and not the package files around them.
  if (options.packOffsets) {
    PackAtOffsets(bundles).SaveFile(out / std::string(GameResPath::INTERNAL_RESCONFIG_FILE), true);
  }

  LuaScript scripts;  // the product's cipher key
  {
    ProgressBar bar(console.out, console.isTerminal, "compressing");
    scripts.LoadFromDir(options.scripts, [&](size_t done, size_t total) { bar.Update(done, total); });
  }
  // Must be set before SaveToFile so that the package is written with this version.
  scripts.scriptVersion = settings.resVersion;
  scripts.SaveToFile(out / std::string(GameResPath::SCRIPT_FILE));
  report.scripts = scripts.fileDict().size();
  // Comes after the last write: an exception anywhere above leaves the output folder alone.
  staging.Commit();
  return report;
}

void AddPackageCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* package = app.add_subcommand("package", "Installed packages: build");
  package->require_subcommand(1);

  auto* build = package->add_subcommand("build", "Lay out an installed package folder");
  struct Args {
    PackageOptions options;
    std::string builtin;
  };
  // The options below write into this object during parsing, and the action reads it later. The
  // callback's copy of the shared pointer keeps it alive after this function returns.
  auto args = std::make_shared<Args>();
  auto& o = args->options;
  build->add_option("--settings", o.settings, "Build settings file (JSON), shipped as GameSettingDataV2")
      ->required()
      ->check(CLI::ExistingFile);
  build->add_option("--scripts", o.scripts, "Folder of game scripts (.lua, .pb)")->required()->check(CLI::ExistingDirectory);
  build->add_option("--assets", o.assets, "Folder of source assets laid out by asset path")
      ->required()
      ->check(CLI::ExistingDirectory);
  build->add_option("--builtin", args->builtin, "Built-in assets added over the framework's defaults")
      ->check(CLI::ExistingDirectory);
  // The target is an optional, so leaving the option out differs from giving 0, which overrides
  // the file.
  build->add_option("--res-version", o.resVersion, "Resource version (default: the settings' resVersion)");
  build->add_option("--svn", o.svnVersion, "Source revision (default: the settings' svnVersion)");
  build->add_flag("--pack-offsets", o.packOffsets, "Pack bundles at offsets inside larger package files");
  build->add_option("-o,--output", o.output, "Package folder to write")->required();
  build->callback([&run, args] {
    run = [=](Console& console) {
      PackageOptions options = args->options;
      // The defaults come first because later folders overwrite earlier ones, which lets files of
      // --builtin replace them.
      options.builtin = {DefaultBuiltinFolder()};
      if (!args->builtin.empty()) options.builtin.emplace_back(args->builtin);
      PackageReport report = BuildPackage(options, console);
      // Warnings are printed once the package is in place and do not change the exit status.
      for (const auto& warning : report.warnings) console.err << "tessera-pack: warning: " << warning << "\n";
      console.out << fmt::format("wrote {}: {} bundles{}, {} scripts, {} built-in files, resource version {}, svn {}\n",
                                 options.output.string(), report.bundles,
                                 options.packOffsets ? " packed at offsets" : "", report.scripts, report.builtinFiles,
                                 report.resVersion, report.svnVersion);
      return 0;
    };
  });
}

}  // namespace tessera::pack
