/*
 * Parses the command line and runs the one action it selects. The Add functions register commands
 * whose callbacks fill `run`; it is called only after parsing has succeeded.
 */
#include "tools/pack/pack_main.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

#include "tools/pack/bundle_commands.h"
#include "tools/pack/cdn_commands.h"
#include "tools/pack/data_commands.h"
#include "tools/pack/map_commands.h"
#include "tools/pack/package_commands.h"
#include "tools/pack/resconfig_commands.h"
#include "tools/pack/script_commands.h"

namespace tessera::pack {

int PackMain(int argc, const char* const* argv, Console console) {
  CLI::App app{"tessera-pack: builds script packages, script patches and data tables"};
  app.name("tessera-pack");
  app.require_subcommand(1);
  // The callbacks hold a reference to this variable, so it must outlive the parse.
  std::function<int(Console&)> run;
  AddScriptCommands(app, run);
  AddDataCommands(app, run);
  AddResConfigCommands(app, run);
  AddCdnCommands(app, run);
  AddBundleCommands(app, run);
  AddPackageCommands(app, run);
  AddMapCommands(app, run);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help through this exception too; exit() then prints the help to `out` and
    // returns 0.
    return app.exit(e, console.out, console.err);
  }
  if (!run) return 0;
  try {
    return run(console);
  } catch (const std::exception& e) {
    console.err << "tessera-pack: error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tessera::pack
