#pragma once
// Checks a command line against a CLI11 command tree before it is parsed, so
// a mistyped subcommand or option is named (with the nearest known one)
// instead of surfacing as CLI11's "A subcommand is required" or a missing
// required option further along.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessera::cli {

// The first unknown word of argv[1..argc) as an error message, e.g.
// "unknown subcommand 'pakage' of 'tessera-pack' (did you mean 'package'?)";
// nothing when every subcommand and option is known.
std::optional<std::string> FindUnknownWord(const CLI::App& app, int argc, const char* const* argv);

// Appends `statuses` to the help footer of `app` and of every subcommand.
void AddExitStatusFooters(CLI::App& app, std::string_view statuses);

// The exit statuses a tool's help lists, shared so they read the same.
inline constexpr int EXIT_USAGE = 2;  // the command line was not understood

}  // namespace tessera::cli
