#pragma once
// BlockingRequest: one HTTP transfer performed on the calling thread, for
// code that already runs off the main thread (uploads on a worker) or that
// must have the answer before it returns (immediate loads). It shares no
// state with the transport thread of WebRequest.
//
//   BlockingRequest request{.url = url, .requireContentLength = true};
//   BlockingResponse response = request.Perform();
//   if (response.error) ... else use response.body;

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessera::engine {

// One part of a multipart form POST; a part with a file name is sent as a file.
struct FormPart {
  std::string name;
  std::vector<uint8_t> data;
  std::string fileName;
  std::string contentType;
};

struct BlockingResponse {
  std::optional<std::string> error;
  long responseCode = 0;
  std::vector<uint8_t> body;
};

struct BlockingRequest {
  std::string url;
  // Not empty: the request is a multipart form POST of these parts.
  std::vector<FormPart> form;
  // HTTP statuses of 400 and above are errors.
  bool httpStatusIsError = true;
  // A response without a content length, or with a body of another length, fails.
  bool requireContentLength = false;
  bool keepBody = true;
  long connectTimeoutSeconds = 30;
  // A transfer slower than 1 byte per second for this long fails.
  long stallSeconds = 30;
  size_t maxResponseBytes = size_t(1) << 30;

  BlockingResponse Perform() const;
};

}  // namespace tessera::engine
