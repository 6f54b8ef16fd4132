#pragma once
// The label markup fuzz target's check, shared with the corpus replay test
// (ui/tests/label_markup_corpus_test.cpp): label text (the toolkit markup
// with the colour letters and emoji codes, nested tags, wrapping in a small
// box) and the emoji code rewriting against arbitrary bytes. The first byte
// picks the box width and the options. Returns what went wrong, if anything.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/render/ui_atlas.h"
#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/text/text_symbols.h"
#include "engine/ui/text/ui_markup.h"
#include "ui/color_short_text.h"
#include "ui/emoji_data_model.h"

namespace tessera::fuzz {

inline const ColorPalette* LabelMarkupPalette() {
  static const ColorPalette palette{{'R', {1, 0, 0, 1}}, {'G', {0, 1, 0, 1}}, {'Y', {1, 1, 0, 0.5f}}};
  return &palette;
}

// Installs the colour letters and makes the emoji atlas (once per engine
// or process: the markup extensions and the emoji map reset with an engine).
struct LabelMarkupSetup {
  LabelMarkupSetup() {
    engine::UIMarkup::InstallExtension(std::make_shared<ShortColorMarkup>(&LabelMarkupPalette));
    for (const char* name : {"#1_00", "#1_01", "#12_00", "#123_00", "#7_00", "#7_01", "#7_02"}) {
      atlas->spriteList().push_back({name, 0, 0, 8, 8});
    }
    symbols.AddAtlasSprites(*atlas, "#");
    EmojiDataModel::InitEmojiInfo(atlas.get());
  }
  std::shared_ptr<engine::UIAtlas> atlas = std::make_shared<engine::UIAtlas>("Emoji");
  engine::TextSymbols symbols;
};

inline std::optional<std::string> CheckLabelMarkup(const LabelMarkupSetup& setup, std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  const uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data.data() + 1), data.size() - 1);

  engine::TextSettings s;
  s.face = &engine::FixedMetricsFont::Shared();
  s.symbols = options & 1 ? &setup.symbols : nullptr;
  s.encoding = (options & 2) == 0;
  s.regionWidth = options & 4 ? float(8 + (options >> 3) * 4) : engine::TextSettings::UNBOUNDED;
  s.regionHeight = options & 8 ? 40.0f : engine::TextSettings::UNBOUNDED;
  s.maxLines = options & 16 ? 2 : 0;
  s.alignment = static_cast<engine::TextAlignment>(options % 5);
  engine::TextOutput out;
  engine::TextLayout::Print(text, s, out);
  if (out.glyphs.size() % 4 != 0 || out.symbols.size() % 4 != 0) return "quads not whole";
  if (out.fittedBytes > text.size()) return "fitted past the end";
  if (out.glyphs.cols.size() != out.glyphs.size() || out.glyphs.uvs.size() != out.glyphs.size()) {
    return "lists out of step";
  }
  std::string wrapped;
  engine::TextLayout::WrapText(text, s, wrapped);
  (void)engine::UIMarkup::StripMarkup(text);

  std::map<std::string, int> used;
  const std::string replaced = EmojiDataModel::ReplaceEmojiPrefix(text, used);
  for (const auto& [prefix, frame] : used) {
    if (frame != 0 || EmojiDataModel::GetEmotionMaxFrameCount(prefix) <= 0) return "unknown emoji used: " + prefix;
  }
  (void)EmojiDataModel::StripEmojiPrefix(replaced);
  return std::nullopt;
}

}  // namespace tessera::fuzz
