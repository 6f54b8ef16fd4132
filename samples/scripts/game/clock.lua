-- Wall-clock helpers over the host's Timer table.
local clock = {}

function clock.Now()
  if Timer == nil then return "no clock" end
  local seconds = Timer.GetTickS()
  local ms = Timer.GetTickMS()
  return string.format("%d s (%d ms)", seconds, ms % 1000)
end

return clock
