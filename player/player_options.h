#pragma once
// Command line of tessera-player.

#include <optional>
#include <string>
#include <vector>

#include "player/scripted_taps.h"

namespace tessera::player {

struct PlayerOptions {
  std::string packageFolder;
  std::string dataFolder;
  std::string scriptsFolder;  // empty: scripts come from the package "script" in the data folder
  bool noLauncher = false;    // start the Lua host directly, without the launch flow
  // Development mode: the build settings file and the source-asset folder
  // (defaults: settings.json and assets/ beside the scripts folder, when present).
  std::string settingsFile;
  std::string assetsFolder;
  bool fresh = false;  // empty the data folder before the run
  int frames = 0;             // 0: until the game quits
  int fps = 60;               // 0: as fast as possible
  bool noWait = false;        // with fps > 0: frames back to back, each still 1/fps s of game time
  bool window = false;        // draw the game in an SDL2 window
  std::string screenshot;     // PNG of the frame --frames names (or of the last frame); opens the window
  int windowWidth = 1334;     // the window's drawing surface, pixels (--window-size WxH)
  int windowHeight = 750;
  std::string photo;          // the picture the photo picker chooses (empty: the settings file's)
  // Which button of every launcher dialog is pressed by itself: "first" or
  // "second"; empty: "first", except with --window, where a person answers.
  std::string answer;
  bool strict = false;  // end the run at the first script error
  std::vector<Tap> taps;  // --tap FRAME:X,Y: presses made by the command line
  std::string language;  // --language: the preference "lan" for this run (empty: as stored)
  int debugPort = -1;         // --debug: an editor attaches on this loopback port (0: any free one)
  std::string debugConnect;   // --debug-connect HOST:PORT: the player reaches out to the editor
  std::string profile;        // --profile FILE: folded stacks of the scripts and the frame phases
  bool stats = false;         // the frame statistics to the log once a second of game time
  double gcBudgetMs = 0;      // the per-frame collector budget (0: Lua's own collector pacing)
};

// Parses argv; on --help or a usage error prints to stdout/stderr and
// returns the exit code to end with.
std::optional<PlayerOptions> ParseOptions(int argc, char** argv, int& exitCode);

}  // namespace tessera::player
