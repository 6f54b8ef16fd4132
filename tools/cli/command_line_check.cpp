#include "tools/cli/command_line_check.h"

#include <string_view>
#include <vector>

#include "io/nearest_name.h"

namespace tessera::cli {
namespace {

bool LooksLikeOption(std::string_view word) {
  if (word.size() < 2 || word[0] != '-') return false;
  const char next = word[1];
  return !(next >= '0' && next <= '9') && next != '.';  // "-5" is a value
}

std::vector<const CLI::App*> NamedSubcommands(const CLI::App& app) {
  std::vector<const CLI::App*> named;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); })) {
    named.push_back(sub);
  }
  return named;
}

const CLI::App* FindSubcommand(const CLI::App& app, std::string_view word) {
  for (const CLI::App* sub : NamedSubcommands(app)) {
    if (sub->check_name(std::string(word))) return sub;
  }
  return nullptr;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

bool HasPositionals(const CLI::App& app) {
  return !app.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
}

std::string CommandPath(const CLI::App& app) {
  std::string path = app.get_name();
  for (const CLI::App* parent = app.get_parent(); parent != nullptr; parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

}  // namespace

void AddExitStatusFooters(CLI::App& app, std::string_view statuses) {
  const std::string footer = app.get_footer();
  app.footer(footer.empty() ? std::string(statuses) : footer + "\n\n" + std::string(statuses));
  for (CLI::App* sub : app.get_subcommands([](CLI::App* s) { return !s->get_name().empty(); })) {
    AddExitStatusFooters(*sub, statuses);
  }
}

std::optional<std::string> FindUnknownWord(const CLI::App& app, int argc, const char* const* argv) {
  const CLI::App* current = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") return std::nullopt;
    if (LooksLikeOption(word)) {
      const std::string name(word.substr(0, word.find('=')));
      const bool bundledShortFlags = name[1] != '-' && name.size() > 2;
      if (bundledShortFlags) continue;
      const CLI::Option* option = current->get_option_no_throw(name);
      if (option == nullptr) {
        if (name == "-h" || name == "--help") return std::nullopt;
        return "unknown option '" + name + "' of '" + CommandPath(*current) + "'" +
               DidYouMean(name, OptionNames(*current));
      }
      if (option->get_items_expected_max() == 0 || name.size() != word.size()) continue;
      // A list option takes every following word up to the next option.
      const bool list = option->get_items_expected_max() > 1;
      do {
        ++i;
      } while (list && i + 1 < argc && !LooksLikeOption(argv[i + 1]));
      continue;
    }
    if (const CLI::App* sub = FindSubcommand(*current, word)) {
      current = sub;
      continue;
    }
    const std::vector<const CLI::App*> subs = NamedSubcommands(*current);
    if (!subs.empty() && !HasPositionals(*current)) {
      std::vector<std::string> names;
      for (const CLI::App* sub : subs) names.push_back(sub->get_name());
      return "unknown subcommand '" + std::string(word) + "' of '" + CommandPath(*current) + "'" +
             DidYouMean(word, names);
    }
  }
  return std::nullopt;
}

}  // namespace tessera::cli
