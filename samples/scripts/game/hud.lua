-- Heads-up names over the characters: one Hud tree per character under the
-- interface root, following a point above the character's head from the
-- map camera into the interface camera, moved every late frame by the host.
local tour = require "game.tour"

local hud = {}

local huds = {}

local function child(name, parent, x, y)
  local object = engine.SceneObject.New(name)
  object.transform:SetParent(parent.transform, false)
  object.transform.localPosition = {x = x or 0, y = y or 0, z = 0}
  return object
end

-- A name over `character` (its walker's object), `height` world units above its feet.
function hud.add(character, name, height, gameCamera)
  local root = engine.SceneObject.Find("GameRoot")
  local uiCamera = root and root:GetComponent("Camera")
  local font = ResourceManager.IsExist("Font/Hud.font") and ResourceManager.Load("Font/Hud.font")
  if Hud == nil or uiCamera == nil or not font then return false end
  local head = child(name .. "Head", character, 0, height)
  local tree = child(name .. "Hud", root)
  local follow = tree:AddComponent("Hud")
  follow.target = head.transform
  follow.gameCamera = gameCamera
  follow.uiCamera = uiCamera
  follow.isAutoUpdate = true
  local label = child(name .. "Name", tree):AddComponent("UILabelHUD")
  label.bitmapFont = font
  label.fontSize = 16
  pcall(function() label.effectStyle = 2 end)  -- outlined, readable on any ground
  label.text = string.upper(name)
  huds[#huds + 1] = {name = name, hud = follow}
  return true
end

-- The tour's line about the names once they have been placed.
function hud.report()
  local shown = {}
  for _, h in ipairs(huds) do
    if h.hud.isVisible then shown[#shown + 1] = string.upper(h.name) end
  end
  tour.say("hud: names float above %d characters: %s", #shown, table.concat(shown, ", "))
end

function hud.count() return #huds end

return hud
