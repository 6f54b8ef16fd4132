/*
 * Turns letter codes in label text into pushes and pops on the markup's colour stack. Start
 * publishes the component in per-engine state, rebuilds its letter map from the colour array, then
 * installs one shared parser. The parser asks for the current instance's palette at each code, so
 * a newly started or destroyed component takes effect without installing again.
 */
#include "ui/color_short_text.h"

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

struct State {
  engine::Ref<ColorShortText> instance;
  std::shared_ptr<ShortColorMarkup> markup;
};
State& S() { return engine::PerEngine<State>(); }

const ColorPalette* InstancePalette() {
  ColorShortText* instance = ColorShortText::Instance();
  return instance ? &instance->colors : nullptr;
}

}  // namespace

size_t ShortColorMarkup::Parse(std::string_view text, size_t index, engine::MarkupState& state) const {
  if (index + 1 >= text.size()) return 0;
  const ColorPalette* palette = source_();
  if (!palette) return 0;
  const char code = text[index + 1];
  if (code == 'n') {
    // The bottom entry is the base colour: with one entry left, "#n" is still consumed but pops
    // nothing.
    if (state.colors.size() >= 2) state.PopColor();
    return 2;
  }
  if (auto it = palette->find(code); it != palette->end()) {
    state.PushColor(it->second);
    return 2;
  }
  return 0;
}

ColorShortText* ColorShortText::Instance() { return S().instance.get(); }

void ColorShortText::InstallMarkup() {
  State& s = S();
  if (s.markup) return;
  s.markup = std::make_shared<ShortColorMarkup>(&InstancePalette);
  engine::UIMarkup::InstallExtension(s.markup);
}

void ColorShortText::Start() {
  S().instance = this;
  FillColors();
  InstallMarkup();
}

void ColorShortText::FillColors() {
  colors.clear();
  const engine::Color clear{0, 0, 0, 0};
  for (size_t i = 0; i < colorArray.size(); ++i) {
    // Slot 0 is 'A' and slot 17 is 'R'. A clear slot gets no entry, so Parse returns 0 for its
    // letter.
    if (!(colorArray[i] == clear)) colors[static_cast<char>('A' + i)] = colorArray[i];
  }
}

void ColorShortText::SetColorArray(const std::vector<engine::Color>& palette) {
  colorArray = AllClear();
  for (size_t i = 0; i < palette.size() && i < colorArray.size(); ++i) colorArray[i] = palette[i];
  if (S().instance.get() == this) FillColors();
}

bool ColorShortText::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name != "colorArray") return false;
  std::vector<engine::Color> palette;
  for (size_t i = 0; i < value.size(); ++i) palette.push_back(value[i].AsColor(engine::Color::clear()));
  SetColorArray(palette);
  return true;
}

void ColorShortText::OnDestroy() {
  // A component started later may have taken over, and destroying an older one must not unset it.
  if (S().instance.get() == this) S().instance = nullptr;
}

}  // namespace tessera
