/*
 * Implements building, patching, merging and listing of encrypted script packages. Each command
 * binds its options to a shared argument object and, when chosen, stores an action in `run`. An
 * action first resolves the cipher key, then loads its input packages or script folder, lets
 * LuaScript do the work and, except for listing, writes the result through Save. Failures are
 * thrown as exceptions that name the file where one is involved, and PackMain prints them.
 */
#include "tools/pack/script_commands.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "script_package/lua_script.h"
#include "script_package/product_settings.h"
#include "io/file_io.h"
#include "tools/pack/progress_bar.h"

namespace tessera::pack {
namespace {

// The cipher key of a command: --key, else the luaKey of --settings, else the product's.
struct KeyOptions {
  std::string key;
  std::string settings;

  // The options keep references to the members, so this object must stay at its address until
  // parsing is over; the commands hold it by shared pointer.
  void AddTo(CLI::App* command) {
    auto* keyOption = command->add_option("--key", key, "Script cipher key (default: the product's, settings/product.json)");
    command->add_option("--settings", settings, "Read the cipher key from this product settings file")
        ->check(CLI::ExistingFile)
        ->excludes(keyOption);
  }

  // Called from the actions rather than during parsing, so an unreadable settings file or an
  // unusable key is reported as failed work, not as a usage error.
  std::vector<uint8_t> Resolve() const {
    std::string text;
    // An empty --key counts as not given and falls through to the next source.
    if (!key.empty()) {
      text = key;
    } else if (!settings.empty()) {
      auto loaded = LoadProductSettings(settings);
      if (!loaded) throw std::runtime_error(settings + ": " + loaded.error);
      text = loaded.settings->luaKey;
    } else {
      text = BuiltInProductSettings().luaKey;
    }
    // CheckLuaKey answers with a description of the problem, and an empty one means the key is
    // accepted. The test covers all three sources.
    if (std::string problem = CheckLuaKey(text); !problem.empty()) throw std::runtime_error("--key: " + problem);
    return {text.begin(), text.end()};
  }
};

LuaScript LoadPackage(const std::string& path, const std::vector<uint8_t>& key) {
  LuaScript script(key);
  try {
    script.LoadFrom(std::span<const uint8_t>(ReadFileBytes(path)));
  } catch (const std::exception& e) {
    // The path is put in front because patch and merge load two packages, and the bare reason
    // would not tell which one failed.
    throw std::runtime_error(path + ": " + e.what());
  }
  return script;
}

void Save(const LuaScript& script, const std::string& path) { ReplaceFileBytes(path, script.GetEncryptByte()); }

// The arguments of a command reading two package files and writing a third.
struct TwoPackages {
  std::string first, second, out;
  KeyOptions keys;
};
// Names without dashes, such as OLD, become positional arguments, read in the order they are added
// here: `first`, then `second`. The caller has to capture the returned pointer in its callback, or
// the options would refer to a destroyed object by the time of parsing.
std::shared_ptr<TwoPackages> AddTwoPackages(CLI::App* command, const char* first, const char* firstHelp,
                                            const char* second, const char* secondHelp, const char* outHelp) {
  auto args = std::make_shared<TwoPackages>();
  command->add_option(first, args->first, firstHelp)->required()->check(CLI::ExistingFile);
  command->add_option(second, args->second, secondHelp)->required()->check(CLI::ExistingFile);
  command->add_option("-o,--output", args->out, outHelp)->required();
  args->keys.AddTo(command);
  return args;
}

struct Counts {
  size_t changed = 0, deleted = 0;
};
Counts CountPatch(const LuaScript& patch) {
  Counts counts;
  // The conditional picks one of the two counters and the increment applies to it. A patch of
  // three entries with one deletion marker gives changed = 2 and deleted = 1.
  for (const auto& [name, info] : patch.fileDict()) (info.IsDeletionMarker() ? counts.deleted : counts.changed)++;
  return counts;
}

}  // namespace

void AddScriptCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* script = app.add_subcommand("script", "Script packages: build, patch, merge, list");
  script->require_subcommand(1);

  // ---- build
  {
    auto* build = script->add_subcommand("build", "Pack every .lua and .pb file below DIR into a script package");
    auto dir = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto version = std::make_shared<int32_t>(0);
    auto keys = std::make_shared<KeyOptions>();
    build->add_option("DIR", *dir, "Folder of scripts")->required()->check(CLI::ExistingDirectory);
    build->add_option("-o,--output", *out, "Package file to write")->required();
    build->add_option("--version", *version, "Script version written in the package")->required();
    keys->AddTo(build);
    // `run` is captured by reference because it belongs to PackMain and outlives parsing. The rest
    // are shared pointers, copied again into the action, which reads them after parsing has filled
    // them in.
    build->callback([&run, dir, out, version, keys] {
      run = [=](Console& console) {
        // Resolving the key first lets a bad one fail before time goes into compressing.
        LuaScript package(keys->Resolve());
        {
          // The inner block destroys the bar, which clears its line before the closing message is
          // printed.
          ProgressBar bar(console.out, console.isTerminal, "compressing");
          package.LoadFromDir(*dir, [&](size_t done, size_t total) { bar.Update(done, total); });
        }
        package.scriptVersion = *version;
        Save(package, *out);
        console.out << fmt::format("wrote {}: version {}, {} files\n", *out, *version, package.fileDict().size());
        return 0;
      };
    });
  }

  // ---- patch
  {
    auto* patch = script->add_subcommand("patch", "Write the patch that turns package OLD into package NEW");
    auto args = AddTwoPackages(patch, "OLD", "The package clients have", "NEW", "The package to bring them to",
                               "Patch file to write");
    patch->callback([&run, args] {
      run = [=](Console& console) {
        // One key serves for both packages.
        auto key = args->keys.Resolve();
        LuaScript oldZip = LoadPackage(args->first, key);
        LuaScript newZip = LoadPackage(args->second, key);
        LuaScript result = LuaScript::MakePatch(oldZip, newZip);
        Save(result, args->out);
        Counts counts = CountPatch(result);
        console.out << fmt::format("wrote {}: version {} -> {}, {} added or changed, {} deleted\n", args->out,
                                   oldZip.scriptVersion, result.scriptVersion, counts.changed, counts.deleted);
        return 0;
      };
    });
  }

  // ---- merge
  {
    auto* merge = script->add_subcommand("merge", "Apply patch PATCH to package BASE, as the client does");
    auto args = AddTwoPackages(merge, "BASE", "The package", "PATCH", "The patch", "Merged package file to write");
    merge->callback([&run, args] {
      run = [=](Console& console) {
        auto key = args->keys.Resolve();
        LuaScript base = LoadPackage(args->first, key);
        LuaScript patch = LoadPackage(args->second, key);
        // Equal versions are refused as well: a patch of version 5 can be applied to a base of
        // version 4, but not to one of version 5.
        if (base.scriptVersion >= patch.scriptVersion) {
          throw std::runtime_error(fmt::format("cannot merge: {} has version {}, {} has version {} (a patch must "
                                               "bring a higher version)",
                                               args->first, base.scriptVersion, args->second, patch.scriptVersion));
        }
        // Kept for the message, since base.scriptVersion is read again there as the version after
        // the merge.
        int32_t from = base.scriptVersion;
        base.MergePatch(patch);
        Save(base, args->out);
        console.out << fmt::format("wrote {}: version {} -> {}, {} files\n", args->out, from, base.scriptVersion,
                                   base.fileDict().size());
        return 0;
      };
    });
  }

  // ---- list
  {
    // One action serves packages and patches alike; in a patch the deletion markers show up as
    // rows too.
    auto* list = script->add_subcommand("list", "List the files of a package or patch: hash, sizes, name");
    auto path = std::make_shared<std::string>();
    auto keys = std::make_shared<KeyOptions>();
    list->add_option("FILE", *path, "Package or patch file")->required()->check(CLI::ExistingFile);
    keys->AddTo(list);
    list->callback([&run, path, keys] {
      run = [=](Console& console) {
        LuaScript package = LoadPackage(*path, keys->Resolve());
        console.out << fmt::format("version {}, {} files\n", package.scriptVersion, package.fileDict().size());
        // The column widths must match those of both row formats below. The name comes last
        // because its length varies.
        console.out << fmt::format("{:<32}  {:>9}  {:>9}  {}\n", "HASH", "SIZE", "PACKED", "NAME");
        for (const auto& [name, info] : package.fileDict()) {
          if (info.IsDeletionMarker()) {
            // A deletion marker stands for a removed file, so dashes take the place of the sizes.
            console.out << fmt::format("{:<32}  {:>9}  {:>9}  {} (deleted)\n", info.hash, "-", "-", name);
          } else {
            // SIZE is the length after unpacking, and PACKED is the number of compressed bytes the
            // package holds for the file.
            console.out << fmt::format("{:<32}  {:>9}  {:>9}  {}\n", info.hash, info.uncompressLength,
                                       info.compressData.size(), name);
          }
        }
        return 0;
      };
    });
  }
}

}  // namespace tessera::pack
