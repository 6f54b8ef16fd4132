// The engine's built-in asset kinds and their payload formats (see
// docs/bundle-format.md): text, texture, material, shader, template, audio,
// atlas and font.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/audio/audio_clip.h"
#include "engine/bundle/asset_bundle.h"
#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/json_refs.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/template_value.h"
#include "engine/bundle/text_asset.h"
#include "engine/bundle/texture_payload.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/ui_atlas.h"
#include "engine/render/ui_font.h"

namespace tessera::engine {
namespace {

using rapidjson::Value;

// Values read through Get and Member point into doc, so the Json must outlive them. When error is
// not empty, doc may not be an object and must not be searched for members.
struct Json {
  rapidjson::Document doc;
  std::string error;
};

// The bytes need no terminating zero, since the length is passed. Iterative parsing keeps its
// stack on the heap, so deeply nested input cannot exhaust the call stack. The error text does not
// name the asset kind; the loaders put it in front, as in "font not JSON: ...".
Json ParseJson(std::span<const uint8_t> bytes) {
  Json j;
  j.doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (j.doc.HasParseError()) {
    j.error = std::string("not JSON: ") + rapidjson::GetParseError_En(j.doc.GetParseError());
  } else if (!j.doc.IsObject()) {
    j.error = "not a JSON object";
  }
  return j;
}

// Reads members through TemplateValue's lenient accessors (no references
// to scene objects outside templates).
TemplateValue Get(const Value& obj, const char* key) {
  auto it = obj.FindMember(key);
  return {it == obj.MemberEnd() ? nullptr : &it->value, nullptr};
}

// A missing member, a null result from Resolve and an asset that is not a Texture all give null,
// so a bad reference leaves the slot empty and does not fail the load by itself.
std::shared_ptr<Texture> TextureRef(const Value* v, AssetBundle* bundle) {
  return v ? std::dynamic_pointer_cast<Texture>(json_refs::Resolve(*v, bundle)) : nullptr;
}

// Unlike Get, lets the caller tell an absent member (null) from one that is present but holds a
// JSON null (a pointer to that value).
const Value* Member(const Value& obj, const char* key) {
  auto it = obj.FindMember(key);
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

// One shader property: {"float": 1} {"int": 2} {"color": [r,g,b,a]}
// {"vector": [x,y,z,w]} {"texture": <ref or null>, "offset": [u,v], "scale": [u,v]}.
bool ParseProperty(const Value& v, AssetBundle* bundle, ShaderPropertyValue& out) {
  if (!v.IsObject()) return false;
  // The first key found in this order decides the type: {"int": 2, "color": [1, 0, 0, 1]} becomes
  // an Int and the color is ignored. When none of the keys is there the result is false, and
  // ForEachProperty drops the property.
  if (const Value* f = Member(v, "float")) {
    out = ShaderPropertyValue::Float(TemplateValue(f, nullptr).AsFloat());
  } else if (const Value* i = Member(v, "int")) {
    out = ShaderPropertyValue::Int(TemplateValue(i, nullptr).AsInt());
  } else if (const Value* c = Member(v, "color")) {
    out = ShaderPropertyValue::OfColor(TemplateValue(c, nullptr).AsColor());
  } else if (const Value* vec = Member(v, "vector")) {
    out = ShaderPropertyValue::OfVector(TemplateValue(vec, nullptr).AsVector4());
  } else if (v.HasMember("texture")) {
    out = ShaderPropertyValue::OfTexture(TextureRef(Member(v, "texture"), bundle));
    out.offset = Get(v, "offset").AsVector2();
    out.scale = Get(v, "scale").AsVector2({1, 1});
  } else {
    return false;
  }
  return true;
}

// The sink is called before this returns and is not kept, so callers may capture locals by
// reference. Missing or non-object "properties" means no calls, not a failed load.
template <class Sink>
void ForEachProperty(const Value& doc, AssetBundle* bundle, Sink sink) {
  const Value* props = Member(doc, "properties");
  if (!props || !props->IsObject()) return;
  for (auto it = props->MemberBegin(); it != props->MemberEnd(); ++it) {
    ShaderPropertyValue value;
    // The name is built with its length, so a zero character inside it does not cut it short.
    // RapidJSON keeps repeated members, so a name given twice reaches the sink twice, in document
    // order.
    if (ParseProperty(it->value, bundle, value)) sink(std::string(it->name.GetString(), it->name.GetStringLength()), value);
  }
}

AssetLoadResult LoadText(const AssetLoadInput& in) {
  return std::shared_ptr<Asset>(std::make_shared<TextAsset>(in.entry.name, std::vector<uint8_t>(in.payload.begin(), in.payload.end())));
}

AssetLoadResult LoadTexture(const AssetLoadInput& in) {
  auto decoded = DecodeTexturePayload(in.payload);
  if (!decoded) return AssetLoadResult::Fail(decoded.error());
  auto tex = std::make_shared<Texture2D>();
  tex->set_name(in.entry.name);
  tex->set_wrapMode(decoded->settings.wrapMode);
  tex->set_filterMode(decoded->settings.filterMode);
  tex->Assign(std::move(decoded->image));
  // Released pixels come back from the bundle while it stays open.
  tex->SetReloadSource([weak = std::weak_ptr<const BundleFile>(in.file), entry = in.entry]() -> std::optional<DecodedImage> {
    // This runs long after the load, so it has its own copy of the entry. The file is held weakly
    // because a strong pointer would keep a closed bundle's file object, with any bytes it
    // buffers, alive as long as the texture. Any step that fails gives nullopt.
    auto file = weak.lock();
    if (!file) return std::nullopt;
    auto payload = file->ReadPayload(entry);
    if (!payload) return std::nullopt;
    auto again = DecodeTexturePayload(payload.value());
    if (!again) return std::nullopt;
    return std::move(again->image);
  });
  return std::shared_ptr<Asset>(std::move(tex));
}

// An empty name gets the error shader. An unknown one gets a new shader registered under that
// name, so a second material asking for the same name shares it instead of making another.
std::shared_ptr<Shader> ShaderNamed(const std::string& name) {
  if (name.empty()) return Shader::Find("Hidden/InternalErrorShader");
  if (auto found = Shader::Find(name)) return found;
  // A shader nobody loaded yet: keep its name so lookups by name still work.
  auto placeholder = std::make_shared<Shader>(name);
  Shader::Register(placeholder);
  return placeholder;
}

// Fails only when the payload is not a JSON object: textures that do not resolve are set as null,
// and properties of no known type are left out. It must stay on the main thread, as it may
// register a shader and resolve references.
AssetLoadResult LoadMaterial(const AssetLoadInput& in) {
  Json j = ParseJson(in.payload);
  if (!j.error.empty()) return AssetLoadResult::Fail("material " + j.error);
  auto m = std::make_shared<Material>(ShaderNamed(Get(j.doc, "shader").AsString()));
  m->set_name(in.entry.name);
  m->set_renderQueue(Get(j.doc, "renderQueue").AsInt(-1));
  ForEachProperty(j.doc, in.bundle, [&](const std::string& name, const ShaderPropertyValue& v) {
    switch (v.type) {
      case ShaderPropertyType::Float: m->SetFloat(name, v.number); break;
      // Int and Float properties travel in the same number field, so the value is cast back here.
      case ShaderPropertyType::Int: m->SetInt(name, int(v.number)); break;
      case ShaderPropertyType::Color: m->SetColor(name, v.AsColor()); break;
      case ShaderPropertyType::Vector: m->SetVector(name, v.vector); break;
      case ShaderPropertyType::Texture:
        m->SetTexture(name, v.texture);
        m->SetTextureOffset(name, v.offset);
        m->SetTextureScale(name, v.scale);
        break;
    }
  });
  TemplateValue keywords = Get(j.doc, "keywords");
  for (size_t i = 0; i < keywords.size(); ++i) m->EnableKeyword(keywords[i].AsString());
  return std::shared_ptr<Asset>(std::move(m));
}

AssetLoadResult LoadShader(const AssetLoadInput& in) {
  Json j = ParseJson(in.payload);
  if (!j.error.empty()) return AssetLoadResult::Fail("shader " + j.error);
  // The shader goes by the name in its JSON, which may differ from the entry's; only without one
  // does an entry "glow" register as "glow".
  std::string name = Get(j.doc, "name").AsString(in.entry.name);
  auto shader = std::make_shared<Shader>(name, Get(j.doc, "renderQueue").AsInt(render_queue::GEOMETRY));
  ForEachProperty(j.doc, in.bundle, [&](const std::string& prop, const ShaderPropertyValue& v) { shader->DeclareProperty(prop, v); });
  // Registered after the properties are declared, so whoever finds it by name sees them.
  Shader::Register(shader);
  return std::shared_ptr<Asset>(std::move(shader));
}

AssetLoadResult LoadTemplate(const AssetLoadInput& in) {
  auto t = SceneTemplate::Parse(in.payload, in.bundle);
  if (!t) return AssetLoadResult::Fail(t.error());
  t.value()->set_name(in.entry.name);
  return std::shared_ptr<Asset>(std::move(t.value()));
}

AssetLoadResult LoadAudio(const AssetLoadInput& in) {
  auto clip = AudioClip::FromFile(in.entry.name, in.payload);
  if (!clip) return AssetLoadResult::Fail(clip.error());
  return std::shared_ptr<Asset>(std::move(clip.value()));
}

// {"texture": ref, "alphaTexture": ref, "material": ref, "pixelSize": 1,
//  "premultipliedAlpha": false, "sprites": [{"name", "x", "y", "width",
//  "height", "border": [l, r, t, b], "padding": [l, r, t, b]}]}
AssetLoadResult LoadAtlas(const AssetLoadInput& in) {
  Json j = ParseJson(in.payload);
  if (!j.error.empty()) return AssetLoadResult::Fail("atlas " + j.error);
  auto atlas = std::make_shared<UIAtlas>(in.entry.name);
  atlas->set_texture(TextureRef(Member(j.doc, "texture"), in.bundle));
  atlas->set_alphaTexture(TextureRef(Member(j.doc, "alphaTexture"), in.bundle));
  // Set only when the member is there, so an atlas without one keeps what UIAtlas starts with. A
  // reference to something other than a Material sets null instead.
  if (const Value* m = Member(j.doc, "material")) {
    atlas->set_spriteMaterial(std::dynamic_pointer_cast<Material>(json_refs::Resolve(*m, in.bundle)));
  }
  atlas->set_pixelSize(Get(j.doc, "pixelSize").AsFloat(1));
  atlas->set_premultipliedAlpha(Get(j.doc, "premultipliedAlpha").AsBool());
  TemplateValue sprites = Get(j.doc, "sprites");
  for (size_t i = 0; i < sprites.size(); ++i) {
    TemplateValue s = sprites[i];
    UISpriteData d;
    d.name = s["name"].AsString();
    d.x = s["x"].AsInt();
    d.y = s["y"].AsInt();
    d.width = s["width"].AsInt();
    d.height = s["height"].AsInt();
    d.borderLeft = s["border"][0].AsInt();
    d.borderRight = s["border"][1].AsInt();
    d.borderTop = s["border"][2].AsInt();
    d.borderBottom = s["border"][3].AsInt();
    d.paddingLeft = s["padding"][0].AsInt();
    d.paddingRight = s["padding"][1].AsInt();
    d.paddingTop = s["padding"][2].AsInt();
    d.paddingBottom = s["padding"][3].AsInt();
    // Payload order is kept, and two sprites of one name both stay in the list.
    atlas->spriteList().push_back(std::move(d));
  }
  return std::shared_ptr<Asset>(std::move(atlas));
}

// {"size", "lineHeight", "baseOffset", "atlas": ref, "spriteName",
//  "texture": ref, "material": ref, "dynamicFont": "msyh.ttf",
//  "glyphs": [{"id", "x", "y", "width", "height", "offsetX", "offsetY",
//  "advance", "kerning": [[previous, amount], ...]}]}
AssetLoadResult LoadFont(const AssetLoadInput& in) {
  Json j = ParseJson(in.payload);
  if (!j.error.empty()) return AssetLoadResult::Fail("font " + j.error);
  auto font = std::make_shared<UIFont>(in.entry.name);
  font->set_size(Get(j.doc, "size").AsInt(16));
  // The size has to be set first because it is the fallback: {"size": 20} alone gives a line
  // height of 20, and with neither member both are 16.
  font->set_lineHeight(Get(j.doc, "lineHeight").AsInt(font->size()));
  font->set_baseOffset(Get(j.doc, "baseOffset").AsInt());
  if (const Value* a = Member(j.doc, "atlas")) {
    font->set_atlas(std::dynamic_pointer_cast<UIAtlas>(json_refs::Resolve(*a, in.bundle)));
  }
  font->set_spriteName(Get(j.doc, "spriteName").AsString());
  font->set_texture(TextureRef(Member(j.doc, "texture"), in.bundle));
  if (const Value* m = Member(j.doc, "material")) {
    font->set_material(std::dynamic_pointer_cast<Material>(json_refs::Resolve(*m, in.bundle)));
  }
  font->set_dynamicFontName(Get(j.doc, "dynamicFont").AsString());
  TemplateValue glyphs = Get(j.doc, "glyphs");
  for (size_t i = 0; i < glyphs.size(); ++i) {
    TemplateValue g = glyphs[i];
    UIGlyph glyph;
    glyph.x = g["x"].AsInt();
    glyph.y = g["y"].AsInt();
    glyph.width = g["width"].AsInt();
    glyph.height = g["height"].AsInt();
    glyph.offsetX = g["offsetX"].AsInt();
    glyph.offsetY = g["offsetY"].AsInt();
    glyph.advance = g["advance"].AsInt();
    TemplateValue kerning = g["kerning"];
    // Keyed by the id of the preceding glyph: [[65, -2]] on glyph 86 stores kerning[65] = -2. Ids
    // are read as 64-bit numbers because the upper half of the uint32_t range does not fit an int.
    for (size_t k = 0; k < kerning.size(); ++k) glyph.kerning[uint32_t(kerning[k][0].AsInt64())] = kerning[k][1].AsInt();
    // A repeated id replaces the earlier glyph as a whole, kerning included.
    font->glyphs()[uint32_t(g["id"].AsInt64())] = std::move(glyph);
  }
  return std::shared_ptr<Asset>(std::move(font));
}

}  // namespace

// The last value says whether the loader may run on a worker. The first three use only their
// input. The others use the bundle, which is null on a worker, or the shader registry, so they
// must stay false. Do not call this with the kinds mutex held, because Register takes it.
void RegisterBuiltInAssetKinds() {
  AssetKinds::Register({std::string(asset_kind::TEXT), LoadText, true});
  AssetKinds::Register({std::string(asset_kind::TEXTURE), LoadTexture, true});
  AssetKinds::Register({std::string(asset_kind::AUDIO), LoadAudio, true});
  AssetKinds::Register({std::string(asset_kind::MATERIAL), LoadMaterial, false});
  AssetKinds::Register({std::string(asset_kind::SHADER), LoadShader, false});
  AssetKinds::Register({std::string(asset_kind::TEMPLATE), LoadTemplate, false});
  AssetKinds::Register({std::string(asset_kind::ATLAS), LoadAtlas, false});
  AssetKinds::Register({std::string(asset_kind::FONT), LoadFont, false});
}

}  // namespace tessera::engine
