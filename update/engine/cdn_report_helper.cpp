/*
 * Keeps one report address per engine in a PerEngine slot, which Setup overwrites and reportUrl
 * reads back; Report builds its log line from its own arguments and does not consult that address.
 */
#include "update/engine/cdn_report_helper.h"

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"

namespace tessera {
namespace {

struct ReportSlot {
  std::string url;
};

std::string& ReportUrl() { return engine::PerEngine<ReportSlot>().url; }

}  // namespace

void CdnReportHelper::Setup(std::string url) {
  ReportUrl() = std::move(url);
}

const std::string& CdnReportHelper::reportUrl() { return ReportUrl(); }

void CdnReportHelper::Report(std::string_view url, std::string_view msg) {
  GameDebug::Log("CdnReport url:" + std::string(url) + " error:" + std::string(msg));
}

}  // namespace tessera
