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
  huds[#huds + 1] = {name = name, hud = follow, tree = tree}
  return true
end

-- The NAMES button in the top right corner of the interface shows and hides
-- the names; a widget made from code: a picture, a label, a collider that
-- takes the pointer and a button running a script function.
local button
local namesShown = true

function hud.addButton()
  local root = engine.SceneObject.Find("GameRoot")
  local font = ResourceManager.IsExist("Font/Hud.font") and ResourceManager.Load("Font/Hud.font")
  local white = ResourceManager.IsExist("UI/white.png") and ResourceManager.Load("UI/white.png")
  if UIButton == nil or root == nil or not font or not white then return false end
  local panel = child("HudButtons", root, 667 - 24 - 60, 375 - 24 - 22)
  panel:AddComponent("UIPanel").depth = 20
  button = child("NamesButton", panel)
  local back = button:AddComponent("UITexture")
  back.mainTexture = white
  back.width, back.height = 120, 44
  back.color = {r = 0.2, g = 0.55, b = 0.3, a = 1}
  local label = child("Label", button):AddComponent("UILabel")
  label.bitmapFont = font
  label.fontSize = 16
  label.width, label.height = 110, 20
  label.depth = 1
  label.text = "NAMES"
  button:AddComponent("UICollider")
  button:AddComponent("UIButton"):AddOnClick(function()
    namesShown = not namesShown
    for _, h in ipairs(huds) do h.tree:SetActive(namesShown) end
    tour.say("hud: the NAMES button %s the names", namesShown and "shows" or "hides")
  end)
  return true
end

-- The screen point of the NAMES button's middle, or nil without it.
function hud.buttonOnScreen()
  local root = engine.SceneObject.Find("GameRoot")
  if button == nil or root == nil then return nil end
  return root:GetComponent("Camera"):WorldToScreenPoint(button.transform.position)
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
