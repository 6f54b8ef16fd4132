-- The sample game's dialogue with its server: connect over the packet
-- format, log in with a protobuf message, ask to move and say hello.
-- The server's address comes from TESSERA_SAMPLE_SERVER ("host:port");
-- without it the game plays offline.
local pb = require "pb"
local tour = require "game.tour"

local server = {}

local EVENT = {CONNECTED = 1, CONNECT_FAIL = 2, EXCEPTION = 6, DISCONNECT = 7, SEND_FAIL = 8, MESSAGE = 255}
local client
local seq = 0
local loggedIn = false
local greeted = false   -- our own hello came back from the server
local failed = false
local self = nil        -- our player record once logged in
local offline = false
local ACCOUNT = "sample-player"

local function send(packet)
  seq = seq + 1
  packet.seq = seq
  client:Send(pb.encode("demo.Packet", packet))
end

local function onMessage(bytes)
  local packet = pb.decode("demo.Packet", bytes)
  if packet.cmd == "CMD_LOGIN" then
    local reply = packet.login_reply
    if not reply.ok then
      print("server: login refused", reply.reason)
      tour.say("login: refused (%s)", reply.reason)
      failed = true
      return
    end
    loggedIn = true
    self = reply.self
    tour.say("login: logged in as %s (id %d), map %d of %dx%d cells, %d others online", reply.self.name,
             reply.self.id, reply.map_id, reply.map_width, reply.map_height, #reply.others)
    print("server: logged in as", reply.self.name, "id", reply.self.id, "on map", reply.map_id,
          string.format("%dx%d", reply.map_width, reply.map_height), "others", #reply.others)
    send({cmd = "CMD_MOVE", move_request = {target = {x = 3, y = 4}}})
    send({cmd = "CMD_CHAT", chat_request = {text = "hello from the sample game"}})
  elseif packet.cmd == "CMD_MOVE" then
    local m = packet.move_notify
    print("server: player", m.player_id, "moves", string.format("(%d,%d) -> (%d,%d)", m.from.x, m.from.y, m.to.x, m.to.y))
  elseif packet.cmd == "CMD_CHAT" then
    print("server: chat from", packet.chat_notify.name, packet.chat_notify.text)
    if self ~= nil and packet.chat_notify.player_id == self.id then
      greeted = true
      tour.say("login: the server echoed our hello")
    end
  elseif packet.cmd == "CMD_ERROR" then
    print("server: error", packet.error.message)
  else
    print("server: packet", packet.cmd)
  end
end

local function onEvents(...)
  local args = {...}
  for i = 1, #args, 2 do
    local event, data = args[i], args[i + 1]
    if event == EVENT.CONNECTED then
      print("server: connected")
      tour.say("login: connected, sending the login request for %s", ACCOUNT)
      send({cmd = "CMD_LOGIN", login_request = {account = ACCOUNT}})
    elseif event == EVENT.MESSAGE then
      onMessage(data)
    elseif event == EVENT.DISCONNECT then
      print("server: disconnected")
    else
      print("server: event", event, data)
      if event == EVENT.CONNECT_FAIL or event == EVENT.EXCEPTION then failed = true end
    end
  end
end

function server.start()
  local address = os.getenv("TESSERA_SAMPLE_SERVER")
  if address == nil or address == "" then
    print("server: offline (set TESSERA_SAMPLE_SERVER=host:port to play online)")
    offline = true
    return
  end
  local host, port = address:match("^(.*):(%d+)$")
  local ok, err = pb.load(Utils.LoadProto("proto/demo.pb"))
  if not ok then
    print("server: cannot load the protocol", err)
    failed = true
    return
  end
  client = TcpClient.New()
  client:SetCallback(onEvents)
  print("server: connecting to", host, port)
  client:Connect(host, tonumber(port))
end

function server.loggedIn() return loggedIn end
function server.self() return self end
function server.playerId() return self and self.id or 0 end
function server.send(packet) if loggedIn then send(packet) end end

-- The login panel of the interface root, while it is up.
local panel
local shownFor = 0

local function closePanel()
  if panel ~= nil then panel:SetActive(false) end
  panel = nil
end

-- The tour's login step: the login panel, connect, log in, wait for our
-- hello to come back, then close the panel a moment later.
server.step = {
  name = "login",
  begin = function()
    local root = engine.SceneObject.Find("GameRoot")
    if root ~= nil and ResourceManager ~= nil and ResourceManager.IsExist("UI/LoginPanel.prefab") then
      panel = ResourceManager.Load("UI/LoginPanel.prefab"):Instantiate(root)
    end
    tour.say("login: the login panel asks for an account: %s", ACCOUNT)
    server.start()
  end,
  update = function(dt)
    if offline or failed then
      closePanel()
      return "skip", offline and "offline" or "no connection"
    end
    if not (loggedIn and greeted) then return false end
    shownFor = shownFor + dt
    if shownFor < 1 then return false end
    if panel ~= nil then tour.say("login: the login panel closes") end
    closePanel()
    return true
  end,
}

function server.stop()
  if client ~= nil then
    client:Close()
    client:Release()
    client = nil
  end
end

return server
