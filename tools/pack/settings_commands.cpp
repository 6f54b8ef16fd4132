/*
 * Registers `check` and `doc` under the settings command. Parsing only stores the chosen action in
 * `run`; the caller invokes it later with a Console, and its return value is the exit code.
 * `check` turns the problem list of CheckSettingsText into error lines, `doc` writes the text of
 * SettingsReferenceMarkdown to a file.
 */
#include "tools/pack/settings_commands.h"

#include <memory>
#include <string>

#include "io/file_io.h"
#include "update/settings_schema.h"

namespace tessera::pack {

void AddSettingsCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* settings = app.add_subcommand("settings", "Build settings: check a file, write the reference of every key");
  settings->require_subcommand(1);
  {
    // CLI11 fills this string while parsing, after this function has returned, so a local would
    // dangle. The action holds the shared pointer and reads the value when it runs.
    auto file = std::make_shared<std::string>();
    auto* check = settings->add_subcommand("check", "Report what package build would refuse in a settings file");
    check->add_option("FILE", *file, "Settings file (JSON)")->required()->check(CLI::ExistingFile);
    check->callback([&run, file] {
      run = [file](Console& console) {
        const std::vector<uint8_t> bytes = ReadFileBytes(*file);
        const auto problems = CheckSettingsText(std::string(bytes.begin(), bytes.end()), /*forPackage=*/true);
        for (const std::string& problem : problems) console.err << *file << ": " << problem << "\n";
        if (problems.empty()) console.out << *file << ": sound\n";
        return problems.empty() ? 0 : 1;
      };
    });
  }
  {
    auto out = std::make_shared<std::string>();
    auto* doc = settings->add_subcommand("doc", "Write the reference of every settings key (Markdown)");
    doc->add_option("-o,--output", *out, "File to write, e.g. docs/settings.md")->required();
    doc->callback([&run, out] {
      run = [out](Console& console) {
        const std::string text = SettingsReferenceMarkdown();
        CreateParentFolder(*out);
        WriteFileBytes(*out, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        console.out << "wrote " << *out << "\n";
        return 0;
      };
    });
  }
}

}  // namespace tessera::pack
