-- Bounces a WAV through the LV2 on an audio track of a new Ardour 7 session, headless
-- (ardour7-lua, the dummy audio backend); ardour7-export then renders the session's range from
-- the master bus (bounce.sh runs both).
--
-- usage: ardour7-lua bounce.lua <workdir> <input.wav> [position|step]
--   workdir    an empty scratch folder; the session goes into <workdir>/bounce
--   input.wav  a PCM or float WAV, 1 or 2 channels; its rate becomes the session's
--   position   the "Position" control's value (default 0.5), or "step": automation at the
--              control's lowest value for the first half of the input, its highest from the middle
-- LV2_PATH must find the plug-in. Prints BOUNCE-READY once the session is saved.
--
-- Ardour 7.3's Lua cannot import a file outside its GUI, so the script writes what an import
-- writes (the file among the session's audio files, its sources, a region on the track's
-- playlist and the session's range) into the saved session, and loads it again.

local function slurp(p) local f = assert(io.open(p, "rb")); local d = f:read("a"); f:close(); return d end
local function spit(p, d) local f = assert(io.open(p, "wb")); f:write(d); f:close() end
local function chunks(d) -- iterate RIFF chunks: id, offset of payload, size
  return coroutine.wrap(function()
    local q = 13
    while q + 8 <= #d do
      local id, size = d:sub(q, q + 3), string.unpack("<I4", d, q + 4)
      coroutine.yield(id, q + 8, size)
      q = q + 8 + size + (size % 2)
    end
  end)
end

local workdir, infile, position = arg[1], arg[2], arg[3] or "0.5"
assert(workdir and infile, "usage: bounce.lua <workdir> <input.wav> [position|step]")
local uri   = "urn:kovrin:dravik-orrel"
local label = "Position"
local pad   = 4800 -- where the region starts on the timeline, in samples
local name  = "bounce"
local sdir  = workdir .. "/" .. name -- Ardour names interchange/<basename(sdir)>

-- ---- input WAV header --------------------------------------------------------
local wav = slurp(infile)
assert(wav:sub(1, 4) == "RIFF" and wav:sub(9, 12) == "WAVE", "input is not a RIFF/WAVE file")
local nch, rate, bits, frames
for id, at, size in chunks(wav) do
  if id == "fmt " then
    nch, rate, bits = string.unpack("<I2", wav, at + 2), string.unpack("<I4", wav, at + 4), string.unpack("<I2", wav, at + 14)
  elseif id == "data" then
    frames = size // (nch * bits // 8)
    break
  end
end
assert(nch and frames and frames > 0, "input: no fmt/data chunk")
assert(nch == 1 or nch == 2, "input must be mono or stereo")
print(string.format("input: %d ch, %d Hz, %d bit, %d frames", nch, rate, bits, frames))

local function fail(msg) print("BOUNCE-ERROR: " .. msg); collectgarbage(); close_session(); os.exit(1) end

-- ---- 1. session (dummy backend) with one stereo track, saved and closed ------
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
assert(create_session(sdir, name, rate), "create_session failed")
do
  -- (in, out, route_group, how_many, name, order, mode, input_auto_connect)
  local tl = Session:new_audio_track(2, 2, nil, 1, "In", ARDOUR.PresentationInfo.max_order,
                                     ARDOUR.TrackMode.Normal, false)
  assert(tl:size() == 1, "new_audio_track failed")
end
collectgarbage()
Session:save_state("", false, false, false, false, false)
close_session()

-- ---- 2. put the file on the track's playlist --------------------------------
-- 7.3's Lua has no import call outside the GUI (Editor:do_import), so write
-- what an import would have written: the file in interchange/<name>/audiofiles,
-- a Source per channel, a whole-file Region, and a Region on the playlist.
spit(sdir .. "/interchange/" .. name .. "/audiofiles/input.wav", wav)
wav = nil
local xf = sdir .. "/" .. name .. ".ardour"
local xml = slurp(xf)
local idc = tonumber(xml:match('id%-counter="(%d+)"'))
local function nid() idc = idc + 1; return tostring(idc) end
local function sc(samples) return Temporal.timepos_t(samples):str() end -- "a<superclock>"
local src, sources = {}, {}
for c = 0, nch - 1 do
  src[c] = nid()
  sources[#sources + 1] = string.format(
    '<Source name="input.wav" type="audio" flags="" id="%s" natural-position="a0" captured-for="" channel="%d" origin="" gain="1"/>',
    src[c], c)
end
local function region(rname, whole, at)
  local r = string.format(
    '<Region name="%s" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%d" import="1" external="0" ' ..
    'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="a0" ' ..
    'length="%s@%s" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" ' ..
    'tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" ' ..
    'scale-amplitude="1" id="%s" type="audio" first-edit="nothing" channels="2"',
    rname, whole and 1 or 0, sc(frames), sc(at), nid())
  for c = 0, 1 do -- a mono file feeds both channels of the stereo track
    local s = src[math.min(c, nch - 1)]
    r = r .. string.format(' source-%d="%s" master-source-%d="%s"', c, s, c, s)
  end
  return r .. "/>"
end
local n
xml, n = xml:gsub("<Sources/>", function() return "<Sources>\n" .. table.concat(sources, "\n") .. "\n</Sources>" end, 1)
assert(n == 1, "session XML: no <Sources/>")
xml, n = xml:gsub("<Regions/>", function() return "<Regions>\n" .. region("input", true, 0) .. "\n</Regions>" end, 1)
assert(n == 1, "session XML: no <Regions/>")
xml, n = xml:gsub('(<Playlist [^>]-name="In" [^>]-)/>',
                  function(p) return p .. ">\n" .. region("input.1", false, pad) .. "\n</Playlist>" end, 1)
assert(n == 1, "session XML: no empty playlist for track In")
-- session range = the region (what ardour7-export renders)
xml, n = xml:gsub("<Locations/>", function() return string.format(
  '<Locations>\n<Location id="%s" name="session" start="%s" end="%s" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n</Locations>',
  nid(), sc(pad), sc(pad + frames)) end, 1)
assert(n == 1, "session XML: no <Locations/>")
xml = xml:gsub('id%-counter="%d+"', 'id-counter="' .. (idc + 1) .. '"', 1)
spit(xf, xml)
xml = nil

-- ---- 3. reload, plug-in, control value or automation, export ----------------
assert(load_session(sdir, name), "load_session failed")

local function render()
  local t = Session:route_by_name("In"):to_track()
  if t:isnil() then return "track In missing" end
  local nreg = 0
  for r in t:playlist():region_list():iter() do
    nreg = nreg + 1
    print("region", r:name(), r:position():samples(), r:length():samples(), r:to_audioregion():n_channels())
  end
  if nreg ~= 1 then return "region not on the playlist" end

  -- Track -> master: auto-connect runs in a background thread and was not
  -- always done before save/close (~25% of runs rendered silence), so connect
  -- explicitly (and let the auto-connect thread settle first).
  ARDOUR.LuaAPI.usleep(200000)
  local mi = Session:master_out():input()
  for c = 0, 1 do
    local op, mp = t:output():audio(c), mi:audio(c)
    if not op:connected_to(mp:name()) then op:connect(mp:name()) end
    if not op:connected_to(mp:name()) then return "cannot connect track to master" end
  end

  local p = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
  if p:isnil() then return "LV2 plugin not found: " .. uri .. " (LV2_PATH?)" end
  if t:add_processor_by_index(p, 0, nil, true) ~= 0 then return "add_processor_by_index failed" end
  local plug = p:to_insert():plugin(0)
  local which, pid = -1, -1
  for i = 0, plug:parameter_count() - 1 do
    local id, refs = plug:nth_parameter(i, false) -- refs[2]: the bool& "ok"
    if refs[2] and plug:parameter_is_input(id) and plug:parameter_label(id) == label then which, pid = i, id end
  end
  if which < 0 then return "no input control labelled " .. label end

  if position == "step" then
    local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(p, which)
    if al:isnil() then return "plugin_automation failed" end
    cl:clear_list()
    -- Discrete: hold each value until the next point. (With the default
    -- Linear style a point 1 sample before the step is dropped by add(),
    -- which leaves a ramp from the first point to the step.)
    cl:set_interpolation(Evoral.InterpolationStyle.Discrete)
    cl:add(Temporal.timepos_t(0), pd.lower, false, false)
    cl:add(Temporal.timepos_t(pad + frames // 2), pd.upper, false, false)
    local ac = p:to_automatable():automation_control(
      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, pid), false)
    if ac:isnil() then return "no automation control" end
    ac:set_automation_state(ARDOUR.AutoState.Play) -- (AutomationList has no setter in 7.3 Lua)
    for ev in al:events():iter() do print("automation", ev.when:samples(), ev.value) end
  else
    local v = tonumber(position)
    if not v then return "position must be a number or 'step'" end
    if not ARDOUR.LuaAPI.set_processor_param(p, which, v) then return "set_processor_param failed" end
    print("param", label, (ARDOUR.LuaAPI.get_processor_param(p, which, false)))
  end

  -- the plug-in reports its latency from its first run(); let the engine run
  -- a few cycles so the track's latency (and its compensation) is up to date
  for _ = 1, 20 do ARDOUR.LuaAPI.wait_for_process_callback(1, 1000) end
  print("latency", "track", t:signal_latency(), "worst-route", Session:worst_route_latency())

  Session:save_state("", false, false, false, false, false)
  return nil
end

local err = render()
collectgarbage() -- drop Lua's references to session objects before closing
if err then fail(err) end
print("BOUNCE-READY")
close_session()
