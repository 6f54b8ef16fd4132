/*
 * Runs the update as a chain of callbacks in which each step starts the next. Start builds the
 * chain from last step to first, because each lambda holds its successor by value and so needs
 * none of Start's local lambdas later. The callbacks also capture this, so the object must neither
 * move nor die while steps are pending.
 */
#include "update/engine/update_sequence.h"

namespace tessera {

UpdateSequence::UpdateSequence(AssetUpdate& update, Options options) : update_(update), options_(options) {}

void UpdateSequence::Start() {
  update_.SetLogHanlder([this](const std::string& text) { tips.push_back(text); },
                        [this](const std::string& text) { errors.push_back(text); });
  AssetUpdate& u = update_;
  auto validate = [this, &u] {
    step = "ValidateScript";
    u.ValidateScript([this] {
      step = "done";
      finished = true;
    });
  };
  auto scripts = [this, &u, validate] {
    step = "UpdateScript";
    u.UpdateScript(validate);
  };
  auto resources = [this, &u, scripts] {
    step = "UpdateGameRes";
    u.UpdateGameRes([&u, scripts] {
      u.UpdateGameVersion();
      scripts();
    });
  };
  auto version = [this, &u, resources] {
    step = "FetchVersionConfig";
    u.FetchVersionConfig(options_.isTestVersionConfig, resources);
  };
  auto checkOut = [this, &u, version] {
    step = "CheckOutGameRes";
    // The bool result is ignored: the version step follows either way.
    u.StartCheckOutGameRes([version](bool) { version(); });
  };
  step = "LoadStaticConfig";
  u.LoadStaticConfig(options_.isTestHttpRoot, checkOut,
                     [this](const std::string& text) { staticConfigError = text; });
}

}  // namespace tessera
