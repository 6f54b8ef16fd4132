#pragma once
// CdnReportHelper: the hook the simple-download service calls when a CDN
// request fails or times out. It logs "CdnReport url:{url} error:{msg}".
// A report address (Setup) is kept, but this client sends no reports: the
// reporting service is not part of the product. Main thread; the address
// is cleared with the engine.

#include <string>
#include <string_view>

namespace tessera {

class CdnReportHelper {
 public:
  static void Setup(std::string url);
  static const std::string& reportUrl();
  static void Report(std::string_view url, std::string_view msg);
};

}  // namespace tessera
