// The engine classes the interface's script members take and return, for
// as long as the engine bindings do not publish them themselves: cameras
// (world and interface), the UI camera, the interface root, colliders and
// buttons, widgets, labels, sprites, panels,
// text fields, textures and the pictures they show, materials' main
// pictures, the interface fonts and shaders. Registering
// a class the engine bindings already hold only adds these members.

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/ui_font.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_widget.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "ui/ui_lua.h"

namespace tessera {

void RegisterToolkitClasses(lua::LuaState& state) {
  using engine::Camera;
  state.Class<Camera>("engine.Camera")
      .Base<engine::Component>()
      .Property("orthographic", &Camera::orthographic, &Camera::set_orthographic)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
      .Property("depth", &Camera::depth, &Camera::set_depth)
      .Property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);

  state.Class<engine::UICamera>("UICamera")
      .Base<engine::Component>()
      .Property("cachedCamera", &engine::UICamera::cachedCamera)
      .Field("eventReceiverMask", &engine::UICamera::eventReceiverMask)
      .Static("IsOverUI", [](engine::Vector2 screen) { return engine::UICamera::IsOverUI(screen); });

  using engine::UIWidget;
  state.Class<UIWidget>("UIWidget")
      .Base<engine::Component>()
      .Property("width", &UIWidget::width, &UIWidget::set_width)
      .Property("height", &UIWidget::height, &UIWidget::set_height)
      .Property("depth", &UIWidget::depth, &UIWidget::set_depth)
      .Property("alpha", &UIWidget::alpha, &UIWidget::set_alpha)
      .Property("color", &UIWidget::color, &UIWidget::set_color)
      .Method("SetRect", &UIWidget::SetRect);

  using engine::UILabel;
  state.Class<UILabel>("UILabel")
      .Base<UIWidget>()
      .Property("text", &UILabel::text, [](UILabel& l, std::string t) { l.set_text(std::move(t)); })
      .Property("fontSize", &UILabel::fontSize, &UILabel::set_fontSize)
      .Property("bitmapFont", &UILabel::bitmapFont, &UILabel::set_bitmapFont)
      .Property("trueTypeFont", &UILabel::trueTypeFont, &UILabel::set_trueTypeFont);

  using engine::UISprite;
  state.Class<UISprite>("UISprite")
      .Base<UIWidget>()
      .Property("spriteName", &UISprite::spriteName, [](UISprite& s, std::string n) { s.set_spriteName(std::move(n)); });

  // Pictures made at run time (a QR code, a photo) reach a widget or a
  // material through these; width and height are the picture's pixels.
  using engine::Texture;
  state.Class<Texture>("engine.Texture")
      .Base<engine::Object>()
      .Property("width", &Texture::width)
      .Property("height", &Texture::height);

  using engine::UITexture;
  state.Class<UITexture>("UITexture")
      .Base<UIWidget>()
      .Property("mainTexture", &UITexture::mainTexture,
                [](UITexture& t, std::shared_ptr<Texture> picture) { t.set_mainTexture(std::move(picture)); })
      .Method("MakePixelPerfect", &UITexture::MakePixelPerfect);

  // The world bindings publish a material's colours only when no class is
  // registered yet, so this registration carries them too.
  using engine::Material;
  state.Class<Material>("engine.Material")
      .Base<engine::Object>()
      .Method("SetColor", [](Material& m, std::string name, engine::Color c) { m.SetColor(name, c); })
      .Method("GetColor", [](const Material& m, std::string name) { return m.GetColor(name); })
      .Property("mainTexture", &Material::mainTexture,
                [](Material& m, std::shared_ptr<Texture> picture) { m.set_mainTexture(std::move(picture)); });

  using engine::UIPanel;
  state.Class<UIPanel>("UIPanel")
      .Base<engine::Component>()
      .Property("depth", &UIPanel::depth, &UIPanel::set_depth)
      .Property("alpha", &UIPanel::alpha, &UIPanel::set_alpha);

  using engine::UIInput;
  state.Class<UIInput>("UIInput")
      .Base<engine::Component>()
      .Property("value", &UIInput::value, [](UIInput& i, std::string v) { i.set_value(std::move(v)); })
      .Property("isSelected", &UIInput::isSelected, &UIInput::set_isSelected);

  state.Class<engine::UIFont>("engine.UIFont")
      .Base<engine::Object>()
      .Property("name", [](const engine::UIFont& f) { return f.name(); })
      .Property("size", &engine::UIFont::size);

  // A font file found in the font folders ("wqy-microhei.ttc"), or nil.
  state.Class<engine::TrueTypeFont>("engine.TrueTypeFont")
      .Static("Find", [](std::string_view fileName) { return engine::TrueTypeFont::Find(fileName); });

  // Widgets made by scripts: the root that scales the interface, colliders
  // that make widgets take the pointer, buttons that run script callbacks.
  using engine::UIRoot;
  state.Class<UIRoot>("UIRoot")
      .Base<engine::Component>()
      .Field("manualWidth", &UIRoot::manualWidth)
      .Field("manualHeight", &UIRoot::manualHeight)
      .Field("minimumHeight", &UIRoot::minimumHeight)
      .Field("maximumHeight", &UIRoot::maximumHeight)
      .Field("fitWidth", &UIRoot::fitWidth)
      .Field("fitHeight", &UIRoot::fitHeight)
      .Property("activeHeight", &UIRoot::activeHeight);

  using engine::UICollider;
  state.Class<UICollider>("UICollider")
      .Base<engine::Component>()
      .Field("autoResize", &UICollider::autoResize)
      .Field("center", &UICollider::center)
      .Field("size", &UICollider::size);

  using engine::UIButton;
  state.Class<UIButton>("UIButton")
      .Base<engine::Component>()
      .Property("isEnabled", &UIButton::isEnabled, &UIButton::set_isEnabled)
      .Field("normalSprite", &UIButton::normalSprite)
      .Field("hoverSprite", &UIButton::hoverSprite)
      .Field("pressedSprite", &UIButton::pressedSprite)
      .Field("disabledSprite", &UIButton::disabledSprite)
      // Runs `callback` on every click, after those added before it.
      .Method("AddOnClick",
              [](UIButton& button, lua::ScriptFunction callback) {
                auto shared = std::make_shared<lua::ScriptFunction>(std::move(callback));
                button.onClick.Add([shared] { shared->Call(); });
              })
      .Method("ClearOnClick", [](UIButton& button) { button.onClick.Clear(); });

  state.Class<engine::Shader>("engine.Shader")
      .Base<engine::Object>()
      .Property("name", [](const engine::Shader& s) { return s.name(); })
      .Property("renderQueue", &engine::Shader::renderQueue);
}

}  // namespace tessera
