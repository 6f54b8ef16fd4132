-- The sample game's entry chunk. The host runs it once and keeps the three
-- functions of the table it returns. The game is a tour of what the
-- framework offers, one step after another, each step printing a line of
-- the transcript ("tour: ...").
local cjson = require "cjson"
local clock = require "game.clock"
local tour = require "game.tour"
local server = require "game.server"
local voice = require "game.voice"
local qr = require "game.qr"
local update = require "game.update"
local world = require "game.world"
local spine = require "game.spine"

local game = {}
local frames = 0

function game.start()
  -- The game is up: the launcher's screen goes.
  if Utils.HideGameLoading ~= nil then Utils.HideGameLoading() end
  -- The scripts' one global event function: interface, asset and Spine reports arrive here.
  if Utils.SetGlobalEventHanlder ~= nil then
    Utils.SetGlobalEventHanlder(function(...) spine.onEvent(...) end)
  end
  print("sample: start", "clock", clock.Now())
  local settings = cjson.decode('{"title":"Tessera sample","fps":60,"tips":["walk","talk"]}')
  print("sample: settings", settings.title, settings.fps, #settings.tips)
  print("sample: encoded", cjson.encode({ready = true}))

  tour.add(update.step)
  tour.add(server.step)
  tour.add(world.mapStep)
  tour.add(world.walkStep)
  tour.add(spine.step)
  tour.add(voice.step)
  tour.add(qr.step(server.playerId))
  tour.start(function()
    print("sample: done after", frames, "frames")
    if os.getenv("TESSERA_SAMPLE_KEEP_PLAYING") == "1" then
      tour.say("the game keeps running: close the window to quit")
      return world.sayWhereToClick()
    end
    server.stop()
    engine.Application.Quit()
  end)
end

function game.update(dt)
  frames = frames + 1
  tour.update(dt)
  world.update()
end

function game.lateupdate(dt)
  if frames == 1 then
    print("sample: first late update, dt", string.format("%.4f", dt))
  end
end

return game
