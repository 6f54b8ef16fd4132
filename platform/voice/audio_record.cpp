/*
 * Moves voice between the microphone, a sample buffer, files and playback. StartRecord opens a
 * clip, EndRecord copies it into recordSample and sets recordLength, and the two save methods work
 * from that buffer, so they need an EndRecord first. In the other direction a file's bytes are
 * checked, decoded into a clip and played on a scene object that removes itself. Expected failures
 * come back as result codes or false, while a failed write throws.
 */
#include "platform/voice/audio_record.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/audio/audio_config.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/audio/wav_file.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "platform/desktop_devices.h"
#include "platform/voice/amr_dll.h"

namespace tessera {
namespace {

struct InstanceSlot {
  std::shared_ptr<AudioRecord> instance;
};

// Returns a reference, so that CreateInsatnce can fill the current engine's slot through it.
std::shared_ptr<AudioRecord>& Slot() { return engine::PerEngine<InstanceSlot>().instance; }

float Now() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return engine ? float(engine->time().realtimeSinceStartup()) : 0.0f;
}

// Destroys its scene object once the AudioSource beside it has finished.
class AmrPlayback : public engine::Component {
 public:
  // A missing AudioSource counts as finished too, so the object cannot be left behind.
  void LateUpdate() override {
    auto* source = sceneObject()->GetComponent<engine::AudioSource>();
    if (!source || !source->isPlaying()) engine::SceneObject::Destroy(sceneObject());
  }
};

// Without a sound card the desktop records the WAV file of its settings,
// unless the engine's microphone was set up otherwise.
void UseDesktopMicrophoneFile() {
  const engine::AudioConfig& config = engine::Audio::config();
  if (config.microphone != engine::MicrophoneSource::Auto || !config.microphoneWav.empty()) return;
  const std::string& wav = DesktopDevices::settings().microphoneWav;
  if (!wav.empty()) engine::Audio::SetMicrophoneWav(wav);
}

// Head and body are written back to back, and an existing file is replaced. An error in creating
// the folder is not reported by itself: the open then fails and leads to the exception.
void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> head, std::span<const uint8_t> body) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  bool ok = false;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ok = bool(out);
    if (ok) {
      out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
      out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
      // Closing by hand flushes the last bytes while the stream can still report a failure, such
      // as a full disk. Left to the destructor, that failure would be lost.
      out.close();
      ok = !out.fail();
    }
  }
  if (!ok) throw std::runtime_error("Could not write " + path.string());
}

}  // namespace

AudioRecord* AudioRecord::Instance() { return Slot().get(); }
std::shared_ptr<AudioRecord> AudioRecord::SharedInstance() { return Slot(); }

void AudioRecord::CreateInsatnce() {
  auto& slot = Slot();
  if (slot) {
    GameDebug::LogError("AudioRecord.Instance already exist");
    return;
  }
  slot = std::make_shared<AudioRecord>();
}

// Ends the recording but leaves the instance in its slot, so a later CreateInsatnce still finds it
// and logs the error.
void AudioRecord::Release() {
  if (auto& slot = Slot()) slot->EndRecord();
}

int AudioRecord::StartRecord(int minSeconds, int maxSeconds) {
  if (engine::Microphone::IsRecording("")) return ALREADY_RECORDING;
  UseDesktopMicrophoneFile();
  if (engine::Microphone::devices().empty()) return NO_MICROPHONE;
  // The time is taken before the microphone starts but stored only once it has, so a failed start
  // leaves the previous recording's fields as they were.
  const float start = Now();
  auto clip = engine::Microphone::Start("", false, maxSeconds, sampleRate);
  if (!clip) return NO_MICROPHONE;  // listed, but it could not start (bad length, unreadable source)
  startRecordTime = start;
  if (recordClip) recordClip->Destroy();  // the previous recording's samples are in recordSample
  recordClip = std::move(clip);
  minRecordTime = minSeconds;
  maxRecordTime = maxSeconds;
  return SUCCESS;
}

int AudioRecord::EndRecord() {
  if (!recordClip) return NOT_STARTED;
  if (!engine::Microphone::IsRecording("")) return NOT_RECORDING;
  engine::Microphone::End("");
  // The buffer covers the whole clip, including the part never recorded; recordLength marks where
  // the recording ends.
  const size_t total = size_t(recordClip->samples()) * size_t(recordClip->channels());
  if (recordSample.size() != total) recordSample.assign(total, 0.0f);
  recordClip->GetData(recordSample, 0);

  const float elapsed = Now() - startRecordTime;
  // The length comes from the clock: 2.5 s × 8000 gives 20,000 samples, capped at the clip's size.
  // The comparison is made in double, before narrowing, so a long wait cannot overflow the int.
  const double heard = double(elapsed) * sampleRate;
  recordLength = heard < double(recordClip->samples()) ? int(heard) : recordClip->samples();
  if (recordLength < 0) recordLength = 0;
  // Samples and length are already stored at this point, so a recording judged too short or silent
  // can still be saved.
  if (elapsed < float(minRecordTime)) return TOO_SHORT;
  // Looks at one sample in 100, which is 80 per second, and stops at the first one above the
  // level. Negative samples do not count, and a length of 0 ends as SILENT.
  for (int i = 0; i < recordLength; i += 100) {
    if (recordSample[size_t(i)] > SILENCE_LEVEL) return SUCCESS;
  }
  return SILENT;
}

bool AudioRecord::SaveToAmr(const std::string& path) {
  if (recordSample.empty()) return false;
  // Only whole frames are kept: 12,050 samples give 75 frames and lose the last 50. Fewer than 160
  // samples give none, and then no file is written.
  std::vector<uint8_t> frames = AmrDLL::Encode(recordSample, recordLength);
  if (frames.empty()) return false;
  WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(AMR_HEAD.data()), AMR_HEAD.size()), frames);
  return true;
}

bool AudioRecord::SaveToWav(const std::string& file) {
  if (recordSample.empty() || !recordClip) return false;
  std::vector<int16_t> pcm(static_cast<size_t>(recordLength));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = AmrDLL::ToPcm(recordSample[i]);
  std::filesystem::path path = std::filesystem::path(engine::Engine::Current().application().persistentDataPath()) / file;
  // The head is empty because the encoded WAV already includes its own header.
  WriteFile(path, {}, engine::EncodeWavPcm16(pcm, recordClip->channels(), recordClip->frequency()));
  return true;
}

float AudioRecord::GetRecordVolume(int size) {
  if (!recordClip || !engine::Microphone::IsRecording("")) return 0;
  const int position = engine::Microphone::GetPosition("");
  if (position == 0 || size <= 0) return 0;
  // The window never reaches back before the first sample: with size 1000, position 300 reads
  // samples 0 to 299, and position 5000 reads 4000 to 4999.
  const int count = size < position ? size : position;
  std::vector<float> window(static_cast<size_t>(count));
  recordClip->GetData(window, position - count);
  float level = 0;
  for (float s : window) level = s > level ? s : level;
  return level;
}

AudioRecord::AmrSamples AudioRecord::DecodeAmrFile(std::span<const uint8_t> bytes) {
  // The size test must come first, or the comparison would read past the end of a short file.
  if (bytes.size() < AMR_HEAD.size() || !std::equal(AMR_HEAD.begin(), AMR_HEAD.end(), bytes.begin()))
    return {{}, " is not an AMR file"};
  // The limit is 600 × 8000 / 160 = 30,000 frames; exactly that many still pass.
  if (AmrDLL::CountFrames(bytes, AMR_HEAD.size()) > size_t(MAX_AMR_SECONDS) * sampleRate / AmrDLL::FRAME_SAMPLES)
    return {{}, " is longer than " + std::to_string(MAX_AMR_SECONDS) + " seconds"};
  std::vector<float> samples = AmrDLL::Decode(bytes, AMR_HEAD.size());
  if (samples.empty()) return {{}, " holds no complete AMR frame"};
  return {std::move(samples), {}};
}

std::pair<int, std::shared_ptr<engine::AudioClip>> AudioRecord::GetClipAmr(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {NO_FILE, nullptr};
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Could not read " + path);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    AmrSamples decoded = DecodeAmrFile(bytes);
    // The error texts begin with a space because the path is put in front of them here. The
    // handler below logs the line and turns it into LOAD_FAILED.
    if (!decoded.error.empty()) throw std::runtime_error(path + decoded.error);
    auto clip = engine::AudioClip::Create("audio", int(decoded.samples.size()), 1, sampleRate, false);
    clip->SetData(decoded.samples, 0);
    return {SUCCESS, clip};
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
    return {LOAD_FAILED, nullptr};
  }
}

int AudioRecord::PlayAmr(const std::string& path) {
  auto [code, clip] = GetClipAmr(path);
  if (code != SUCCESS) return code;
  auto* object = engine::SceneObject::Create("amr " + clip->name());
  auto* source = object->AddComponent<engine::AudioSource>();
  source->clip = clip;
  source->loop = false;
  source->Play();
  // Added only after Play, since it destroys the object as soon as it finds the source not
  // playing.
  object->AddComponent<AmrPlayback>();
  return SUCCESS;
}

}  // namespace tessera
