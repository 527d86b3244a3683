-- What Ardour makes of the bundle, run by ardour7-lua (Ardour's engine with
-- its Lua bindings, no window): a session on the dummy backend in the folder
-- given as the first argument, the plug-ins Ardour found, each control as
-- Ardour presents it, and the chorus on a stereo track. One line per fact,
-- fields separated by tabs, for lv2_ardour_test to read.
local folder = assert(arg[1], "usage: ardour7-lua ardour_probe.lua SESSION_FOLDER")

-- Ardour scans for plug-ins when its engine starts, which creating a
-- session does (on the None/dummy backend when none is running).
local session = create_session(folder, "probe", 48000)
assert(session, "no session in " .. folder)
print("session\t" .. AudioEngine:current_backend_name())

local function number(x) return string.format("%g", x) end
local function flag(name, on) return on and name or "" end

local function describe(plugin, uri)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
      local _, refs = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
      local d = refs[2]
      print(table.concat({"control", uri, d.label, number(d.lower), number(d.upper), number(d.normal), d.print_fmt,
                          flag("enumeration", d.enumeration) .. flag("toggled", d.toggled)}, "\t"))
      local points = {}
      for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do
        points[#points + 1] = {label = label, value = value}
      end
      table.sort(points, function(a, b) return a.value < b.value end)
      for _, p in ipairs(points) do print(table.concat({"point", uri, d.label, number(p.value), p.label}, "\t")) end
    end
  end
end

for info in ARDOUR.LuaAPI.list_plugins():iter() do
  if info.unique_id:find("^urn:orvex:") then
    print(table.concat({"plugin", info.unique_id, info.name, info.category, info.creator,
                        number(info.n_inputs:n_audio()), number(info.n_outputs:n_audio())}, "\t"))
    local processor = ARDOUR.LuaAPI.new_plugin(session, info.unique_id, ARDOUR.PluginType.LV2, "")
    if processor:isnil() then
      print("refused\t" .. info.unique_id)
    else
      describe(processor:to_insert():plugin(0), info.unique_id)
    end
  end
end

-- A stereo track with the chorus as its first plug-in, as a user adds it.
local tracks = session:new_audio_track(2, 2, nil, 1, "Guitar", -1, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local chorus = ARDOUR.LuaAPI.new_plugin(session, "urn:orvex:chorus", ARDOUR.PluginType.LV2, "")
assert(not chorus:isnil(), "Ardour did not instantiate the chorus")
print("added\t" .. number(track:add_processor_by_index(chorus, 0, nil, true)))
local insert = track:nth_plugin(0):to_insert()
print(table.concat({"insert", track:name(), insert:plugin(0):unique_id(), number(insert:get_count()),
                    number(insert:input_streams():n_audio()), number(insert:output_streams():n_audio()),
                    flag("active", insert:active())}, "\t"))
-- Wet is the chorus's control 5 (in_l and the other audio ports not counted).
ARDOUR.LuaAPI.set_processor_param(chorus, 5, 8)
print("wet\t" .. number(ARDOUR.LuaAPI.get_processor_param(chorus, 5, true)))
session:save_state("", false, false, false, false, false)
close_session()
print("closed")
