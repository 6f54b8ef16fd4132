#include "engine/web/web_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/web/web_request.h"

namespace tessera::engine {
namespace {

struct TransportSlot {
  std::mutex mutex;
  std::unique_ptr<WebTransport> transport;

  TransportSlot() = default;
  TransportSlot(const TransportSlot&) = delete;
  TransportSlot& operator=(const TransportSlot&) = delete;
  // The transport's threads read the slot while it ends, so it ends outside the lock.
  ~TransportSlot() {
    std::unique_ptr<WebTransport> ending;
    {
      std::lock_guard lock(mutex);
      ending.swap(transport);
    }
  }
};

std::unique_ptr<WebTransport>& Current() { return PerEngine<TransportSlot>().transport; }
std::mutex& CurrentMutex() { return PerEngine<TransportSlot>().mutex; }

// How long a thread expecting an answer soon spins before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

// The most a body's announced length reserves before its bytes arrive.
constexpr size_t kReserveLimit = size_t(16) << 20;

// A spinning thread gives its core away at each turn: the thread it waits
// for may be queued on that very core.
void CpuRelax() { std::this_thread::yield(); }

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

HeaderList ToList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) break;
    list = grown;
  }
  return HeaderList(list);
}

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

struct WebTransport::Multi {
  CURLM* handle = curl_multi_init();
  ~Multi() { curl_multi_cleanup(handle); }
};

// One running transfer. Owned by the transport; the callbacks below run on
// the transport thread only.
struct WebTransport::Transfer {
  uint64_t id = 0;
  WebTransport* transport = nullptr;
  std::shared_ptr<WebRequest> request;
  EasyHandle easy;
  HeaderList headers;
  HeaderList resolve;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  WebRequest::Result result;
  std::string statusLine;
  size_t maxBytes = 0;
  size_t received = 0;
  bool tooLarge = false;
  std::shared_ptr<WebBodySink> sink;
  bool sinkFailed = false;
  bool sinkBegun = false;
  bool statusIsError = false;
  // Byte counts last reported; libcurl's first calls (nothing moved yet)
  // are no activity.
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (t->received + n > t->maxBytes) {
      t->tooLarge = true;
      return 0;  // makes libcurl fail the transfer
    }
    t->received += n;
    if (t->sink) {
      if (!t->sinkBegun) {
        t->sinkBegun = true;
        long status = 0;
        curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (!t->sink->Begin(status, t->result.headers)) {
          t->sinkFailed = true;
          return 0;
        }
      }
      if (t->sink->Write({reinterpret_cast<const uint8_t*>(data), n})) return n;
      t->sinkFailed = true;
      return 0;
    }
    if (t->result.body.empty()) {
      // One allocation for a body of announced length; an announced length
      // is only a claim, so a large one is not taken up front.
      curl_off_t length = -1;
      curl_easy_getinfo(t->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) t->result.body.reserve(std::min({static_cast<size_t>(length), t->maxBytes, kReserveLimit}));
    }
    t->result.body.insert(t->result.body.end(), data, data + n);
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect or "100 Continue"): start over.
      t->statusLine = Trim(line);
      t->result.headers.clear();
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->result.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
  }

  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    if (dlNow == t->lastDown && ulNow == t->lastUp) return 0;
    t->lastDown = dlNow;
    t->lastUp = ulNow;
    // Below 1 until the request is done: 1 means finished.
    float down = dlTotal > 0 ? static_cast<float>(std::min(0.999, double(dlNow) / double(dlTotal))) : 0.0f;
    float up = ulTotal > 0 ? static_cast<float>(std::min(1.0, double(ulNow) / double(ulTotal))) : 0.0f;
    t->request->SetTransferProgress(down, up, static_cast<uint64_t>(std::max<curl_off_t>(dlNow, 0)));
    ++t->transport->events_;
    return 0;
  }

  // "404 Not Found" from "HTTP/1.1 404 Not Found" (HTTP/2 has no reason text).
  std::string StatusText(long code) const {
    std::string text = std::to_string(code);
    size_t first = statusLine.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : statusLine.find(' ', first + 1);
    if (second != std::string::npos && second + 1 < statusLine.size()) text += statusLine.substr(second);
    return text;
  }

  void Complete(CURLcode code) {
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.responseCode);
    if (sinkFailed) {
      result.error = "the body could not be stored: " + sink->failure();
    } else if (tooLarge) {
      result.error = "response larger than " + std::to_string(maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
      result.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
    } else if (statusIsError && result.responseCode >= 400) {
      result.error = StatusText(result.responseCode);
    }
  }
};

WebTransport* WebTransport::Instance() {
  Engine* engine = Engine::TryCurrent();
  if (!engine) return nullptr;
  std::lock_guard lock(CurrentMutex());
  auto& transport = Current();
  if (!transport) {
    transport = std::make_unique<WebTransport>(engine->mainThread());
  }
  return transport.get();
}

template <class T>
T WebTransport::Read(T WebTransport::*field) {
  std::lock_guard lock(CurrentMutex());
  WebTransport* t = Current().get();
  if (!t) return T{};
  std::lock_guard inner(t->mutex_);
  return t->*field;
}

size_t WebTransport::InFlight() { return Read(&WebTransport::inFlight_); }
uint64_t WebTransport::ActivityCount() {
  std::lock_guard lock(CurrentMutex());
  WebTransport* t = Current().get();
  return t ? t->activity_.load(std::memory_order_acquire) : 0;
}

WebTransport* WebTransport::BeginOutsideTransfer() {
  std::lock_guard outer(CurrentMutex());
  WebTransport* t = Current().get();
  if (!t) return nullptr;
  std::lock_guard lock(t->mutex_);
  ++t->inFlight_;
  return t;
}

void WebTransport::EndOutsideTransfer(WebTransport* counted) {
  std::lock_guard outer(CurrentMutex());
  WebTransport* t = Current().get();
  if (!counted || t != counted) return;
  {
    std::lock_guard lock(t->mutex_);
    --t->inFlight_;
    t->activity_.fetch_add(1, std::memory_order_release);
  }
  t->activityChanged_.notify_all();
}

bool WebTransport::WaitForActivity(uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock outer(CurrentMutex());
  WebTransport* t = Current().get();
  if (!t) return false;
  // The transport cannot go away while this waits: only the main thread
  // destroys it, and the main thread is the one waiting here.
  outer.unlock();
  // The answer usually comes within microseconds of the main thread asking;
  // a short spin spares it the wake-up of a sleeping thread.
  auto spinUntil = std::chrono::steady_clock::now() + std::min<std::chrono::steady_clock::duration>(kSpin, timeout);
  while (std::chrono::steady_clock::now() < spinUntil) {
    if (t->activity_.load(std::memory_order_acquire) != seen) return true;
    CpuRelax();
  }
  std::unique_lock lock(t->mutex_);
  return t->activityChanged_.wait_for(lock, timeout, [&] { return t->activity_.load(std::memory_order_relaxed) != seen; });
}

WebTransport::WebTransport(MainThreadQueue& mainThread) : mainThread_(mainThread) {
  GlobalInit();
  multi_ = std::make_unique<Multi>();
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

WebTransport::~WebTransport() {
  thread_.request_stop();
  curl_multi_wakeup(multi_->handle);
  thread_.join();
}

struct WebTransport::Ended {
  std::shared_ptr<WebRequest> request;
  WebRequest::Result result;
};

uint64_t WebTransport::Start(std::shared_ptr<WebRequest> request) {
  auto t = std::make_unique<Transfer>();
  t->transport = this;
  t->easy.reset(curl_easy_init());
  CURL* e = t->easy.get();
  const WebRequestOptions& o = request->options_;
  t->maxBytes = o.maxResponseBytes;
  t->sink = o.bodySink;
  t->statusIsError = o.httpStatusIsError;

  std::vector<std::string> lines;
  for (const auto& [name, value] : request->headers_) lines.push_back(value.empty() ? name + ":" : name + ": " + value);
  t->headers = ToList(lines);
  t->resolve = ToList(request->resolve_);

  curl_easy_setopt(e, CURLOPT_URL, request->url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers.get());
  if (t->resolve) curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve.get());
  if (request->method_ == "POST") {
    // libcurl reads the request's own body: it cannot change once sent, and
    // the transfer holds the request until libcurl has let go of it.
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request->body_.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body_.size()));
  }
  if (o.lowSpeedLimit > 0 && o.lowSpeedSeconds > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedLimit);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
  }
  if (o.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, o.timeoutMs);
  if (o.connectTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
  if (o.freshConnection) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  const std::string& caFile = o.caFile.empty() ? caFile_ : o.caFile;
  if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  t->request = std::move(request);

  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = t->id = nextId_++;
    ++inFlight_;
    toStart_.push_back(std::move(t));
    commands_.store(true, std::memory_order_relaxed);
  }
  curl_multi_wakeup(multi_->handle);
  return id;
}

void WebTransport::Cancel(uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    toCancel_.push_back(id);
    commands_.store(true, std::memory_order_relaxed);
  }
  curl_multi_wakeup(multi_->handle);
}

void WebTransport::Run(std::stop_token stop) {
  CURLM* multi = multi_->handle;
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;
  std::vector<Ended> ended;
  auto finish = [&](Transfer& t) {
    ended.push_back(Ended{std::move(t.request), std::move(t.result)});
  };

  while (!stop.stop_requested()) {
    std::vector<std::unique_ptr<Transfer>> starting;
    std::vector<uint64_t> cancelling;
    size_t dropped = 0;
    {
      std::lock_guard lock(mutex_);
      starting.swap(toStart_);
      cancelling.swap(toCancel_);
      commands_.store(false, std::memory_order_relaxed);
    }
    for (auto& t : starting) {
      CURLMcode added = curl_multi_add_handle(multi, t->easy.get());
      if (added != CURLM_OK) {
        t->result.error = curl_multi_strerror(added);
        finish(*t);
        continue;
      }
      running.emplace(t->id, std::move(t));
    }
    for (uint64_t id : cancelling) {
      auto it = running.find(id);
      if (it == running.end()) continue;
      curl_multi_remove_handle(multi, it->second->easy.get());
      running.erase(it);
      ++dropped;
    }

    int stillRunning = 0;
    curl_multi_perform(multi, &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      t->Complete(msg->data.result);
      curl_multi_remove_handle(multi, msg->easy_handle);
      finish(*t);
      running.erase(t->id);
    }
    bool handedOver = !ended.empty();
    Publish(ended, dropped);
    // Requests that arrived meanwhile start now rather than after a poll.
    // After handing results over, new requests usually follow within
    // microseconds: wait for them (or socket data) briefly before sleeping.
    if (handedOver) {
      auto spinUntil = std::chrono::steady_clock::now() + kSpin;
      int ready = 0;
      while (!commands_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < spinUntil) {
        curl_multi_poll(multi, nullptr, 0, 0, &ready);
        if (ready > 0) break;
        CpuRelax();
      }
    }
    if (commands_.load(std::memory_order_relaxed)) continue;
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [id, t] : running) curl_multi_remove_handle(multi, t->easy.get());
}

// Hands this pass's ended transfers to the main thread in one post, then
// counts them, the cancelled ones and the pass's progress as activity in
// one step, so a main thread woken by the count finds the results queued.
void WebTransport::Publish(std::vector<Ended>& ended, size_t dropped) {
  size_t finished = ended.size();
  if (finished > 0) {
    mainThread_.Post([batch = std::move(ended)]() mutable {
      for (Ended& e : batch) e.request->Finish(std::move(e.result));
    });
    ended.clear();
  }
  if (finished == 0 && dropped == 0 && events_ == 0) return;
  {
    std::lock_guard lock(mutex_);
    inFlight_ -= finished + dropped;
    activity_.fetch_add(events_ + finished + dropped, std::memory_order_release);
  }
  events_ = 0;
  activityChanged_.notify_all();
}

}  // namespace tessera::engine
