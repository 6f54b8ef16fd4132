/*
 * Runs one libcurl transfer to its end on the calling thread and turns the outcome into a
 * BlockingResponse. Perform configures the handle and gives libcurl a Body; during
 * curl_easy_perform libcurl calls Collect for the chunks it receives, and Collect applies the
 * length and size rules. When Collect refuses a chunk it leaves the reason in Body::problem, which
 * Perform reports ahead of libcurl's own error. The bytes move into the response only after the
 * last check has passed, so a failed response has an empty body.
 */
#include "engine/web/blocking_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/web/web_transport.h"

namespace tessera::engine {
namespace {

// 16 MiB. With the default 1 GiB limit, a response announcing 900 MiB reserves only this much, and
// the vector grows from there as bytes really arrive.
constexpr uint64_t kReserveLimit = uint64_t(16) << 20;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// What Collect needs to know about one transfer. Both pointers are borrowed from Perform, and
// `received` counts bytes even when keepBody is false, so the length checks still work without a
// stored body.
struct Body {
  const BlockingRequest* request = nullptr;
  CURL* curl = nullptr;
  std::vector<uint8_t> bytes;
  uint64_t received = 0;
  std::string problem;
};

// libcurl's write callback: returning anything but the chunk's size makes libcurl end the transfer
// with a write error, so returning 0 for a chunk with data refuses it.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  uint64_t limit = body->request->maxResponseBytes;
  if (body->request->requireContentLength) {
    curl_off_t length = -1;
    curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
      body->problem = "the response announces no content length";
      return 0;
    }
    if (body->received + n > static_cast<uint64_t>(length)) {
      body->problem = "the body is longer than its announced length";
      return 0;
    }
    // An announced length is only a claim: a large one is not taken up front.
    if (body->bytes.empty() && body->request->keepBody) {
      body->bytes.reserve(static_cast<size_t>(std::min<uint64_t>({uint64_t(length), limit, kReserveLimit})));
    }
  }
  // Checked before storing, so kept bytes never exceed the limit. With a limit of 1000, a body of
  // exactly 1000 bytes passes; with 900 received, a chunk of 101 is refused whole.
  if (body->received + n > limit) {
    body->problem = "response larger than " + std::to_string(limit) + " bytes";
    return 0;
  }
  body->received += n;
  if (body->request->keepBody) body->bytes.insert(body->bytes.end(), data, data + n);
  return n;
}

}  // namespace

BlockingResponse BlockingRequest::Perform() const {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  BlockingResponse response;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    response.error = "no transfer handle";
    return response;
  }
  Body body{this, curl.get(), {}, 0, {}};
  // CURLOPT_MIMEPOST does not take ownership, so the form has to stay alive here until the
  // transfer is over.
  std::unique_ptr<curl_mime, CurlDeleter> mime;
  if (!form.empty()) {
    mime.reset(curl_mime_init(curl.get()));
    for (const FormPart& part : form) {
      curl_mimepart* added = curl_mime_addpart(mime.get());
      curl_mime_name(added, part.name.c_str());
      curl_mime_data(added, reinterpret_cast<const char*>(part.data.data()), part.data.size());
      if (!part.fileName.empty()) curl_mime_filename(added, part.fileName.c_str());
      if (!part.contentType.empty()) curl_mime_type(added, part.contentType.c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  }
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  // Keeps libcurl from using signals, which matters because this may run on a worker thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  if (httpStatusIsError) curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
  if (stallSeconds > 0) {
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stallSeconds);
  }
  struct Counted {
    WebTransport* transport = WebTransport::BeginOutsideTransfer();
    ~Counted() { WebTransport::EndOutsideTransfer(transport); }
  };
  CURLcode code;
  {
    Counted counted;
    code = curl_easy_perform(curl.get());
  }
  // Read before the error returns below, so a failed response still carries the status if one
  // arrived.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.responseCode);
  if (!body.problem.empty()) {
    response.error = body.problem;
    return response;
  }
  if (code != CURLE_OK) {
    response.error = curl_easy_strerror(code);
    return response;
  }
  // Collect does not run for an empty body, so a missing length is tested again here. A body that
  // ends early shows up here too.
  if (requireContentLength) {
    curl_off_t length = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
      response.error = "the response announces no content length";
      return response;
    }
    if (body.received != static_cast<uint64_t>(length)) {
      response.error = "the body is shorter than its announced length";
      return response;
    }
  }
  response.body = std::move(body.bytes);
  return response;
}

}  // namespace tessera::engine
