-- The sample game's tour: a list of steps run one after another, each
-- printing what it did as a line of the transcript ("tour: ...").
-- A step is a table with a name, an optional begin() and an update(dt) that
-- answers true once the step is over (or "skip", reason); a step whose
-- update raises an error is reported as failed and the tour goes on.
local tour = {}

local steps = {}
local current = 0
local elapsed = 0
local finished = false
local onFinish

function tour.say(fmt, ...)
  print("tour: " .. string.format(fmt, ...))
end

function tour.add(step)
  steps[#steps + 1] = step
end

function tour.start(whenDone)
  onFinish = whenDone
  current = 0
  tour.next()
end

function tour.next()
  current = current + 1
  elapsed = 0
  local step = steps[current]
  if step == nil then
    finished = true
    tour.say("done: %d steps", #steps)
    if onFinish then onFinish() end
    return
  end
  if step.begin then step.begin() end
end

-- Steps give up after `timeout` seconds (default 60) of game time: long
-- enough for a busy machine's servers to answer a headless run whose frames
-- go back to back; a step that is done moves on at once. The servers answer
-- in real time, so a run whose frames cost nothing can still outpace them:
-- TESSERA_SAMPLE_PATIENCE stretches every limit by its factor (tests).
local patience = tonumber(os.getenv("TESSERA_SAMPLE_PATIENCE") or "") or 1

function tour.update(dt)
  if finished then return end
  local step = steps[current]
  elapsed = elapsed + dt
  local ok, done, reason = pcall(step.update, dt)
  if not ok then
    tour.say("%s: failed (%s)", step.name, tostring(done))
    tour.next()
  elseif done == "skip" then
    tour.say("%s: skipped (%s)", step.name, reason or "not available")
    tour.next()
  elseif done then
    tour.next()
  elseif elapsed > (step.timeout or 60) * patience then
    tour.say("%s: gave up after %.1f s", step.name, elapsed)
    tour.next()
  end
end

function tour.finished() return finished end

return tour
