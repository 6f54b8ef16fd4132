-- A QR code of the player's id, read back from its own picture.
local tour = require "game.tour"

local qr = {}

function qr.step(playerId)
  return {
    name = "qr",
    update = function()
      if QRCodeUtil == nil then return "skip", "no QR codes" end
      local text = "tessera:player:" .. tostring(playerId())
      local picture = QRCodeUtil.Encode(text, 256)
      if picture == nil then
        tour.say("qr: cannot encode %s", text)
        return true
      end
      local found = QRCodeUtil.Decode(picture, picture.width, picture.height)
      tour.say("qr: %s as a %dx%d code, reads back %s", text, picture.width, picture.height,
               found and ('"' .. found.Text .. '"') or "nothing")
      qr.picture = picture
      return true
    end,
  }
end

return qr
