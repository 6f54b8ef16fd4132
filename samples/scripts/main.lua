-- The sample game's entry chunk. The host runs it once and keeps the three
-- functions of the table it returns.
local cjson = require "cjson"
local clock = require "game.clock"
local ticker = require "game.ticker"
local server = require "game.server"

local game = {}
local frames = 0

function game.start()
  print("sample: start", "clock", clock.Now())
  local settings = cjson.decode('{"title":"Tessera sample","fps":60,"tips":["walk","talk"]}')
  print("sample: settings", settings.title, settings.fps, #settings.tips)
  print("sample: encoded", cjson.encode({ready = true}))

  -- A repeating task and a countdown, both driven by the frame time.
  ticker.every("heartbeat", 1.0, function(n) print("sample: heartbeat", n) end)
  ticker.countdown("intro", 2.5, function() print("sample: intro over at frame", frames) end)
  server.start()
end

function game.update(dt)
  frames = frames + 1
  ticker.update(dt)
end

function game.lateupdate(dt)
  if frames == 1 then
    print("sample: first late update, dt", string.format("%.4f", dt))
  end
  -- Stop on our own once the demo has shown everything, unless the player
  -- was told how many frames to run.
  if frames >= 200 and engine ~= nil then
    print("sample: done after", frames, "frames")
    server.stop()
    engine.Application.Quit()
  end
end

return game
