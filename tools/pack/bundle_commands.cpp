/*
 * Defines the "bundle build" command and the action behind it. Parsing only fills a shared Args
 * block and stores a function in `run`; the build starts when the caller invokes that function
 * with a console. Exceptions from the build are not caught here.
 */
#include "tools/pack/bundle_commands.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "assets/bundle_builder.h"
#include "tools/pack/progress_bar.h"

namespace tessera::pack {

void AddBundleCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* bundle = app.add_subcommand("bundle", "Asset bundles: build");
  bundle->require_subcommand(1);

  auto* build = bundle->add_subcommand("build", "Build the bundles and resource configuration of a folder of source assets");
  struct Args {
    std::string source, output;
    int32_t version = 0;
    bool downloaded = false;
  };
  // The option bindings and the stored action both use these values after this function has
  // returned, so they live on the heap and the lambdas share ownership.
  auto args = std::make_shared<Args>();
  build->add_option("SRC", args->source, "Folder of source assets laid out by asset path")
      ->required()
      ->check(CLI::ExistingDirectory);
  build->add_option("-o,--output", args->output, "Folder to write the bundles and resConfig.jz into")->required();
  build->add_option("--version", args->version, "Resource version written in the configuration (default 0)");
  build->add_flag("--downloaded", args->downloaded, "Mark the bundles as downloaded resources, not package resources");
  // `run` is captured by reference, so the caller's object must still exist when the arguments are
  // parsed.
  build->callback([&run, args] {
    run = [=](Console& console) {
      BundleBuildReport report;
      {
        // The inner block destroys the bar before the warnings and the summary are written;
        // `report` is declared outside it to survive.
        ProgressBar bar(console.out, console.isTerminal, "bundling");
        report = BuildBundles({.source = args->source,
                               .output = args->output,
                               .packageResources = !args->downloaded,
                               .version = args->version,
                               .progress = [&](size_t done, size_t total, const std::string&) { bar.Update(done, total); }});
      }
      for (const auto& warning : report.warnings) console.err << "tessera-pack: warning: " << warning << "\n";
      size_t assets = 0;
      for (const auto& b : report.bundles) assets += b.assets.size();
      console.out << fmt::format("wrote {}: {} bundles, {} assets, resource version {}\n", args->output,
                                 report.bundles.size(), assets, args->version);
      return 0;
    };
  });
}

}  // namespace tessera::pack
