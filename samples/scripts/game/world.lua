-- The 2D map and its characters: map 1001 streamed around the camera, the
-- hero walking to clicked cells along found paths, the pet trailing it.
-- In a window a click (or tap) on the map walks the hero there; the tour
-- clicks a few cells itself.
local tour = require "game.tour"
local hud = require "game.hud"
local server = require "game.server"

local world = {}

local MAP_ID = 1001
local CELL = 0.32              -- world units per grid cell of map 1001
local START = {x = 1.6, y = 4.0}
-- Cells the tour clicks: along the road, over the bridge, to the far meadow.
local CLICKS = {{x = 12, y = 12}, {x = 22, y = 4}, {x = 28, y = 10}}

local map, camera, hero, pet
local clicks = 0
local walking = false
local arrivals = 0

local function cellOf(p) return math.floor(p.x / CELL), math.floor(p.y / CELL) end

local function character(name, prefab, x, y)
  local object = engine.SceneObject.New(name)
  object.transform.position = {x = x, y = y, z = 0}
  local look = ResourceManager.Load(prefab)
  if look ~= nil then look:Instantiate(object) end
  local walker = object:AddComponent("Map2DWalker")
  walker:SetMapID(MAP_ID)
  -- A flat picture: it keeps facing the camera instead of turning the way it goes.
  walker.keepFacingCamera = true
  return walker, object
end

-- Walks the hero to the world point under a screen point.
local function clickAt(screenX, screenY)
  local cam = camera:GetComponent("Camera")
  local p = cam:ScreenToWorldPoint({x = screenX, y = screenY, z = 0})
  local cx, cy = cellOf(p)
  walking = true
  tour.say("walk: click at cell (%d,%d)", cx, cy)
  hero:WalkTo(p.x, p.y, true)
end

-- The screen point of a cell's centre, as a click there would give.
local function screenOfCell(cell)
  local cam = camera:GetComponent("Camera")
  return cam:WorldToScreenPoint({x = (cell.x + 0.5) * CELL, y = (cell.y + 0.5) * CELL, z = 100})
end

-- Flat pictures look the way they go: mirrored while walking west.
local facing = {}
local function face(walker)
  local object = walker.transform
  local body = object:Find("Body")
  if body == nil then return end
  local state = facing[walker] or {x = object.position.x}
  local x = object.position.x
  if math.abs(x - state.x) > 0.001 then
    local s = body.localScale
    local wanted = x < state.x and -1 or 1
    if s.x ~= wanted then body.localScale = {x = wanted, y = s.y, z = s.z} end
  end
  state.x = x
  facing[walker] = state
end

-- Once the tour is over, where to click next: a cell of the tour's on the
-- screen away from the hero and the interface, and the NAMES button.
function world.sayWhereToClick()
  if hero == nil then return end
  local cam = camera:GetComponent("Camera")
  local hx, hy = cellOf(hero.transform.position)
  for _, cell in ipairs(CLICKS) do
    local v = cam:WorldToViewportPoint({x = (cell.x + 0.5) * CELL, y = (cell.y + 0.5) * CELL, z = 100})
    local s = screenOfCell(cell)
    if (cell.x ~= hx or cell.y ~= hy) and v.x > 0.05 and v.x < 0.95 and v.y > 0.05 and v.y < 0.95 and
        not UICamera.IsOverUI(s) then
      local b = hud.buttonOnScreen()
      tour.say("walk: click the map to walk: cell (%d,%d) is at (%.0f,%.0f) on the screen%s", cell.x, cell.y, s.x,
               s.y, b and string.format(", the NAMES button at (%.0f,%.0f)", b.x, b.y) or "")
      return
    end
  end
end

function world.update()
  if hero ~= nil then face(hero) end
  if pet ~= nil then face(pet) end
end

function world.hero() return hero end
function world.pet() return pet end
function world.camera() return camera end

world.mapStep = {
  name = "map",
  update = function()
    if Map2D == nil or not ResourceManager.IsExist("Map2d/ConfigData/se_config_" .. MAP_ID .. ".bytes") then
      return "skip", "no map in this package"
    end
    camera = engine.SceneObject.Find("MainCamera") or engine.SceneObject.New("MainCamera")
    local cam = camera:GetComponent("Camera") or camera:AddComponent("Camera")
    cam.orthographic = true
    cam.orthographicSize = 2.5  -- half the view's height: the whole view stays inside the map
    map = engine.SceneObject.New("Map"):AddComponent("Map2D")
    map:Load(MAP_ID, {x = START.x, y = START.y, z = 0})
    local follow = camera:AddComponent("Map2DCamera")
    follow:SetCurMap(map)

    local heroObject, petObject
    hero, heroObject = character("Hero", "Model/Hero.prefab", START.x, START.y)
    pet, petObject = character("Pet", "Model/Pet.prefab", START.x - 0.5, START.y - 0.3)
    local me = server.self()
    hud.add(heroObject, me and me.name or "hero", 1.1, cam)
    hud.add(petObject, "fox", 0.5, cam)
    hud.addButton()
    pet:Follow(hero, 0.6)
    hero:SetWalkStartCallback(function()
      local path = hero:GetPath()
      local points = path and math.floor(#path / 2) or 0
      tour.say("walk: the hero sets off along %s, the pet follows",
               points > 2 and string.format("a found path of %d points", points) or "a straight line")
    end)
    hero:SetWalkEndCallback(function()
      walking = false
      arrivals = arrivals + 1
      local hx, hy = cellOf(hero.transform.position)
      local px, py = cellOf(pet.transform.position)
      tour.say("walk: the hero arrived at cell (%d,%d); the pet is at cell (%d,%d)", hx, hy, px, py)
      if tour.finished() then world.sayWhereToClick() end
    end)
    follow:Follow(heroObject.transform)
    if TouchGestureHandler ~= nil then
      -- A tap on the interface (a button) is the interface's, not a walk.
      TouchGestureHandler.SetCallback(function(kind, at)
        if kind == 2 and hero ~= nil and not UICamera.IsOverUI(at) then clickAt(at.x, at.y) end  -- TouchUp
      end)
    end
    tour.say("map: map %d loaded, %.2f x %.2f world units, %d x %d cells; hero and pet at cell (%d,%d)", MAP_ID,
             map.width, map.height, map.xTile, map.yTile, cellOf(START))
    return true
  end,
}

world.walkStep = {
  name = "walk",
  timeout = 30,
  update = function()
    if hero == nil then return "skip", "no map" end
    if walking then return false end
    if clicks == 1 and hud.count() > 0 and not world.reported then
      world.reported = true
      hud.report()
    end
    if clicks == #CLICKS then return true end
    clicks = clicks + 1
    local s = screenOfCell(CLICKS[clicks])
    clickAt(s.x, s.y)
    return false
  end,
}

return world
