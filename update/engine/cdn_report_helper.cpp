#include "update/engine/cdn_report_helper.h"

#include "logging/game_debug.h"
#include "engine/engine.h"

namespace tessera {
namespace {

std::string& ReportUrl() {
  static std::string url;
  return url;
}

}  // namespace

void CdnReportHelper::Setup(std::string url) {
  ReportUrl() = std::move(url);
  engine::Engine::AddResetHook("CdnReportHelper", [] { ReportUrl().clear(); });
}

const std::string& CdnReportHelper::reportUrl() { return ReportUrl(); }

void CdnReportHelper::Report(std::string_view url, std::string_view msg) {
  GameDebug::Log("CdnReport url:" + std::string(url) + " error:" + std::string(msg));
}

}  // namespace tessera
