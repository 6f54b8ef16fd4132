-- A QR code of the player's id, read back from its own picture and shown
-- in the bottom left corner of the screen, on the interface root.
local tour = require "game.tour"

local qr = {}

local SIDE = 192     -- interface units, a pixel each on the root's 1334 x 750 units
local MARGIN = 24

-- A panel on the interface root holding the code's picture and its caption.
local function show(picture, caption)
  local root = engine.SceneObject.Find("GameRoot")
  if root == nil or UITexture == nil then return false end
  local panelObject = engine.SceneObject.New("QRCode")
  panelObject.transform:SetParent(root.transform, false)
  panelObject.transform.localPosition = {x = -667 + MARGIN + SIDE / 2, y = -375 + MARGIN + SIDE / 2, z = 0}
  panelObject:AddComponent("UIPanel").depth = 20
  local codeObject = engine.SceneObject.New("Code")
  codeObject.transform:SetParent(panelObject.transform, false)
  local code = codeObject:AddComponent("UITexture")
  code.mainTexture = picture
  code.width = SIDE
  code.height = SIDE
  local font = ResourceManager ~= nil and ResourceManager.IsExist("Font/Hud.font") and ResourceManager.Load("Font/Hud.font")
  if font then
    local labelObject = engine.SceneObject.New("Caption")
    labelObject.transform:SetParent(panelObject.transform, false)
    labelObject.transform.localPosition = {x = 0, y = SIDE / 2 + 14, z = 0}
    local label = labelObject:AddComponent("UILabel")
    label.bitmapFont = font
    label.fontSize = 16
    label.width = SIDE + 40
    label.height = 20
    label.text = caption
  end
  return code.mainTexture == picture
end

-- The step stays a second with the code on screen, so the last frames of
-- a run that ends with the tour show it too.
function qr.step(playerId)
  local shownFor
  return {
    name = "qr",
    update = function(dt)
      if shownFor ~= nil then
        shownFor = shownFor + dt
        return shownFor >= 1
      end
      if QRCodeUtil == nil then return "skip", "no QR codes" end
      local id = tostring(playerId())
      local text = "tessera:player:" .. id
      local picture = QRCodeUtil.Encode(text, SIDE)
      if picture == nil then
        tour.say("qr: cannot encode %s", text)
        return true
      end
      local found = QRCodeUtil.Decode(picture, picture.width, picture.height)
      tour.say("qr: %s as a %dx%d code, reads back %s", text, picture.width, picture.height,
               found and ('"' .. found.Text .. '"') or "nothing")
      qr.picture = picture
      if not show(picture, "PLAYER " .. id) then return true end
      tour.say("qr: the code shows in the bottom left corner of the screen")
      shownFor = 0
      return false
    end,
  }
end

return qr
