-- A Spine character: the slime of samples/spine jumps once, then idles in a
-- loop; its handler reports the animations' starts and ends through the
-- scripts' global event function.
local tour = require "game.tour"

local spine = {}

local EVENT_ID = 7001
local COMPLETE = 2  -- the report types: 0 started at once, 1 started from the queue, 2 played through
local state = "waiting"  -- until the step begins, then "jumping"
local idleLoops = 0

-- The global event function's Spine reports: (eventID, type, key).
function spine.onEvent(id, kind, key)
  if id ~= EVENT_ID then return false end
  if key == "idle" and kind == COMPLETE then idleLoops = idleLoops + 1 end
  if idleLoops > 1 then return true end  -- the tour has moved on; the slime keeps idling quietly
  if kind ~= COMPLETE then
    tour.say("spine: the slime's %s starts", key)
  elseif key == "idle" then
    tour.say("spine: the slime's idle went round once and loops on")
  else
    tour.say("spine: the slime's %s played through", key)
  end
  return true
end

spine.step = {
  name = "spine",
  update = function()
    if state == "waiting" then
      if SpineHandler == nil or not ResourceManager.IsExist("Spine/slime.json") then
        return "skip", "no Spine character in this package"
      end
      local slime = engine.SceneObject.New("Slime")
      slime.transform.position = {x = 2.6, y = 4.6, z = 46}
      -- The skeleton is 96 units wide; a hundred units make a world unit, as on the map.
      slime.transform.localScale = {x = 0.01, y = 0.01, z = 1}
      local skeleton = slime:AddComponent("SkeletonAnimation")
      skeleton:InitializeFromJson(ResourceManager.Load("Spine/slime.json").text)
      local handler = slime:AddComponent("SpineHandler")
      handler:SetEventID(EVENT_ID)
      -- The names come as a table from index 0 (empty) on.
      local names = handler:GetAnimationNames()
      tour.say("spine: the slime has the animations %s", table.concat(names, ", ", 1))
      handler:SetAnimation(0, "jump", false, "jump", "jump")
      handler:AddAnimation(0, "idle", true, 0, "idle", "idle")
      state = "jumping"
      return false
    end
    return idleLoops >= 1
  end,
}

return spine
