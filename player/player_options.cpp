/*
 * Turns the command line into a PlayerOptions, or into an exit code when the run must not go on.
 * Options are first bound to their variables with a check on each value, then unknown words are
 * looked for, then CLI11 parses. What CLI11 cannot store directly, the taps and the window size,
 * is kept as text and converted after the parse. Last, folders are made absolute and a scripts
 * folder brings in the settings and assets lying beside it, unless the command line named others.
 */
#include "player/player_options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <filesystem>

#include "tools/cli/command_line_check.h"

namespace tessera::player {

// An empty result means the caller should exit with exitCode, which is set on those paths only; on
// success it keeps the caller's value.
std::optional<PlayerOptions> ParseOptions(int argc, char** argv, int& exitCode) {
  PlayerOptions options;
  CLI::App app{"tessera-player: runs a Tessera game on the desktop, headless by default."};
  // Not marked required, because only a launcher run needs it: Run refuses such a run without a
  // package, while --scripts and --no-launcher do without one.
  app.add_option("--package", options.packageFolder,
                 "The installed package: built-in resources, resource configuration, settings.")
      ->check(CLI::ExistingDirectory);
  app.add_option("--data", options.dataFolder,
                 "The writable data folder: downloads, merged script package, logs (created if missing).")
      ->required();
  app.add_option("--scripts", options.scriptsFolder,
                 "Start the Lua host directly on the loose scripts in this folder (development mode).")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--no-launcher", options.noLauncher,
               "Start the Lua host directly on the script package \"script\" in the data folder, "
               "without the launch and update flow.");
  app.add_option("--settings", options.settingsFile,
                 "Development mode: the build settings (the JSON tessera-pack package build --settings reads); "
                 "default settings.json beside the --scripts folder when present.")
      ->check(CLI::ExistingFile);
  app.add_option("--assets", options.assetsFolder,
                 "Development mode: the source-asset folder (the layout tessera-pack bundle build reads), loaded "
                 "without a build step; default assets/ beside the --scripts folder when present.")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--fresh", options.fresh,
               "Empty the data folder before the run, so nothing of an earlier run (scripts, downloads, "
               "preferences) is used.");
  // capture_default_str copies the value the member holds now into the help text, so the default
  // is written once, in PlayerOptions.
  app.add_option("--frames", options.frames, "Stop after this many frames; 0 runs until the game quits.")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--fps", options.fps,
                 "Frames per second; 0 runs as fast as possible and passes the measured frame time.")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  // Has an effect only together with a positive --fps: at --fps 50 each frame still passes 0.02 s
  // to the engine, but the sleep until its due time is skipped. With --fps 0 there is no sleep to
  // leave out.
  app.add_flag("--no-wait", options.noWait,
               "With --fps N, run the frames back to back without waiting: each still counts 1/N s of game "
               "time, so a headless run of many frames takes only as long as its work (tests, benchmarks).");
  app.add_flag("--window", options.window,
               "Draw the game in a window (SDL2); mouse and keyboard play it. F3 shows an overlay: the frame "
               "statistics, F3 again the leak census, F3 once more hides it. Headless without it.");
  app.add_option("--screenshot", options.screenshot,
                 "Write a PNG of the frame --frames names (with --frames 0: the last frame before the game quits). "
                 "Opens the window; without a display it draws with SDL's dummy video driver.");
  app.add_option("--photo", options.photo,
                 "The picture the photo picker chooses when a script asks for a photo (desktop stand-in).")
      ->check(CLI::ExistingFile);
  // No default is stored here. Run must tell an absent option from a given "first": left empty
  // with --window, the dialogs wait for the player; left empty without it, the first button is
  // pressed.
  app.add_option("--answer", options.answer,
                 "Press this button of every launcher dialog by itself (first or second; default first, and "
                 "with --window none unless given). Each dialog's text and the button pressed go to the log.")
      ->check(CLI::IsMember({"first", "second"}));
  // CLI11 keeps a reference to this vector and fills it during parse, so it has to live in this
  // scope until then, as windowSize does.
  std::vector<std::string> taps;
  app.add_option("--tap", taps,
                 "Tap the screen at X,Y (pixels from the top-left) before frame FRAME, lifting before the next; "
                 "FRAME:X,Y, repeatable. Headless runs press buttons this way.")
      ->check([](const std::string& text) {
        return ParseTap(text) ? std::string() : "expected FRAME:X,Y with FRAME from 1, e.g. 120:667,375";
      });
  app.add_option("--language", options.language,
                 "The launcher's language for this run: cn (Simplified Chinese, the texts as written), tw "
                 "(Traditional Chinese) or en (English). Sets the preference \"lan\" while the run lasts; the "
                 "stored choice comes back at its end. Without it the preference decides, else the system language.")
      ->check(CLI::IsMember({"cn", "tw", "en"}));
  app.add_flag("--strict", options.strict,
               "End the run at the first script error (the exit status is then 4, as after any run in which "
               "a script error happened).");
  // The returned option pointers are kept for the excludes call further down. Port 0 is allowed
  // here, as the player listens itself, but not in --debug-connect, which needs a real port to
  // reach.
  auto* debug = app.add_option("--debug", options.debugPort,
                 "Wait for a debugger (Debug Adapter Protocol) to attach on this loopback port before the scripts "
                 "run; 0 picks a free port, printed as \"debugger: listening on 127.0.0.1:PORT\".")
      ->check(CLI::Range(0, 65535));
  auto* debugConnect = app.add_option("--debug-connect", options.debugConnect,
                 "Connect to a debugger waiting at HOST:PORT (a device reaching the developer's machine) and "
                 "wait for its breakpoints before the scripts run.")
      ->check([](const std::string& text) {
        // The last colon splits host from port, so a host may itself contain colons; a colon in
        // first place means an empty host and is refused.
        const auto colon = text.rfind(':');
        int port = 0;
        char rest = 0;
        // The extra %c catches trailing characters: "4711" converts one item and passes, "4711x"
        // converts two and fails, and an empty port converts none.
        return colon != std::string::npos && colon > 0 &&
                       std::sscanf(text.c_str() + colon + 1, "%d%c", &port, &rest) == 1 && port > 0 && port < 65536
                   ? std::string()
                   : "expected HOST:PORT, e.g. 192.168.1.20:4711";
      });
  auto* profile = app.add_option("--profile", options.profile,
                 "Profile the run: sample the scripts and time the frame phases; at the end write FILE as folded "
                 "stacks in microseconds (for flame-graph tools) and log the functions with the most time.");
  app.add_flag("--stats", options.stats,
               "Log the frame statistics once a second of game time: mean and slowest frame, script and collector "
               "time, Lua heap, bundles loaded, draw calls and quads (when drawn), native handles by class.");
  // Given in milliseconds; Run divides by 1000, so 2 becomes a budget of 0.002 seconds.
  app.add_option("--gc-budget", options.gcBudgetMs,
                 "Run the Lua collector in steps at the end of each frame for at most this many milliseconds "
                 "(scripts change it with Utils.SetGCBudget); 0, the default, leaves collection to Lua.")
      ->check(CLI::NonNegativeNumber);
  // Profiling cannot be combined with either way of debugging; giving both makes the parse fail
  // with a usage error.
  profile->excludes(debug)->excludes(debugConnect);
  std::string windowSize;
  app.add_option("--window-size", windowSize, "The window's size in pixels, WIDTHxHEIGHT (default 1334x750).")
      ->check([](const std::string& text) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        // Exactly three items must convert: "1334x750" gives 3, "1334x" gives 2 and "1334x750px"
        // gives 4 through the extra %c. The separator may be x or X, and each side runs from 1 to
        // 16384.
        const int read = std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest);
        return read == 3 && (x == 'x' || x == 'X') && w > 0 && h > 0 && w <= 16384 && h <= 16384
                   ? std::string()
                   : "expected WIDTHxHEIGHT, e.g. 1334x750";
      });
  // These numbers are written out by hand. The statuses that Run and LauncherStatus return in
  // player/main.cpp must change together with this text.
  app.footer(
      "Exit status: 0 after --frames or when the game quits; 1 the game could not start (the Lua host, the window\n"
      "or the screenshot failed; the reason on stderr); 2 the command line was not understood, the launch has no\n"
      "--package or the data folder cannot be made; 3 the launch ended in a fatal update error (see the log); 4 a\n"
      "script error happened during the run (--strict ends the run at the first).\n");
  app.name("tessera-player");
  // Needs every option registered on app, so it comes after all the add_option and add_flag calls,
  // and before parse so that its message is the one shown.
  if (auto unknown = cli::FindUnknownWord(app, argc, argv)) {
    std::cerr << "tessera-player: error: " << *unknown << "\nRun with --help for more information.\n";
    exitCode = cli::EXIT_USAGE;
    return std::nullopt;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help as an exception too. app.exit prints the help or the error and returns
    // 0 for help, so asking for help ends with 0 and CLI11's various error codes all become
    // EXIT_USAGE.
    exitCode = app.exit(e) == 0 ? 0 : cli::EXIT_USAGE;
    return std::nullopt;
  }
  // The check on --tap has already run ParseTap on each string, and parse would have thrown on a
  // bad one, so the result is dereferenced without a test.
  for (const std::string& tap : taps) options.taps.push_back(*ParseTap(tap));
  // Without --window-size the width and height keep the defaults of PlayerOptions. The format was
  // checked during parse, so the item count is not looked at again.
  if (!windowSize.empty()) {
    char x = 0;
    std::sscanf(windowSize.c_str(), "%d%c%d", &options.windowWidth, &x, &options.windowHeight);
  }
  // The package becomes a file URL for the engine's requests, which a
  // relative folder cannot be: both folders are taken as absolute paths.
  std::error_code ec;
  if (!options.packageFolder.empty()) options.packageFolder = std::filesystem::absolute(options.packageFolder, ec).string();
  if (!options.dataFolder.empty()) options.dataFolder = std::filesystem::absolute(options.dataFolder, ec).string();
  if (!options.scriptsFolder.empty()) {
    std::filesystem::path scripts = std::filesystem::absolute(options.scriptsFolder, ec).lexically_normal();
    // A trailing slash leaves an empty last component: for "/game/scripts/" the parent would be
    // "/game/scripts" itself. Dropping the slash first makes the folder beside it "/game", as it
    // is for "/game/scripts".
    if (scripts.filename().empty()) scripts = scripts.parent_path();
    const std::filesystem::path beside = scripts.parent_path();
    // A path from the command line wins over the neighbour, and a missing neighbour leaves the
    // option empty, which is no error. Both defaults apply only when --scripts was given.
    if (options.settingsFile.empty() && std::filesystem::is_regular_file(beside / "settings.json", ec)) {
      options.settingsFile = (beside / "settings.json").string();
    }
    if (options.assetsFolder.empty() && std::filesystem::is_directory(beside / "assets", ec)) {
      options.assetsFolder = (beside / "assets").string();
    }
  }
  return options;
}

}  // namespace tessera::player
