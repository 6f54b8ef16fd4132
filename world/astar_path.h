#pragma once
// AstarPath: the path-finding library's scene-wide component. It owns the
// one PathService every map and walker uses, searches queued path requests
// within its frame budget once per frame (Update) and delivers the results
// on the main thread. The most recently enabled instance is the active one;
// maps replace its graphs, walkers' seekers submit to it.
//
// The drawing and logging switches (showGraphs, logPathResults, debugMode)
// are kept for the authoring tools; the headless engine draws no graphs.
// Main thread only.

#include "engine/scene/component.h"
#include "pathfinding/path_service.h"

namespace tessera {

class AstarPath : public engine::Component {
 public:
  enum class PathLog { None, Normal, Heavy };
  enum class GraphDebugMode { Areas, G, H, F, Penalty, Connections, Tags };

  // The active instance, or null.
  static AstarPath* active();

  pathfinding::PathService& service() { return _service; }
  pathfinding::PathServiceSettings& Settings() { return _service.Settings(); }

  bool showGraphs = true;
  PathLog logPathResults = PathLog::Normal;
  GraphDebugMode debugMode = GraphDebugMode::Areas;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  pathfinding::PathService _service;
};

}  // namespace tessera
