-- A small game written against development mode: a label and a button
-- made from code on the interface root, a text from the source assets, a
-- map the hero walks once the button is clicked. Every step prints a
-- "game: " line; the game quits when the hero arrives.
local game = {}

local CELL = 0.32  -- world units per cell of map 1 (32-pixel cells)
local START, TARGET = {x = 1, y = 4}, {x = 12, y = 4}

local root, button, hero
local frames = 0

local function say(fmt, ...) print("game: " .. string.format(fmt, ...)) end
local function centre(cell) return (cell.x + 0.5) * CELL, (cell.y + 0.5) * CELL end
local function cellOf(p) return math.floor(p.x / CELL), math.floor(p.y / CELL) end

local function child(name, parent, x, y)
  local object = engine.SceneObject.New(name)
  object.transform:SetParent(parent.transform, false)
  object.transform.localPosition = {x = x or 0, y = y or 0, z = 0}
  return object
end

local function label(parent, text, size)
  local l = child("Label", parent):AddComponent("UILabel")
  l.trueTypeFont = engine.TrueTypeFont.Find("wqy-microhei.ttc")
  l.fontSize = size
  l.width, l.height = 400, size + 8
  l.depth = 2
  l.text = text
  return l
end

local function walk()
  local x, y = centre(TARGET)
  say("WALK clicked: the hero walks to cell (%d,%d)", TARGET.x, TARGET.y)
  hero:WalkTo(x, y, true)
end

function game.start()
  if Utils.HideGameLoading then Utils.HideGameLoading() end
  say("start")
  root = engine.SceneObject.Find("GameRoot")
  -- Every click on the interface, whatever was clicked.
  GameEventHandler.Instance:SetClickCallback(function(object) say("a click on %s", object.name) end)

  local greeting = ResourceManager.Load("Config/Greeting.txt").text:gsub("%s+$", "")
  say("Config/Greeting.txt says: %s", greeting)
  local panel = child("Panel", root)
  panel:AddComponent("UIPanel").depth = 10
  say("the label shows: %s", label(child("Greeting", panel, 0, 200), greeting, 24).text)

  button = child("WalkButton", panel, 0, -200)
  local face = button:AddComponent("UIWidget")
  face.width, face.height = 200, 60
  button:AddComponent("UICollider")
  button:AddComponent("UIButton"):AddOnClick(walk)
  label(button, "WALK", 20)

  local camera = engine.SceneObject.New("MainCamera"):AddComponent("Camera")
  camera.orthographic = true
  camera.orthographicSize = 1.28
  camera.transform.position = {x = 2.56, y = 1.28, z = -10}
  local map = engine.SceneObject.New("Map"):AddComponent("Map2D")
  local x, y = centre(START)
  map:Load(1, {x = x, y = y, z = 0})
  local heroObject = engine.SceneObject.New("Hero")
  heroObject.transform.position = {x = x, y = y, z = 0}
  hero = heroObject:AddComponent("Map2DWalker")
  hero:SetMapID(1)
  hero:SetWalkEndCallback(function()
    say("the hero arrived at cell (%d,%d)", cellOf(hero.transform.position))
    engine.Application.Quit()
  end)
  say("map 1 of %d x %d cells; the hero stands at cell (%d,%d)", map.xTile, map.yTile, START.x, START.y)
end

function game.update()
  frames = frames + 1
  -- Once the interface has been laid out: where a click finds the button.
  if frames == 2 then
    local at = root:GetComponent("Camera"):WorldToScreenPoint(button.transform.position)
    say("the WALK button is at (%.0f,%.0f) on the screen", at.x, at.y)
  end
end

return game
