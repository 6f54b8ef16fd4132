-- A voice message: recorded from the microphone, saved as AMR, uploaded to
-- the cloud storage, fetched back by its key and played.
local tour = require "game.tour"

local voice = {}

local RECORD_SECONDS = 1.5
local state = "idle"
local recorded = 0
local path, key
local playing

local function dataPath(name)
  return engine.Application.persistentDataPath .. "/voice/" .. name
end

local function fileSize(file)
  local f = io.open(file, "rb")
  if f == nil then return 0 end
  local size = f:seek("end")
  f:close()
  return size
end

local function onUploaded(uploadedKey, ok)
  if uploadedKey ~= key then return end
  if not ok then
    tour.say("voice: upload of %s failed", key)
    state = "failed"
    return
  end
  tour.say("voice: uploaded to the cloud storage as %s", key)
  state = "downloading"
  QiniuCloud.DownloadFile(key)
end

local function onDownloaded(downloadedKey, request)
  if downloadedKey ~= key then return end
  if request == nil then
    tour.say("voice: download of %s failed", key)
    state = "failed"
    return
  end
  local received = dataPath("received.amr")
  local file = FileHandler.CreateByte(received)
  file:WriteByte(request.bytes)
  file:Close()
  local code, clip = AudioRecord.Instance:GetClipAmr(received)
  local result = AudioRecord.Instance:PlayAmr(received)
  if code ~= 0 or result ~= 0 then
    tour.say("voice: cannot play the message (%d, %d)", code, result)
    state = "failed"
    return
  end
  tour.say("voice: downloaded %d bytes, playing %.1f s", #request.bytes, clip.length)
  playing = clip.length
  state = "playing"
end

voice.step = {
  name = "voice",
  timeout = 60,  -- recording, upload, download and playback over loopback
  begin = function()
    if AudioRecord == nil or QiniuCloud == nil then
      state = "unavailable"
      return
    end
    local code = AudioRecord.Instance:StartRecord(1, 10)
    if code ~= 0 then
      state = "nomic"
      tour.say("voice: no microphone (%d)", code)
      return
    end
    tour.say("voice: recording %.1f s from the microphone", RECORD_SECONDS)
    state = "recording"
    recorded = 0
  end,
  update = function(dt)
    if state == "unavailable" then return "skip", "no voice services" end
    if state == "nomic" or state == "failed" then return true end
    if state == "recording" then
      recorded = recorded + dt
      if recorded < RECORD_SECONDS then return false end
      local code = AudioRecord.Instance:EndRecord()
      if code ~= 0 then
        tour.say("voice: recording refused (%d)", code)
        return true
      end
      path = dataPath("recorded.amr")
      AudioRecord.Instance:SaveToAmr(path)
      tour.say("voice: saved %d bytes of AMR", fileSize(path))
      key = "voice/" .. Utils.NewGuid() .. ".amr"
      QiniuCloud.SetUploadCallback(onUploaded)
      QiniuCloud.SetDownloadCallback(onDownloaded)
      QiniuCloud.UploadFile(path, key, "audio/amr")
      state = "uploading"
      return false
    end
    if state == "playing" then
      playing = playing - dt
      if playing <= 0 then
        tour.say("voice: played back")
        return true
      end
    end
    return false
  end,
}

return voice
