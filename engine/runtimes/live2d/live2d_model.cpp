/*
 * Builds a model from JSON and deforms its drawables by the parameter values. Load reads the
 * parameters before the drawables, because each deformer's parameter name is turned into an index
 * on the spot, and Update later uses that index unchecked. This holds because parameters are never
 * removed, not even by ReleaseModel. Setting a parameter changes only its value; the points follow
 * at the next Update.
 */
#include "engine/runtimes/live2d/live2d_model.h"

#include <algorithm>

#include "engine/runtimes/common/json_fields.h"

namespace tessera::engine::live2d {
namespace {

using runtimes::JsonValue;
using Result = runtimes::LoadResult<std::shared_ptr<Live2DModel>>;

// More than any model has; keeps a hostile file from asking for huge tables.
constexpr int kMaxTextures = 64;

// Thrown by Numbers and Load and caught at the end of Load, which turns it into a failed result.
struct ReadError {
  std::string message;
};

// Without an array under `key` the list is empty, which is no error; one element that is not a
// number fails the whole load.
std::vector<float> Numbers(const JsonValue& object, const char* key, const std::string& where) {
  std::vector<float> numbers;
  const JsonValue* array = runtimes::ArrayMember(object, key);
  if (!array) return numbers;
  numbers.reserve(array->Size());
  for (const JsonValue& n : array->GetArray()) {
    if (!n.IsNumber()) throw ReadError{where + ": " + key + " holds something that is not a number"};
    numbers.push_back(runtimes::AsFloat(n, 0));
  }
  return numbers;
}

}  // namespace

Result Live2DModel::Load(std::span<const uint8_t> bytes) {
  rapidjson::Document doc;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto error = runtimes::ParseJson(text, doc)) return Result::Fail("Live2D model: " + *error);
  auto model = std::make_shared<Live2DModel>();
  try {
    if (!doc.IsObject()) throw ReadError{"the model file is not a JSON object"};
    const JsonValue* canvas = runtimes::ObjectMember(doc, "Canvas");
    if (!canvas) throw ReadError{"no Canvas"};
    model->canvasWidth_ = runtimes::Float(*canvas, "Width");
    model->canvasHeight_ = runtimes::Float(*canvas, "Height");
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(model->canvasWidth_ > 0) || !(model->canvasHeight_ > 0)) throw ReadError{"the canvas has no size"};

    if (const JsonValue* parameters = runtimes::ArrayMember(doc, "Parameters")) {
      for (const JsonValue& item : parameters->GetArray()) {
        Parameter p;
        p.id = std::string(runtimes::String(item, "Id"));
        if (p.id.empty()) throw ReadError{"a parameter has no Id"};
        if (model->GetParamIndex(p.id) >= 0) throw ReadError{"parameter " + p.id + " appears twice"};
        p.min = runtimes::Float(item, "Min", 0);
        p.max = runtimes::Float(item, "Max", 1);
        // Equal limits are allowed. Min must not exceed Max, because std::clamp requires ordered
        // bounds here and in SetParamFloat.
        if (p.max < p.min) throw ReadError{"parameter " + p.id + " has Max below Min"};
        // A Default of 0 with Min 2 and Max 5 becomes 2.
        p.defaultValue = std::clamp(runtimes::Float(item, "Default", 0), p.min, p.max);
        p.value = p.defaultValue;
        model->parameters_.push_back(std::move(p));
      }
    }

    if (const JsonValue* drawables = runtimes::ArrayMember(doc, "Drawables")) {
      for (const JsonValue& item : drawables->GetArray()) {
        Drawable d;
        d.id = std::string(runtimes::String(item, "Id"));
        if (d.id.empty()) throw ReadError{"a drawable has no Id"};
        const std::string where = "drawable " + d.id;
        d.texture = runtimes::Int(item, "Texture", 0);
        if (d.texture < 0 || d.texture >= kMaxTextures) throw ReadError{where + ": texture number out of range"};
        d.points = Numbers(item, "Points", where);
        if (d.points.size() % 2 != 0) throw ReadError{where + ": Points holds an odd count of numbers"};
        if (const JsonValue* deformers = runtimes::ArrayMember(item, "Deformers")) {
          for (const JsonValue& deformer : deformers->GetArray()) {
            Deformer out;
            const std::string_view parameter = runtimes::String(deformer, "Parameter");
            out.parameter = model->GetParamIndex(parameter);
            if (out.parameter < 0) throw ReadError{where + ": unknown parameter \"" + std::string(parameter) + "\""};
            out.offsets = Numbers(deformer, "Points", where);
            // Update walks points and offsets with one index, so the lengths must match: three
            // points need six offsets.
            if (out.offsets.size() != d.points.size()) {
              throw ReadError{where + ": a deformer does not move every point"};
            }
            d.deformers.push_back(std::move(out));
          }
        }
        d.transformed = d.points;
        model->drawables_.push_back(std::move(d));
      }
    }
  } catch (const ReadError& e) {
    return Result::Fail("Live2D model: " + e.message);
  }
  // Defaults other than 0 already move the points, so they are applied once here; the count is
  // then reset so that it covers only the caller's updates.
  model->Update();
  model->updates_ = 0;
  return model;
}

int Live2DModel::GetDrawDataIndex(std::string_view id) const {
  auto it = std::find_if(drawables_.begin(), drawables_.end(), [id](const Drawable& d) { return d.id == id; });
  return it == drawables_.end() ? -1 : int(it - drawables_.begin());
}

const Live2DModel::Drawable* Live2DModel::GetDrawable(int index) const {
  return index >= 0 && size_t(index) < drawables_.size() ? &drawables_[size_t(index)] : nullptr;
}

// The span looks into the drawable's own storage: Update rewrites the numbers behind it, and it
// must not be used after ReleaseModel.
std::span<const float> Live2DModel::GetTransformedPoints(int index) const {
  const Drawable* d = GetDrawable(index);
  return d ? std::span<const float>(d->transformed) : std::span<const float>();
}

int Live2DModel::GetParamIndex(std::string_view id) const {
  auto it = std::find_if(parameters_.begin(), parameters_.end(), [id](const Parameter& p) { return p.id == id; });
  return it == parameters_.end() ? -1 : int(it - parameters_.begin());
}

float Live2DModel::GetParamFloat(std::string_view id) const {
  const int i = GetParamIndex(id);
  return i < 0 ? 0.0f : parameters_[size_t(i)].value;
}

void Live2DModel::SetParamFloat(std::string_view id, float value, float weight) {
  const int i = GetParamIndex(id);
  if (i < 0) return;
  Parameter& p = parameters_[size_t(i)];
  // From 2 towards 10 with weight 0.25 gives 4. The clamp comes after the blend, so a Max of 3
  // would leave 3.
  p.value = std::clamp(p.value + (value - p.value) * weight, p.min, p.max);
}

void Live2DModel::AddToParamFloat(std::string_view id, float value, float weight) {
  const int i = GetParamIndex(id);
  // The weight scales the amount added, and SetParamFloat then runs at full weight to keep the
  // range: 4 plus 3 at weight 0.5 gives 5.5.
  if (i >= 0) SetParamFloat(id, parameters_[size_t(i)].value + value * weight);
}

void Live2DModel::SetTexture(int index, std::shared_ptr<Texture> texture) {
  if (index < 0 || index >= kMaxTextures || released_) return;
  // Skipped slots stay null: index 3 on an empty list makes four slots, and GetTexture returns
  // null for the first three.
  if (size_t(index) >= textures_.size()) textures_.resize(size_t(index) + 1);
  textures_[size_t(index)] = std::move(texture);
}

std::shared_ptr<Texture> Live2DModel::GetTexture(int index) const {
  return index >= 0 && size_t(index) < textures_.size() ? textures_[size_t(index)] : nullptr;
}

// Destroys the textures even if others still share them. Call it before ReleaseModel, which merely
// drops the references and leaves nothing here to destroy.
void Live2DModel::DeleteTextures() {
  for (const auto& texture : textures_) {
    if (texture) texture->Destroy();
  }
  textures_.clear();
}

// Parameters stay readable and settable afterwards, while SetTexture and Draw do nothing.
void Live2DModel::ReleaseModel() {
  released_ = true;
  drawables_.clear();
  textures_.clear();
}

void Live2DModel::Update() {
  ++updates_;
  for (Drawable& d : drawables_) {
    // Starting again from the resting points keeps updates from adding up: x = 10 with offset 4
    // and value 0.5 gives 12 every time. Several deformers on one drawable do add together.
    d.transformed = d.points;
    for (const Deformer& deformer : d.deformers) {
      const float value = parameters_[size_t(deformer.parameter)].value;
      if (value == 0) continue;
      for (size_t i = 0; i < d.transformed.size(); ++i) d.transformed[i] += value * deformer.offsets[i];
    }
  }
}

void Live2DModel::Draw() {
  if (!released_) ++draws_;
}

}  // namespace tessera::engine::live2d
