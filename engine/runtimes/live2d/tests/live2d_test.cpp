/*
 * Exercises the Live2D runtime through its public calls: parameters deforming a model's drawables,
 * motion curves evaluated over time, a queue writing a motion into a model, readers refusing
 * broken input, and the count of runtime users. Girl and Nod load the sample data that the first
 * three tests share. Many expected numbers are properties of those sample files, so changing the
 * data means changing the expectations with it.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/runtimes/live2d/live2d.h"
#include "engine/runtimes/live2d/live2d_model.h"
#include "engine/runtimes/live2d/live2d_motion.h"
#include "engine/runtimes/live2d/tests/live2d_fixture.h"

namespace tessera::engine::live2d {
namespace {

using testing::Bytes;
using testing::SampleBytes;

// A failed load is reported with EXPECT because ASSERT only compiles in functions returning void.
// The null returned instead makes the caller's ASSERT_TRUE end its test before anything is
// dereferenced.
std::shared_ptr<Live2DModel> Girl() {
  auto read = Live2DModel::Load(SampleBytes("girl.model.json"));
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? read.value() : nullptr;
}

std::shared_ptr<Live2DMotion> Nod() {
  auto read = Live2DMotion::Load(SampleBytes("nod.motion3.json"));
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? read.value() : nullptr;
}

TEST(Live2DModelTest, ParametersDeformTheDrawablesOnUpdate) {
  auto model = Girl();
  ASSERT_TRUE(model);
  EXPECT_FLOAT_EQ(model->GetCanvasWidth(), 1000);
  EXPECT_FLOAT_EQ(model->GetCanvasHeight(), 1200);
  EXPECT_EQ(model->GetDrawableCount(), 3);
  // Lookups by id give an index, or -1 for an unknown id. That -1 may be passed straight on to
  // GetTransformedPoints, which answers with an empty list.
  const int mouth = model->GetDrawDataIndex("D_MOUTH");
  EXPECT_EQ(mouth, 1);
  EXPECT_EQ(model->GetDrawDataIndex("D_NOSE"), -1);
  EXPECT_TRUE(model->GetTransformedPoints(-1).empty());

  model->SetParamFloat("PARAM_MOUTH_OPEN_Y", 0.5f);
  model->SetParamFloat("PARAM_ANGLE_X", 90);  // kept within -30..30
  model->SetParamFloat("PARAM_UNKNOWN", 1);   // ignored
  EXPECT_FLOAT_EQ(model->GetParamFloat("PARAM_ANGLE_X"), 30);
  // Setting a parameter changes only the stored value; the points keep their old positions until
  // Update. Points are flat x, y pairs, so index 5 is the y of the third point.
  EXPECT_FLOAT_EQ(model->GetTransformedPoints(mouth)[5], 540);  // not before Update
  model->Update();
  EXPECT_FLOAT_EQ(model->GetTransformedPoints(mouth)[5], 540 + 15);
  EXPECT_FLOAT_EQ(model->GetTransformedPoints(mouth)[1], 520);
  EXPECT_FLOAT_EQ(model->GetTransformedPoints(0)[0], 330);
  // The sum starts from the clamped value: 30 - 40 = -10. Had the 90 been stored, 90 - 40 = 50
  // would have been clamped to 30.
  model->AddToParamFloat("PARAM_ANGLE_X", -40);
  EXPECT_FLOAT_EQ(model->GetParamFloat("PARAM_ANGLE_X"), -10);

  model->Draw();
  EXPECT_EQ(model->drawCount(), 1);
  auto texture = std::make_shared<Texture>(4, 4);
  model->SetTexture(1, texture);
  // Deleting destroys the texture itself, even though the test still holds a shared pointer to it.
  model->DeleteTextures();
  EXPECT_TRUE(texture->IsDestroyed());
  // A released model tolerates further calls: Draw no longer counts, and ids that were found
  // before now give -1.
  model->ReleaseModel();
  model->Draw();
  EXPECT_EQ(model->drawCount(), 1);
  EXPECT_EQ(model->GetDrawDataIndex("D_MOUTH"), -1);
}

TEST(Live2DMotionTest, CurvesEvaluateOverTimeAndLoop) {
  auto motion = Nod();
  ASSERT_TRUE(motion);
  EXPECT_FLOAT_EQ(motion->duration(), 2);
  EXPECT_TRUE(motion->IsLoop());
  struct Case {
    const char* id;
    float seconds, value;
  };
  // The angle runs 0 to 30 over the first second and back to 0 over the next. At 2.5 s the
  // two-second loop wraps to 0.5 s, hence 15. The fallback -7 is a value neither curve takes in
  // these cases, so a missing curve cannot be mistaken for a real 0.
  const Case cases[] = {
      {"PARAM_ANGLE_X", 0, 0},       {"PARAM_ANGLE_X", 0.5f, 15},  // linear
      {"PARAM_ANGLE_X", 1, 30},      {"PARAM_ANGLE_X", 1.5f, 15},  // symmetric Bézier: the middle
      {"PARAM_ANGLE_X", 2.5f, 15},                                 // looped back to 0.5 s
      {"PARAM_MOUTH_OPEN_Y", 0.25f, 0}, {"PARAM_MOUTH_OPEN_Y", 0.5f, 1},  // stepped
      {"PARAM_MOUTH_OPEN_Y", 0.75f, 0}, {"PARAM_MOUTH_OPEN_Y", 1.9f, 0},  // inverse stepped, then held
      {"PARAM_NONE", 1, -7},                                               // the fallback
  };
  for (const Case& c : cases) EXPECT_NEAR(motion->Evaluate(c.id, c.seconds, -7), c.value, 1e-3) << c.id << " " << c.seconds;
  // The Bézier eases: a quarter of the way in, less than a quarter of the change.
  EXPECT_GT(motion->Evaluate("PARAM_ANGLE_X", 1.25f), 30 - 7.5f);
  // Without looping, 2.5 s lies past the two-second end, so the result is the final 0 and not the
  // wrapped 15.
  motion->SetLoop(false);
  EXPECT_NEAR(motion->Evaluate("PARAM_ANGLE_X", 2.5f), 0, 1e-6);  // held at the end
}

TEST(Live2DMotionTest, TheQueuePlaysAMotionOnAModel) {
  auto model = Girl();
  auto motion = Nod();
  MotionQueueManager queue;
  EXPECT_TRUE(queue.IsFinished());
  EXPECT_FALSE(queue.UpdateParam(*model, 0.1f));
  queue.StartMotion(motion);
  queue.UpdateParam(*model, 0.5f);
  EXPECT_NEAR(model->GetParamFloat("PARAM_ANGLE_X"), 15, 1e-3);
  EXPECT_FLOAT_EQ(model->GetParamFloat("PARAM_MOUTH_OPEN_Y"), 1);
  EXPECT_FALSE(queue.IsFinished());  // loops
  // The queue plays this same motion object, so the change applies to playback already under way.
  // Another 2 s takes it from 0.5 to 2.5, past the end; it finishes, yet the final 0 still reaches
  // the model.
  motion->SetLoop(false);
  queue.UpdateParam(*model, 2);
  EXPECT_TRUE(queue.IsFinished());
  EXPECT_NEAR(model->GetParamFloat("PARAM_ANGLE_X"), 0, 1e-6);
  auto physics = L2DPhysics::Load(Bytes("{}"));
  physics->UpdateParam(*model);
  EXPECT_NEAR(model->GetParamFloat("PARAM_ANGLE_X"), 0, 1e-6);
}

TEST(Live2DReadersTest, RefuseBrokenFilesWithAMessage) {
  struct Case {
    bool motion;
    const char* text;
    const char* message;
  };
  // The message is only a fragment that must occur in the reader's error, so the rest of the
  // wording may change. In the last case the curve starts at time 1 and its next point is at 0.5,
  // which is refused because time must not run backwards.
  const Case cases[] = {
      {false, "{", "not valid JSON"},
      {false, "{}", "no Canvas"},
      {false, R"({"Canvas": {"Width": 0, "Height": 1}})", "no size"},
      {false, R"({"Canvas": {"Width": 1, "Height": 1}, "Drawables": [{"Id": "a", "Points": [1]}]})", "odd count"},
      {false, R"({"Canvas": {"Width": 1, "Height": 1}, "Drawables": [{"Id": "a", "Points": [1, "x"]}]})",
       "not a number"},
      {false, R"({"Canvas": {"Width": 1, "Height": 1}, "Drawables": [{"Id": "a", "Points": [1, 2],
                  "Deformers": [{"Parameter": "P", "Points": [1, 1]}]}]})",
       "unknown parameter"},
      {false, R"({"Canvas": {"Width": 1, "Height": 1}, "Parameters": [{"Id": "P"}], "Drawables": [{"Id": "a",
                  "Points": [1, 2], "Deformers": [{"Parameter": "P", "Points": [1]}]}]})",
       "does not move every point"},
      {false, R"({"Canvas": {"Width": 1, "Height": 1}, "Drawables": [{"Id": "a", "Texture": 100000}]})",
       "texture number"},
      {true, "[]", "not a JSON object"},
      {true, R"({"Curves": [{"Id": "P", "Segments": [0]}]})", "no starting point"},
      {true, R"({"Curves": [{"Id": "P", "Segments": [0, 0, 7, 1, 1]}]})", "unknown segment kind"},
      {true, R"({"Curves": [{"Id": "P", "Segments": [0, 0, 1, 1, 1, 2]}]})", "cut short"},
      {true, R"({"Curves": [{"Id": "P", "Segments": [1, 0, 0, 0.5, 1]}]})", "back in time"},
  };
  for (const Case& c : cases) {
    const std::string error = c.motion ? Live2DMotion::Load(Bytes(c.text)).error() : Live2DModel::Load(Bytes(c.text)).error();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(Live2DRuntimeTest, StaysUpUntilItsLastUserDisposes) {
  Engine engine;
  // Init and Dispose count users: two Inits give 2, the first Dispose leaves 1 and the runtime up,
  // the second gives 0 and shuts it down. The extra Dispose must leave the count at 0, not -1.
  Live2D::Init();
  Live2D::Init();
  Live2D::Dispose();
  EXPECT_TRUE(Live2D::IsInitialized());
  Live2D::Dispose();
  Live2D::Dispose();
  EXPECT_FALSE(Live2D::IsInitialized());
  EXPECT_EQ(Live2D::users(), 0);
}

}  // namespace
}  // namespace tessera::engine::live2d
