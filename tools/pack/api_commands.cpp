#include "tools/pack/api_commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <string>

#include "boot/bindings/script_api.h"
#include "io/file_io.h"

namespace tessera::pack {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text, Console& console) {
  CreateParentFolder(path);
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  console.out << "wrote " << path.string() << "\n";
}

}  // namespace

void AddApiCommands(CLI::App& app, std::function<int(Console&)>& run) {
  struct Args {
    std::string markdown, stubs, globals;
  };
  auto args = std::make_shared<Args>();
  auto* api = app.add_subcommand("api", "Script API: the reference (Markdown) and the editor stubs, from the bindings");
  api->add_option("--markdown", args->markdown, "Reference file to write, e.g. docs/script-api.md");
  api->add_option("--stubs", args->stubs, "Folder to write tessera.lua into (Lua language server annotations)");
  api->add_option("--globals", args->globals, "File to write the global names into, one a line (for luacheck)");
  api->callback([&run, args] {
    run = [args](Console& console) {
      if (args->markdown.empty() && args->stubs.empty() && args->globals.empty()) {
        throw std::runtime_error("nothing to write: give --markdown, --stubs or --globals");
      }
      const ScriptApiDocs docs = DescribeScriptApi();
      if (!args->markdown.empty()) WriteText(args->markdown, docs.markdown, console);
      if (!args->stubs.empty()) WriteText(std::filesystem::path(args->stubs) / "tessera.lua", docs.stubs, console);
      if (!args->globals.empty()) {
        std::string lines;
        for (const std::string& name : docs.globals) lines += name + "\n";
        WriteText(args->globals, lines, console);
      }
      console.out << fmt::format("{} published names\n", docs.names.size());
      return 0;
    };
  });
}

}  // namespace tessera::pack
