-- Drives the plug-in inside a headless Ardour session (ardour7-lua). Prints
-- "FAIL: ..." for every broken expectation and "ALL PASSED" at the end.
local dir = assert(os.getenv("VURU_ARDOUR_SESSION"), "VURU_ARDOUR_SESSION unset")
local stage = assert(os.getenv("VURU_ARDOUR_STAGE"), "VURU_ARDOUR_STAGE unset")
local name = "vuru"
local rate = 48000
local regionLength = 2 * rate
local clickAt = rate // 2
local clickValue = 0.5
local idleStart = 10 * rate  -- nothing on the playlist from here on
local idleLength = 30 * rate
local zeroLatencyParam = 13
local mixParam = 11
local realtimeWaitSeconds = 20
local bounceProgram = "04. 1975 Diode-Bridge Chaos Self-Osc Spring"
-- A program without LFO: the engine runs the plug-in for a varying number of
-- cycles between activation and the export's start, and a running LFO moves on.
local exportProgram = os.getenv("VURU_ARDOUR_EXPORT_PROGRAM") or "01. 1957 Broadcast Vocal Steel Plate"
local savedProgram = "06. 1964 Driven Drum Room Smash"

local failures = 0
local function check(ok, what)
  if ok then print("ok: " .. what) else failures = failures + 1; print("FAIL: " .. what) end
end

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no Dummy backend")
assert(AudioEngine:start(false) == 0, "engine did not start")

local function thePlugin()
  local tr = assert(Session:route_by_name("T"):to_track(), "track T missing")
  local proc = tr:nth_plugin(0)
  assert(not proc:isnil(), "no plug-in on track T")
  local plug = proc:to_plugininsert():plugin(0)
  assert(plug:name() == "ORRINWAKE Vuru", "unexpected plug-in " .. plug:name())
  return tr, proc, plug
end

-- The click goes straight into the float WAV files of a region Ardour made.
local function writeClick(path)
  local f = assert(io.open(path, "r+b"))
  local head = f:read(12)
  assert(head:sub(1, 4) == "RIFF" and head:sub(9, 12) == "WAVE", path .. " is no WAV file")
  while true do
    local chunk = assert(f:read(8), "no data chunk in " .. path)
    local id, size = chunk:sub(1, 4), string.unpack("<I4", chunk, 5)
    if id == "data" then
      assert(size >= (clickAt + 1) * 4, "data chunk too short")
      f:seek("cur", clickAt * 4)
      f:write(string.pack("<f", clickValue))
      break
    end
    f:seek("cur", size + (size % 2))
  end
  f:close()
end

local function readRegion(region)
  local ar = region:to_audioregion()
  local rd = ar:to_readable()
  local out = {}
  local cmem = ARDOUR.DSP.DspShm(8192)
  for c = 0, ar:n_channels() - 1 do
    local samples = {}
    local pos = 0
    local len = rd:readable_length()
    while pos < len do
      local n = math.min(8192, len - pos)
      local got = rd:read(cmem:to_float(0), pos, n, c)
      assert(got == n, "short read")
      local arr = cmem:to_float(0):array()
      for i = 1, n do samples[pos + i] = arr[i] end
      pos = pos + n
    end
    out[c + 1] = samples
  end
  return out
end

local function bounce(tr, proc, from, length, tag)
  local region = tr:bounce_range(from, from + length, ARDOUR.InterThreadInfo(), proc, true, tag)
  assert(not region:isnil(), "bounce " .. tag .. " failed")
  return region
end

local function setParam(proc, index, value)
  assert(ARDOUR.LuaAPI.set_processor_param(proc, index, value), "cannot set parameter " .. index)
end

local function peakIndex(samples)
  local best, at = -1, -1
  for i, v in ipairs(samples) do
    if math.abs(v) > best then best, at = math.abs(v), i - 1 end
  end
  return at, best
end

local function firstAbove(samples, threshold)
  for i, v in ipairs(samples) do
    if math.abs(v) > threshold then return i - 1 end
  end
  return -1
end

local function identical(a, b)
  if #a ~= #b then return false, "channel count " .. #a .. " vs " .. #b end
  for c = 1, #a do
    if #a[c] ~= #b[c] then return false, "length differs" end
    for i = 1, #a[c] do
      if a[c][i] ~= b[c][i] then
        return false, string.format("channel %d sample %d: %.9g vs %.9g", c - 1, i - 1, a[c][i], b[c][i])
      end
    end
  end
  return true, ""
end


-- Ardour's session export (freewheeling through the master bus) to 32-bit
-- float WAV, read back as one array per channel.
local exportPreset = assert(os.getenv("VURU_ARDOUR_EXPORT_PRESET"), "VURU_ARDOUR_EXPORT_PRESET unset")
local exportCount = 0
local function exportRange(from, length)
  exportCount = exportCount + 1
  local fileName = "export" .. exportCount
  local e = Session:simple_export()
  e:set_range(from, from + length)
  e:set_folder(dir .. "/out")
  e:set_name(fileName)
  assert(e:set_preset(exportPreset), "no export preset " .. exportPreset)
  assert(e:check_outputs(), "nothing to export")
  assert(e:run_export(), "export failed")
  local f = assert(io.open(dir .. "/out/" .. fileName .. ".wav", "rb"))
  local bytes = f:read("a")
  f:close()
  assert(bytes:sub(1, 4) == "RIFF" and bytes:sub(9, 12) == "WAVE", "the export is no WAV file")
  local at, channels, data, dataSize = 13, nil, nil, nil
  while at + 8 <= #bytes do
    local id, size = bytes:sub(at, at + 3), string.unpack("<I4", bytes, at + 4)
    if id == "fmt " then
      local format, ch = string.unpack("<I2I2", bytes, at + 8)
      assert(format == 3, "the export is not float")
      channels = ch
    elseif id == "data" then
      data, dataSize = at + 8, size
      break
    end
    at = at + 8 + size + (size % 2)
  end
  assert(channels and data, "the export has no fmt or data chunk")
  local out = {}
  for c = 1, channels do out[c] = {} end
  local frames = dataSize // (4 * channels)
  for i = 0, frames - 1 do
    for c = 1, channels do
      out[c][i + 1] = string.unpack("<f", bytes, data + 4 * (i * channels + c - 1))
    end
  end
  return out
end

-- Level of b - a relative to a, in dB, and the largest sample difference.
local function difference(a, b)
  local e, d, peak = 0, 0, 0
  for c = 1, #a do
    for i = 1, #a[c] do
      local x = (b[c][i] or 0) - a[c][i]
      e = e + a[c][i] * a[c][i]
      d = d + x * x
      peak = math.max(peak, math.abs(x))
    end
  end
  if d == 0 then return "no difference" end
  return string.format("difference %.1f dB, largest %.3g", 10 * math.log(d / e, 10), peak)
end

local function energy(a)
  local e = 0
  for c = 1, #a do for i = 1, #a[c] do e = e + a[c][i] * a[c][i] end end
  return e
end

-- Playing, the engine hands a control change to the plug-in on its own
-- thread, and the host's next main-thread reads of the control must bring
-- the restart. Ardour offers no signal for an engine cycle, so this waits for
-- the condition, bounded far above a cycle.
local function awaitLatency(proc, want)
  local heard, waited = -1, 0
  while waited < realtimeWaitSeconds do
    ARDOUR.LuaAPI.get_processor_param(proc, zeroLatencyParam)
    heard = proc:to_plugininsert():signal_latency()
    if heard == want then break end
    sleep(0.02)
    waited = waited + 0.02
  end
  return heard
end

local function checkAligned(out, what)
  for c = 1, #out do
    local at = peakIndex(out[c])
    local first = firstAbove(out[c], 1e-4)
    check(at == clickAt and first == clickAt,
          string.format("%s: channel %d peak at %d, onset at %d, dry at %d", what, c - 1, at, first, clickAt))
  end
end

if stage == "create" then
  assert(create_session(dir, name, rate), "cannot create the session")
  local tr = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, true, false):front()
  -- A silent bounce of the empty track gives the region whose files carry the click.
  local seed = tr:bounce_range(0, regionLength, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "click")
  assert(not seed:isnil(), "seed bounce failed")
  local ar = seed:to_audioregion()
  for c = 0, ar:n_channels() - 1 do writeClick(seed:source(c):to_filesource():path()) end
  tr:playlist():add_region(seed, Temporal.timepos_t(0), 1, false, 0, 0, false)
  local p = ARDOUR.LuaAPI.new_plugin(Session, "ORRINWAKE Vuru", ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "Ardour does not know the plug-in (scan cache missing?)")
  assert(tr:add_processor_by_index(p, 0, nil, true) == 0, "cannot add the plug-in")
  Session:save_state("", false, false, false, false, false)
  print("created " .. dir)

elseif stage == "latency" then
  assert(load_session(dir, name), "cannot load the session")
  local tr, proc, plug = thePlugin()
  local click
  for r in tr:playlist():region_list():iter() do click = r end
  assert(click, "the click region is missing")
  local dry = readRegion(click)
  local inAt = peakIndex(dry[1])
  check(inAt == clickAt, "the click sits at sample " .. clickAt .. " (found " .. inAt .. ")")
  setParam(proc, mixParam, 0)
  for _, mode in ipairs({{1, "on", 0}, {0, "off", 114}, {1, "on again", 0}}) do
    setParam(proc, zeroLatencyParam, mode[1])
    local heard = awaitLatency(proc, mode[3])
    check(heard == mode[3], string.format("Zero-Latency Live %s while the engine runs: Ardour hears latency %d (want %d)",
                                          mode[2], heard, mode[3]))
    -- Exporting: silence processed first stands for the time before the user exports.
    bounce(tr, proc, idleStart, rate, "switch")
    local lat = proc:to_plugininsert():signal_latency()
    check(lat == mode[3], string.format("Zero-Latency Live %s: Ardour hears latency %d (want %d)", mode[2], lat, mode[3]))
    checkAligned(readRegion(bounce(tr, proc, 0, regionLength, "zl")),
                 string.format("Zero-Latency Live %s, bounce (latency %d)", mode[2], lat))
  end

elseif stage == "export" then
  assert(load_session(dir, name), "cannot load the session")
  local tr, proc, plug = thePlugin()
  setParam(proc, mixParam, 0)
  for _, mode in ipairs({{1, "on", 0}, {0, "off", 114}, {1, "on again", 0}}) do
    setParam(proc, zeroLatencyParam, mode[1])
    local heard = awaitLatency(proc, mode[3])
    check(heard == mode[3], string.format("Zero-Latency Live %s: Ardour hears latency %d (want %d)", mode[2], heard, mode[3]))
    checkAligned(exportRange(0, regionLength), string.format("Zero-Latency Live %s, session export", mode[2]))
  end
  setParam(proc, zeroLatencyParam, 0)
  awaitLatency(proc, 114)
  local pr = plug:preset_by_label(exportProgram)
  assert(pr, "no preset " .. exportProgram)
  assert(plug:load_preset(pr), "cannot load " .. exportProgram)
  local function reset() proc:deactivate(); proc:activate() end
  reset()
  local first = exportRange(0, regionLength)
  check(energy(first) > 1e-6, "the export through " .. exportProgram .. " carries sound")
  -- Idle: the engine keeps running the plug-in on silence while nothing plays.
  exportRange(idleStart, idleLength)
  reset()
  local again = exportRange(0, regionLength)
  local same, why = identical(first, again)
  check(same, "idle, deactivate/activate: the export repeats " .. why .. " (" .. difference(first, again) .. ")")
  reset()
  again = exportRange(0, regionLength)
  same, why = identical(first, again)
  check(same, "deactivate/activate right after an export: the export repeats " .. why .. " (" .. difference(first, again) .. ")")

elseif stage == "repeat" then
  assert(load_session(dir, name), "cannot load the session")
  local tr, proc, plug = thePlugin()
  local pr = plug:preset_by_label(bounceProgram)
  assert(pr, "no preset " .. bounceProgram)
  assert(plug:load_preset(pr), "cannot load " .. bounceProgram)
  local function reset() proc:deactivate(); proc:activate() end
  local function idle() bounce(tr, proc, idleStart, idleLength, "idle") end
  reset()
  local first = readRegion(bounce(tr, proc, 0, regionLength, "first"))
  check(energy(first) > 1e-6, "the bounce through " .. bounceProgram .. " carries sound")
  idle(); reset()
  local afterIdle = readRegion(bounce(tr, proc, 0, regionLength, "after idle"))
  local same, why = identical(first, afterIdle)
  check(same, "idle, deactivate/activate: the bounce repeats " .. why)
  reset()
  local afterReset = readRegion(bounce(tr, proc, 0, regionLength, "after reset"))
  same, why = identical(first, afterReset)
  check(same, "deactivate/activate right after a bounce: the bounce repeats " .. why)
  idle(); idle(); reset()
  local afterLongIdle = readRegion(bounce(tr, proc, 0, regionLength, "after long idle"))
  same, why = identical(first, afterLongIdle)
  check(same, "long idle, deactivate/activate: the bounce repeats " .. why)

elseif stage == "save-preset" then
  assert(load_session(dir, name), "cannot load the session")
  local tr, proc, plug = thePlugin()
  local pr = plug:preset_by_label(savedProgram)
  assert(pr, "no preset " .. savedProgram)
  assert(plug:load_preset(pr), "cannot load " .. savedProgram)
  Session:save_state("", false, false, false, false, false)
  print("saved with " .. savedProgram)

elseif stage == "reopen-preset" then
  assert(load_session(dir, name), "cannot load the session")
  local tr, proc, plug = thePlugin()
  local last = plug:last_preset()
  check(last.label == savedProgram, "Ardour's last preset after reopening: '" .. tostring(last.label) .. "'")
else
  error("unknown stage " .. stage)
end

close_session()
if failures > 0 then print(failures .. " FAILED") else print("ALL PASSED") end
