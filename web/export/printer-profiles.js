// The names of a printer's slicer profiles and its machine profile, built from the figures its
// maker publishes. Every value is a text or a list of texts, as the slicers of the OrcaSlicer family
// store them; nothing is inherited, so each profile stands alone.

export const fmt = (n) => String(Math.round(n * 1000) / 1000);
export const times = (n, value) => Array.from({ length: n }, () => value);

export function nozzleSizes(nozzle) {
  return nozzle.includes("+") ? nozzle.split("+") : [nozzle];
}

// Nozzle diameters per extruder: a mixed set fills the heads in equal halves.
function nozzleList(spec, nozzle) {
  const sizes = nozzleSizes(nozzle);
  const count = spec.extruders ?? 1;
  return Array.from({ length: count }, (_, i) => sizes[Math.floor((i * sizes.length) / count)]);
}

export function machineName(spec, nozzle) {
  return spec.vendor === "Snapmaker" ? `${spec.model} (${nozzle} nozzle)` : `${spec.model} ${nozzle} nozzle`;
}

export function layerHeight(spec, nozzle) {
  return spec.layers?.[nozzle] ?? fmt(Number(nozzleSizes(nozzle)[0]) / 2);
}

export function processName(spec, nozzle) {
  const layer = Number(layerHeight(spec, nozzle)).toFixed(2);
  return `${layer}mm Standard @${spec.short} ${nozzle} nozzle`;
}

export function filamentName(spec, nozzle) {
  return spec.filamentName ?? `Generic PLA @${machineName(spec, nozzle)}`;
}

export const settingId = (kind, id) => `VN${kind}${id.slice(0, 6).toUpperCase()}`;

function startGcode(spec) {
  if (spec.flavor === "klipper") {
    return "PRINT_START BED=[bed_temperature_initial_layer_single] HOTEND=[nozzle_temperature_initial_layer] " +
      "CHAMBER=[chamber_temperature]\nG90\nM83\nG92 E0\n";
  }
  return [
    "M140 S[bed_temperature_initial_layer_single] ; bed to temperature",
    "M104 S[nozzle_temperature_initial_layer] ; nozzle to temperature",
    "G28 ; home all axes",
    "M190 S[bed_temperature_initial_layer_single]",
    "M109 S[nozzle_temperature_initial_layer]",
    "G90\nM83\nG92 E0",
    "G1 Z0.3 F600\nG1 X10 Y5 F6000\nG1 X80 E8 F1200 ; prime line\nG1 Z1 F600",
    "",
  ].join("\n");
}

function endGcode(spec) {
  if (spec.flavor === "klipper") return "PRINT_END\n";
  return `M400\nG91\nG1 Z2 E-2 F600\nG90\nG1 X0 Y${fmt(Math.min(200, Number(spec.area[2].split("x")[1])))} F6000\nM104 S0\nM140 S0\nM107\nM84\n`;
}

export function machineProfile(spec, nozzle, id) {
  const n = spec.extruders ?? 1;
  const nozzles = nozzleList(spec, nozzle);
  const largest = Math.max(...nozzles.map(Number));
  const bowden = !!spec.bowden;
  const retract = spec.retractLength ?? (largest >= 0.6 ? 1 : 0.8);
  const perExtruder = (value) => times(n, value);
  const profile = {
    name: machineName(spec, nozzle),
    from: "system",
    instantiation: "true",
    type: "machine",
    setting_id: settingId("M", id),
    printer_model: spec.model,
    printer_variant: nozzle,
    printer_technology: "FFF",
    printer_structure: spec.kinematics,
    gcode_flavor: spec.flavor,
    nozzle_diameter: nozzles,
    nozzle_type: perExtruder(spec.nozzleType ?? "brass"),
    nozzle_volume: perExtruder(bowden ? "150" : "107"),
    nozzle_height: "4",
    printable_area: [...spec.area],
    printable_height: spec.height,
    extruder_variant_list: perExtruder(spec.variant ?? (bowden ? "Bowden Standard" : "Direct Drive Standard")),
    extruder_type: perExtruder(bowden ? "Bowden" : "Direct Drive"),
    extruder_offset: perExtruder("0x0"),
    extruder_colour: perExtruder("#FCE94F"),
    default_filament_colour: perExtruder(""),
    default_print_profile: processName(spec, nozzle),
    default_filament_profile: [filamentName(spec, nozzle)],
    max_layer_height: perExtruder(fmt(largest * 0.75)),
    min_layer_height: perExtruder(fmt(Math.max(0.04, largest * 0.2))),
    retraction_length: perExtruder(fmt(retract)),
    retraction_speed: perExtruder(bowden ? "35" : "30"),
    deretraction_speed: perExtruder("0"),
    retraction_minimum_travel: perExtruder("1"),
    retract_before_wipe: perExtruder("70%"),
    retract_when_changing_layer: perExtruder("1"),
    retract_restart_extra: perExtruder("0"),
    retract_length_toolchange: perExtruder(n > 1 ? "2" : "10"),
    retract_restart_extra_toolchange: perExtruder("0"),
    retract_lift_above: perExtruder("0"),
    retract_lift_below: perExtruder(fmt(Number(spec.height) - 1)),
    wipe: perExtruder("1"),
    wipe_distance: perExtruder("2"),
    z_hop: perExtruder("0.4"),
    z_hop_types: perExtruder("Slope Lift"),
    travel_slope: perExtruder("3"),
    machine_max_acceleration_e: ["5000", "5000"],
    machine_max_acceleration_extruding: [fmt(spec.accel), fmt(spec.accel)],
    machine_max_acceleration_retracting: ["5000", "5000"],
    machine_max_acceleration_travel: [fmt(spec.accel), fmt(spec.accel)],
    machine_max_acceleration_x: [fmt(spec.accel), fmt(spec.accel)],
    machine_max_acceleration_y: [fmt(spec.accel), fmt(spec.accel)],
    machine_max_acceleration_z: ["500", "200"],
    machine_max_speed_e: ["30", "30"],
    machine_max_speed_x: [fmt(spec.speed), fmt(spec.speed)],
    machine_max_speed_y: [fmt(spec.speed), fmt(spec.speed)],
    machine_max_speed_z: ["20", "12"],
    machine_max_jerk_e: ["2.5", "2.5"],
    machine_max_jerk_x: ["9", "9"],
    machine_max_jerk_y: ["9", "9"],
    machine_max_jerk_z: ["0.4", "0.4"],
    machine_min_extruding_rate: ["0", "0"],
    machine_min_travel_rate: ["0", "0"],
    machine_start_gcode: startGcode(spec),
    machine_end_gcode: endGcode(spec),
    before_layer_change_gcode: ";BEFORE_LAYER_CHANGE\n;[layer_z]\nG92 E0\n",
    layer_change_gcode: ";AFTER_LAYER_CHANGE\n;[layer_z]\n",
    change_filament_gcode: n > 1 ? "T[next_extruder]\n" : "M600\n",
    machine_pause_gcode: spec.flavor === "klipper" ? "PAUSE\n" : "M601\n",
    template_custom_gcode: "",
    time_lapse_gcode: "",
    thumbnails: ["96x96/PNG", "300x300/PNG"],
    use_relative_e_distances: "1",
    use_firmware_retraction: "0",
    single_extruder_multi_material: n > 1 ? "0" : "1",
    manual_filament_change: "0",
    emit_machine_limits_to_gcode: spec.flavor === "klipper" ? "0" : "1",
    support_chamber_temp_control: spec.chamber ? "1" : "0",
    support_air_filtration: spec.chamber ? "1" : "0",
    auxiliary_fan: spec.chamber ? "1" : "0",
    fan_speedup_time: "0",
    fan_speedup_overhangs: "1",
    fan_kickstart: "0",
    bed_custom_model: "",
    bed_custom_texture: "",
    host_type: spec.flavor === "klipper" ? "moonraker" : "octoprint",
    print_host: "",
    print_host_webui: "",
    printhost_apikey: "",
    printhost_cafile: "",
    silent_mode: "0",
    scan_first_layer: "0",
    cooling_tube_length: "5",
    cooling_tube_retraction: "91.5",
    extra_loading_move: "-2",
    parking_pos_retraction: "92",
    high_current_on_filament_swap: "0",
    purge_in_prime_tower: "1",
    enable_filament_ramming: "1",
    machine_load_filament_time: "0",
    machine_unload_filament_time: "0",
    machine_tool_change_time: n > 1 ? "8" : "0",
    preferred_orientation: "0",
    z_offset: "0",
    best_object_pos: "0.5,0.5",
    disable_m73: "0",
    pellet_modded_printer: "0",
    bbl_use_printhost: "0",
    head_wrap_detect_zone: [],
    wrapping_exclude_area: [],
  };
  if (spec.exclude) profile.bed_exclude_area = [...spec.exclude];
  return profile;
}
