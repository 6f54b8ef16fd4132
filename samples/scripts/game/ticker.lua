-- Script-side timers: repeating tasks and countdowns advanced by update(dt).
local ticker = {}
local tasks = {}

function ticker.every(name, interval, fn)
  tasks[name] = {kind = "every", interval = interval, acc = 0, count = 0, fn = fn}
end

function ticker.countdown(name, total, fn)
  tasks[name] = {kind = "countdown", remain = total, fn = fn}
end

function ticker.update(dt)
  for name, task in pairs(tasks) do
    if task.kind == "every" then
      task.acc = task.acc + dt
      if task.acc >= task.interval then
        task.acc = 0
        task.count = task.count + 1
        task.fn(task.count)
      end
    else
      task.remain = task.remain - dt
      if task.remain <= 0 then
        tasks[name] = nil
        task.fn()
      end
    end
  end
end

return ticker
