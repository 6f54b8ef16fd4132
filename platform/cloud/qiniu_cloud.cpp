#include "platform/cloud/qiniu_cloud.h"

#include <chrono>
#include <deque>
#include <vector>

#include "engine/core/marked_list.h"
#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/web/web_request.h"
#include "io/file_helper.h"
#include "io/thread_manager.h"
#include "platform/cloud/qiniu_auth.h"
#include "platform/cloud/qiniu_upload_task.h"
#include "update/game_setting.h"
#include "update/json_record.h"

namespace tessera {
namespace {

// The field names match the member names in the settings file, so they have to change together.
struct CloudServices {
  std::string cloudAccessKey;
  std::string cloudSecretKey;
  std::string cloudBucket;
  std::string cloudDownloadDomain;
  std::string cloudUploadUrl;
  TESSERA_JSON_FIELDS(cloudAccessKey, cloudSecretKey, cloudBucket, cloudDownloadDomain, cloudUploadUrl)
};

struct CloudSettingsFile {
  CloudServices services;
  TESSERA_JSON_FIELDS(services)
};

// One download: its current attempt, or the time of the next one.
struct Download {
  std::string key;
  std::string url;
  int attempts = 0;
  // Null while the download waits for its next attempt; retryAt has a meaning only then.
  std::shared_ptr<engine::WebRequest> request;
  double retryAt = 0;
};

struct State {
  QiniuCloud::UploadCallback luaUploadCallback;
  QiniuCloud::DownloadCallback luaDownloadCallback;
  std::optional<QiniuSettings> settings;
  std::function<int64_t()> clock;
  std::vector<std::shared_ptr<QiniuUploadTask>> uploads;
  engine::MarkedList<Download> downloads{QiniuCloud::work};
  UploadFinishQueue uploadFinishQueue{QiniuCloud::work};
  RetryJitter::Draw retryJitter;
};

State& TheState() {
  static State state;
  engine::PerEngineReset<&QiniuCloud::Reset>();
  return state;
}

double RealTime() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return engine ? engine->time().realtimeSinceStartup() : 0.0;
}

// The address without its signature, for log lines.
std::string WithoutToken(const std::string& url) {
  auto at = url.find("&token=");
  return at == std::string::npos ? url : url.substr(0, at);
}

// Used for the first attempt and the retry alike. The address is not signed again, so a retry
// keeps the original deadline.
void StartAttempt(Download& d) {
  d.request = engine::WebRequest::Get(d.url);
  d.request->options().httpStatusIsError = true;  // a refused address is a failed download
  d.request->Send();
  ++d.attempts;
}

}  // namespace

void QiniuCloud::SetRetryJitter(RetryJitter::Draw draw) { TheState().retryJitter = std::move(draw); }
void QiniuCloud::SetUploadCallback(UploadCallback callback) { TheState().luaUploadCallback = std::move(callback); }
void QiniuCloud::SetDownloadCallback(DownloadCallback callback) {
  TheState().luaDownloadCallback = std::move(callback);
}

void QiniuCloud::UploadFile(const std::string& filePath, const std::string& key, const std::string& mineType) {
  auto bytes = FileHelper::ReadAllBytes(filePath);  // logs a failure
  if (!bytes) return;
  State& state = TheState();
  const QiniuSettings& account = settings();
  QiniuUploadTask::Job job{ByteArray(std::move(*bytes)), account.bucket, key, true, mineType};
  auto task = std::make_shared<QiniuUploadTask>(std::move(job), account, Now() + TOKEN_SECONDS,
                                                state.uploadFinishQueue);
  // Ended tasks are dropped here, when another upload starts. Their outcomes travel through the
  // queue, so dropping a task loses no result.
  std::erase_if(state.uploads, [](const auto& t) { return t->State() == ThreadState::Dead; });
  // Listed before its thread starts, so WaitForUploads covers it from the beginning.
  state.uploads.push_back(task);
  ThreadManager::Instance().AddThread(task);
}

void QiniuCloud::DownloadFile(const std::string& key) {
  State& state = TheState();
  Download d;
  d.key = key;
  d.url = DownloadUrl(key, Now() + TOKEN_SECONDS);
  StartAttempt(d);
  state.downloads.push_back(std::move(d));
}

void QiniuCloud::SetAppID(std::string_view, std::string_view) {}

void QiniuCloud::CallUpdate() {
  State& state = TheState();
  // The usual frame: no upload has finished and no download is under way.
  if (work.LowerIfIdle([&] { return state.uploadFinishQueue.Empty() && state.downloads.empty(); })) return;
  while (auto finished = state.uploadFinishQueue.Pop()) {
    if (!state.luaUploadCallback) continue;
    auto callback = state.luaUploadCallback;  // the callback may replace itself
    try {
      callback(finished->first, finished->second);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
      break;  // the rest arrive at the next frame
    }
  }

  // Downloads: collect the finished ones first, so callbacks may start more.
  std::vector<std::pair<std::string, std::shared_ptr<engine::WebRequest>>> done;
  const double now = RealTime();
  for (auto it = state.downloads.begin(); it != state.downloads.end();) {
    Download& d = *it;
    if (!d.request) {
      if (now >= d.retryAt) StartAttempt(d);
      ++it;
      continue;
    }
    if (!d.request->isDone()) {
      ++it;
      continue;
    }
    if (!d.request->error() && !d.request->text().starts_with("<html>")) {
      done.emplace_back(d.key, d.request);
    } else if (d.request->error() && d.attempts < DOWNLOAD_ATTEMPTS) {
      GameDebug::Log("Try again Link url : " + WithoutToken(d.url) + " , time : " + std::to_string(d.attempts));
      d.request.reset();
      d.retryAt = now + RetryJitter::Wait(DOWNLOAD_RETRY_SECONDS, state.retryJitter);
      ++it;
      continue;
    } else {
      GameDebug::LogError("Load url error:" + WithoutToken(d.url));
      done.emplace_back(d.key, nullptr);
    }
    it = state.downloads.erase(it);
  }
  for (auto& [key, request] : done) {
    if (!state.luaDownloadCallback) continue;
    auto callback = state.luaDownloadCallback;
    try {
      callback(key, request);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
}

const QiniuSettings& QiniuCloud::settings() {
  State& state = TheState();
  // The first result is cached whatever it is, including empty settings when there is no engine or
  // no readable text. It stays until SetSettings or Reset, and Reset also invalidates references
  // returned earlier.
  if (!state.settings) {
    std::optional<std::string> text;
    if (engine::Engine::TryCurrent()) text = GameSetting::LoadGameSettingText();
    state.settings = text ? ParseSettings(*text) : QiniuSettings{};
  }
  return *state.settings;
}

void QiniuCloud::SetSettings(QiniuSettings settings) { TheState().settings = std::move(settings); }

QiniuSettings QiniuCloud::ParseSettings(std::string_view settingsJson) {
  auto parsed = ReadJsonRecord<CloudSettingsFile>(settingsJson);
  if (!parsed) {
    GameDebug::LogError("QiniuCloud: the cloud storage settings cannot be read: " + parsed.error());
    return {};
  }
  const CloudServices& s = parsed.value().services;
  // The values are matched by position and are all strings, so a swapped pair would still compile.
  // Keep this order equal to the fields of QiniuSettings.
  return {s.cloudAccessKey, s.cloudSecretKey, s.cloudBucket, s.cloudDownloadDomain, s.cloudUploadUrl};
}

std::string QiniuCloud::DownloadUrl(const std::string& key, int64_t deadline) {
  const QiniuSettings& account = settings();
  // The key is escaped before signing because the signature has to cover the address exactly as it
  // is requested.
  std::string url = "http://" + account.downloadDomain + "/" + QiniuAuth::EscapeKey(key);
  return QiniuAuth::PrivateDownloadUrl(url, account.accessKey, account.secretKey, deadline);
}

void QiniuCloud::SetClock(std::function<int64_t()> clock) { TheState().clock = std::move(clock); }

int64_t QiniuCloud::Now() {
  State& state = TheState();
  // An empty function selects the system clock, which is also how Reset restores it.
  if (state.clock) return state.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// This waits for the tasks but delivers nothing; the callbacks run at the next CallUpdate.
void QiniuCloud::WaitForUploads() {
  for (const auto& task : TheState().uploads) task->Wait();
}

size_t QiniuCloud::PendingUploadResults() { return TheState().uploadFinishQueue.Size(); }

void QiniuCloud::Reset() {
  State& state = TheState();
  WaitForUploads();
  state.uploads.clear();
  for (auto& d : state.downloads) {
    if (d.request) d.request->Abort();
  }
  state.downloads.clear();
  state.uploadFinishQueue.Clear();
  state.luaUploadCallback = nullptr;
  state.luaDownloadCallback = nullptr;
  state.settings.reset();
  state.clock = nullptr;
  state.retryJitter = nullptr;
}

}  // namespace tessera
