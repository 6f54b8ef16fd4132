/*
 * Turns a command line into one action and runs it, mapping the outcome to an exit status. The Add
 * functions register commands whose callbacks fill the shared `run` during parsing, and the work
 * starts after parsing has succeeded.
 */
#include "tools/pack/pack_main.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

#include "tools/cli/command_line_check.h"
#include "tools/pack/api_commands.h"
#include "tools/pack/bundle_commands.h"
#include "tools/pack/cdn_commands.h"
#include "tools/pack/data_commands.h"
#include "tools/pack/map_commands.h"
#include "tools/pack/new_command.h"
#include "tools/pack/package_commands.h"
#include "tools/pack/resconfig_commands.h"
#include "tools/pack/script_commands.h"
#include "tools/pack/settings_commands.h"

namespace tessera::pack {
namespace {

constexpr std::string_view PACK_EXIT_STATUSES =
    "Exit status: 0 done; 1 the work failed (the reason on stderr);\n"
    "2 the command line was not understood.\n";

}  // namespace

int PackMain(int argc, const char* const* argv, Console console) {
  CLI::App app{
      "tessera-pack: builds a game's content: script packages and patches, data tables, resource configurations, "
      "asset bundles, installed packages, maps, and the versions a CDN serves"};
  app.name("tessera-pack");
  app.require_subcommand(1);
  std::function<int(Console&)> run;
  AddScriptCommands(app, run);
  AddDataCommands(app, run);
  AddResConfigCommands(app, run);
  AddCdnCommands(app, run);
  AddBundleCommands(app, run);
  AddPackageCommands(app, run);
  AddMapCommands(app, run);
  AddSettingsCommands(app, run);
  AddApiCommands(app, run);
  AddNewCommand(app, run);
  cli::AddExitStatusFooters(app, PACK_EXIT_STATUSES);
  // Looks through the registered commands, so it has to follow the Add calls; it runs before
  // parse() so that its own message is the one shown.
  if (auto unknown = cli::FindUnknownWord(app, argc, argv)) {
    console.err << "tessera-pack: error: " << *unknown << "\nRun with --help for more information.\n";
    return cli::EXIT_USAGE;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help also arrives as a ParseError, but with exit code 0; the library's other codes are
    // folded into the usage status.
    return app.exit(e, console.out, console.err) == 0 ? 0 : cli::EXIT_USAGE;
  }
  // Calling an empty std::function would throw.
  if (!run) return 0;
  try {
    return run(console);
  } catch (const std::exception& e) {
    // Actions report failure by throwing, and what() becomes the reason shown.
    console.err << "tessera-pack: error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tessera::pack
