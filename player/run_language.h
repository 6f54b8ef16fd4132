#pragma once
// The launcher's language for one run (tessera-player --language): the
// preference "lan" holds the code while the run lasts; at its end the
// stored choice comes back, unless the scripts chose a language of their
// own meanwhile.

#include <optional>
#include <string>

namespace tessera::engine {
class PlayerPrefs;
}

namespace tessera::player {

class RunLanguage {
 public:
  // An empty code changes nothing.
  RunLanguage(engine::PlayerPrefs& prefs, std::string code);
  ~RunLanguage();
  RunLanguage(const RunLanguage&) = delete;
  RunLanguage& operator=(const RunLanguage&) = delete;

 private:
  engine::PlayerPrefs& prefs_;
  std::string code_;
  std::optional<std::string> stored_;  // the choice before the run, if any
};

}  // namespace tessera::player
