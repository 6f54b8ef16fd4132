#pragma once
// UIWidget: a rectangle of the interface with a depth, a size around a
// pivot, a colour and opacity. Widgets belong to the nearest panel above
// them, which draws them in depth order; a plain UIWidget draws nothing
// (a container or a hit area). Subclasses fill their geometry in OnFill, in
// local units with the pivot already applied; the panel asks for it again
// after MarkAsChanged(). Main thread only.

#include <functional>
#include <memory>

#include "engine/bundle/template_setters.h"
#include "engine/ui/ui_geometry.h"
#include "engine/ui/ui_rect.h"

namespace tessera::engine {

class Material;
class Texture;
class UIPanel;

class UIWidget : public UIRect, public TemplateConfigurable {
 public:
  enum class Pivot { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

  int depth() const { return depth_; }
  void set_depth(int depth);
  int width() const { return width_; }
  void set_width(int w) { SetDimensions(w, height_); }
  int height() const { return height_; }
  void set_height(int h) { SetDimensions(width_, h); }
  // Sizes below 2 are raised to 2.
  void SetDimensions(int width, int height);
  Vector2 localSize() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

  Pivot pivot() const { return pivot_; }
  void set_pivot(Pivot pivot);
  // The pivot as fractions of the size from the bottom-left (0..1 per axis).
  Vector2 pivotOffset() const { return PivotOffset(pivot_); }
  static Vector2 PivotOffset(Pivot pivot);

  Color color() const { return color_; }
  void set_color(Color c);
  float alpha() const override { return color_.a; }
  void set_alpha(float a) override;

  // Enabled, in the active scene and not (nearly) transparent.
  bool isVisible() const;
  // The box (x0, y0, x1, y1) in local units.
  virtual Vector4 drawingDimensions() const;
  Corners localCorners() const override;
  // Places and sizes the box: bottom-left at (x, y) of the parent's space.
  void SetRect(float x, float y, float width, float height);

  UIPanel* panel() const;
  // Panel depth * 1000 + depth (saturated): the order hit tests use.
  int raycastDepth() const;
  // An extra test for hits (world point); null accepts every point of the box.
  std::function<bool(Vector3 world)> hitCheck;

  // The widget's picture and material (null for none), and a second layer
  // (a label's emoji) drawn right after it.
  virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }
  virtual std::shared_ptr<Material> material() const { return nullptr; }
  virtual const UIGeometry* extraGeometry() const { return nullptr; }
  virtual std::shared_ptr<Texture> extraTexture() const { return nullptr; }

  // The geometry must be filled again.
  void MarkAsChanged();
  bool hasChanged() const { return changed_; }
  // Refills when changed; true when it did.
  bool UpdateGeometry();
  const UIGeometry& geometry() const { return geometry_; }
  // Sizes the widget to its content where that has a natural size.
  virtual void MakePixelPerfect() {}

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 protected:
  virtual void OnFill(UIGeometry& /*geometry*/) {}
  void SetPanelDirty();
  // Resizes without asking for a refill (for widgets sized by their own fill).
  void ResizeQuietly(int width, int height) {
    width_ = width < 2 ? 2 : width;
    height_ = height < 2 ? 2 : height;
  }

 private:
  friend class UIPanel;

  int depth_ = 0;
  int width_ = 100;
  int height_ = 100;
  Pivot pivot_ = Pivot::Center;
  Color color_ = Color::white();
  bool changed_ = true;
  UIGeometry geometry_;
  // Placement and opacity at the panel's last rebuild.
  std::array<Vector3, 4> drawnBasis_{};
  float drawnAlpha_ = -1;
};

}  // namespace tessera::engine
