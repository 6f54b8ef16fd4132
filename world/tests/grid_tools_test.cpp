// The authoring scene's grid tools: the area grid, the brush, the build
// checker and the quit listener.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render/image_codec.h"
#include "engine/render/layer.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "world/astar_path_manager.h"
#include "world/authoring/grid_map_area_tool.h"
#include "world/authoring/grid_map_brush_tool.h"
#include "world/authoring/grid_map_build_checker.h"
#include "world/authoring/grid_map_scene_listener.h"
#include "world/box_collider.h"
#include "testing/log_capture.h"
#include "world/tests/world_fixture.h"

namespace tessera {
namespace {

// Red grows with the column and blue with the row, so a mixed-up pixel shows in its colour.
std::shared_ptr<engine::Texture2D> Picture(int w, int h) {
  auto texture = std::make_shared<engine::Texture2D>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) texture->SetPixel(x, y, {0.2f * x, 0.5f, 0.1f * y, 1});
  }
  return texture;
}

TEST(GridToolsTest, AreaGridRoundTripsWithMarkersOnOnes) {
  engine::Engine engine;
  // Edit mode hides and restores the graphs of the active path service, so one must exist before
  // BeginEditMode.
  AstarPathManager::CreateInstance();
  tessera::testing::LogCapture log;
  auto* go = engine::SceneObject::Create("Area");
  // Moving the area off the origin makes the world position checks below depend on the tool's own
  // position.
  go->transform().set_position({1, 0, 0});
  auto* tool = go->AddComponent<GridMapAreaTool>();
  engine.Step(0.02f);  // Start: the "_Cubes" root
  ASSERT_NE(engine::SceneObject::Find("_Cubes"), nullptr);
  tool->gridRef = Picture(4, 3);
  const std::string text = "0100\n0025\n3000";
  tool->textAssetData = std::make_shared<engine::TextAsset>("area", std::vector<uint8_t>(text.begin(), text.end()));
  tool->BeginEditMode();
  EXPECT_TRUE(tool->editMode());
  EXPECT_FALSE(AstarPath::active()->showGraphs);
  EXPECT_EQ(tool->Width(), 4);
  EXPECT_EQ(tool->Value(1, 2), 1);  // the first line is the top row
  EXPECT_EQ(tool->Value(3, 1), 5);
  EXPECT_EQ(tool->Value(0, 0), 3);

  EXPECT_EQ(tool->GetPixelColor(1, 2), (engine::Color{1, 0, 0, 0.2f}));
  // The marker's name holds the cell and its centre within the area: with cells of 0.32, (1 + 0.5)
  // * 0.32 = 0.48 and (2 + 0.5) * 0.32 = 0.8.
  EXPECT_NE(engine::SceneObject::Find("_Cubes/编辑点(1,2)__实际点(0.48,0.8)"), nullptr);
  // Both corners are included, so this sets cells 0 and 1 of the top row. It overwrites the only 1
  // in the grid, which is why no marker cube is left.
  tool->SetRectValue(0, 2, 1, 2, 4);
  EXPECT_EQ(tool->GetPixelColor(1, 2), GridMapAreaTool::ColorChannnel[4]);
  EXPECT_EQ(tool->cubeCount(), 0u);
  EXPECT_EQ(tool->GetPixelColor(9, 9), engine::Color::black());

  int x = 0, y = 0;
  // The area starts at x = 1, so (1.7 - 1) / 0.32 = 2.19 gives column 2, and 0.4 / 0.32 = 1.25
  // gives row 1.
  EXPECT_TRUE(tool->GetTileIndexByWorldPos({1.7f, 0.4f, 0}, x, y));
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 1);
  // Outside the grid the result is false, but x and y are still set, clamped to the nearest column
  // and row.
  EXPECT_FALSE(tool->GetTileIndexByWorldPos({0.5f, 9, 0}, x, y));  // left of and above the grid
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 2);

  // No destination in this build: the save fails with a logged exception.
  tool->EndEditMode(true);
  EXPECT_FALSE(tool->editMode());
  EXPECT_TRUE(AstarPath::active()->showGraphs);
  // The edited text reaches the log even though the save fails, and edit mode has ended all the
  // same.
  EXPECT_TRUE(log.Has("4400\n0025\n3000"));
  EXPECT_FALSE(log.Of(engine::LogKind::Exception).empty());

  testing::Scratch scratch("area");
  tool->destinationPath = scratch / "area.txt";
  // Editing starts again from the text asset, so the earlier 4s are gone and only the cell set
  // next differs in the saved file.
  tool->BeginEditMode();
  tool->SetValue(3, 0, 2);
  tool->EndEditMode(true);
  EXPECT_EQ(testing::ReadText(scratch / "area.txt"), "0100\n0025\n3002");
}

TEST(GridToolsTest, BrushPaintsACopyAndSavesItAsPng) {
  engine::Engine engine;
  testing::Scratch scratch("brush");
  auto* tool = engine::SceneObject::Create("Brush")->AddComponent<GridMapBrushTool>();
  tool->SetColor(0, 0, {1, 0, 0, 1});  // no copy yet: nothing
  EXPECT_EQ(tool->GetPixelColor(0, 0), engine::Color::black());
  tool->gridRef = Picture(3, 2);
  tool->destinationPath = scratch / "painted.png";
  tool->BeginEditMode();
  tool->SetRectColor(0, 0, 1, 1, {0, 0, 1, 1});
  // Only channel 0 changes: cell (1, 0) was painted blue just before and keeps its blue, ending as
  // red plus blue.
  tool->SetRectColorChannel(1, 0, 2, 0, 1.0f, 0);  // red up on two cells of the bottom row
  EXPECT_EQ(tool->GetPixelColor(1, 0), (engine::Color{1, 0, 1, 1}));
  EXPECT_EQ(tool->gridRef->GetPixel(1, 0).b, 0.0f);  // the reference stays as it was
  tool->EndEditMode(true);
  EXPECT_EQ(tool->gridRefTemp(), nullptr);
  const auto decoded = engine::DecodeImage(ReadFileBytes(scratch / "painted.png"));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.image.width, 3);
  // Pixels take four bytes each with the bottom row first, so pixel (1, 0) starts at byte 4: red
  // at 4, blue at 6.
  EXPECT_EQ(decoded.image.pixels[4], 255);  // pixel (1, 0): red
  EXPECT_EQ(decoded.image.pixels[6], 255);  // and blue
}

TEST(GridToolsTest, BuildCheckerTintsTheAreaUnderItAndSwitchesTags) {
  engine::Engine engine;
  const int layer = 9;
  engine::LayerMask::SetLayerName(layer, "GridMapBuild");
  auto* area = engine::SceneObject::Create("House");
  engine::SetLayer(*area, layer);
  area->transform().set_position({5, 5, 0});
  // The box is centred on the object and spans 4 to 6 on both axes, so (5.5, 4.2) below is inside
  // and (8, 8) outside.
  area->AddComponent<BoxCollider>()->size = {2, 2, 0};
  auto* renderer = area->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterial(std::make_shared<engine::Material>(std::make_shared<engine::Shader>("Sprites/Default")));

  auto* mover = engine::SceneObject::Create("Builder");
  auto* checker = mover->AddComponent<GridMapBuildChecker>();
  engine.Step(0.02f);
  // In binary -3 has every bit set except bit 1, so all tags are allowed but tag 1. The label
  // names the mode a press would switch to: fly first, then walk.
  EXPECT_EQ(checker->tagMask(), -3);
  EXPECT_EQ(checker->ButtonLabel(), "飞行");
  checker->PressButton();
  EXPECT_EQ(checker->ButtonLabel(), "行走");

  mover->transform().set_position({5.5f, 4.2f, 0});
  engine.Step(0.02f);
  EXPECT_EQ(checker->buildArea(), area);
  // The tint is read from the renderer's own material; leaving the area must bring it back to
  // white.
  EXPECT_EQ(renderer->material()->color(), (engine::Color{1, 1, 1, 0.5f}));
  mover->transform().set_position({8, 8, 0});
  engine.Step(0.02f);
  EXPECT_EQ(checker->buildArea(), nullptr);
  EXPECT_EQ(renderer->material()->color(), engine::Color::white());
}

TEST(GridToolsTest, QuitListenerRunsItsAction) {
  int quits = 0;
  {
    engine::Engine engine;
    engine::SceneObject::Create("Listener")->AddComponent<GridMapSceneListener>();
    // The action is kept per engine, so it has to be set while this one lives. Leaving the scope
    // destroys the engine, and that runs the action once.
    GridMapSceneListener::onApplicationQuit() = [&] { ++quits; };
  }
  EXPECT_EQ(quits, 1);
  engine::Engine engine;
  // A new engine starts with an empty action, so the lambda and its reference to quits do not
  // carry over.
  EXPECT_FALSE(GridMapSceneListener::onApplicationQuit());
}

}  // namespace
}  // namespace tessera
