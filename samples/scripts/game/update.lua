-- What the launcher brought: the version of these scripts (written by the
-- sample build; loose development scripts have none) and the resource
-- text of that version, read through the asset bundles.
local tour = require "game.tour"

local update = {}

update.step = {
  name = "update",
  update = function()
    local ok, version = pcall(require, "game.version")
    local scripts = ok and ("version " .. tostring(version)) or "development scripts"
    local resources = "no resources"
    if ResourceManager ~= nil and ResourceManager.IsExist("Config/Info.txt") then
      local info = ResourceManager.Load("Config/Info.txt")
      if info ~= nil then resources = (info.text:gsub("%s+$", "")) end
    end
    tour.say("update: the game runs %s; %s", scripts, resources)
    return true
  end,
}

return update
