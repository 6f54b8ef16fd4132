#pragma once
// Single-letter colour codes inside label text: "#R" pushes the palette
// colour of the letter R onto the markup's colour stack, "#n" ends the
// latest one (the base colour always stays). Letters without a palette
// colour, and anything else after "#" (emoji codes such as "#12"), are left
// to the ordinary markup and text.
//
// ColorShortText holds the palette: 26 colours, one per letter "A" to "Z";
// fully transparent black means "no colour for this letter". A template's
// "colorArray" (colours, "A" first) and the scripts' colorArray table set it. The last one
// started is the Instance, and the codes are read only while an instance
// exists. ShortColorMarkup is the markup extension itself, over any
// palette (the fuzzer and tests drive it without a scene). Main thread.

#include <array>
#include <map>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/math/vector.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/text/ui_markup.h"

namespace tessera {

using ColorPalette = std::map<char, engine::Color>;

class ShortColorMarkup : public engine::MarkupExtension {
 public:
  using PaletteSource = const ColorPalette* (*)();
  explicit ShortColorMarkup(PaletteSource source) : source_(source) {}

  char trigger() const override { return '#'; }
  size_t Parse(std::string_view text, size_t index, engine::MarkupState& state) const override;

 private:
  PaletteSource source_;
};

class ColorShortText : public engine::Component, public engine::TemplateConfigurable {
 public:
  std::array<engine::Color, 26> colorArray = AllClear();
  // The letters with a colour (filled when the component starts).
  ColorPalette colors;

  static ColorShortText* Instance();
  static std::array<engine::Color, 26> AllClear() {
    std::array<engine::Color, 26> colors;
    colors.fill(engine::Color::clear());
    return colors;
  }
  // Installs the colour codes into the toolkit's markup (once per engine).
  static void InstallMarkup();

  // Sets the palette from its first colours ("A" first; the rest clear) and,
  // once started, the letters' colours too.
  void SetColorArray(const std::vector<engine::Color>& palette);
  std::vector<engine::Color> ColorArray() const { return {colorArray.begin(), colorArray.end()}; }
  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;

  void Start() override;
  void OnDestroy() override;

 private:
  void FillColors();
};

}  // namespace tessera
