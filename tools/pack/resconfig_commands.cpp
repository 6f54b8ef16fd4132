/*
 * Registers two subcommands that turn configuration files into text. Parsing does no work itself:
 * a chosen subcommand's callback stores an action in `run`, and the caller invokes that later with
 * a console. The action reads its files, passes the bytes to a describing function and prints the
 * text, or throws with the error.
 */
#include "tools/pack/resconfig_commands.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "io/file_io.h"
#include "update/res_config_text.h"

namespace tessera::pack {
namespace {

std::vector<uint8_t> ReadInput(const std::string& path) {
  try {
    return ReadFileBytes(path);
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

void AddResConfigCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* resconfig = app.add_subcommand("resconfig", "Resource configurations: show, diff");
  resconfig->require_subcommand(1);

  {
    auto* show = resconfig->add_subcommand(
        "show", "Print a resource configuration, package offsets or deferred-resource list as text");
    // CLI11 writes the parsed value through a reference, after this function has returned. The
    // shared pointer, copied into the callback, keeps that string alive.
    auto file = std::make_shared<std::string>();
    show->add_option("FILE", *file, "resConfig.jz, internalResConfig.jz or miniResConfig.jz (raw or compressed)")
        ->required()
        ->check(CLI::ExistingFile);
    show->callback([&run, file] {
      // The action copies the pointer, so it doesn't depend on the parser's callback still
      // existing.
      run = [=](Console& console) {
        auto text = DescribeConfigFile(ReadInput(*file));
        if (!text) throw std::runtime_error(*file + ": " + text.error());
        console.out << text.value();
        return 0;
      };
    });
  }

  {
    auto* diff = resconfig->add_subcommand("diff", "Print what an update from configuration OLD to NEW fetches and deletes");
    auto oldFile = std::make_shared<std::string>();
    auto newFile = std::make_shared<std::string>();
    diff->add_option("OLD", *oldFile, "The configuration an installation has")->required()->check(CLI::ExistingFile);
    diff->add_option("NEW", *newFile, "The configuration to bring it to")->required()->check(CLI::ExistingFile);
    diff->callback([&run, oldFile, newFile] {
      run = [=](Console& console) {
        // Both files are read in full before the comparison; a failed read throws with the path of
        // the file concerned.
        auto text = DescribeResConfigUpdate(ReadInput(*oldFile), ReadInput(*newFile));
        if (!text) throw std::runtime_error(text.error());
        console.out << text.value();
        return 0;
      };
    });
  }
}

}  // namespace tessera::pack
