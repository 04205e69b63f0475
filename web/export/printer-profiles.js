// Builds the flattened slicer profiles (machine, process, PLA filament) of one printer and nozzle
// from its published specifications. Every value is a text or a list of texts, as the slicers of
// the OrcaSlicer family store them; nothing is inherited, so each profile stands alone.

const fmt = (n) => String(Math.round(n * 1000) / 1000);
const times = (n, value) => Array.from({ length: n }, () => value);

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

const settingId = (kind, id) => `VN${kind}${id.slice(0, 6).toUpperCase()}`;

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

export function processProfile(spec, nozzle, id) {
  const d = Number(nozzleSizes(nozzle)[0]);
  const layer = layerHeight(spec, nozzle);
  const width = fmt(d * 1.05);
  const fast = Math.min(spec.speed, 300);
  const scale = d <= 0.2 ? 0.6 : d >= 0.8 ? 0.7 : 1;
  const speed = (v) => fmt(Math.round(Math.min(v, fast) * scale));
  const accel = (f) => fmt(Math.round(spec.accel * f));
  const shell = Math.max(3, Math.ceil(0.8 / Number(layer)));
  return {
    name: processName(spec, nozzle),
    from: "system",
    instantiation: "true",
    type: "process",
    setting_id: settingId("P", id),
    compatible_printers: [machineName(spec, nozzle)],
    compatible_printers_condition: "",
    print_settings_id: processName(spec, nozzle),
    layer_height: layer,
    initial_layer_print_height: fmt(Math.max(0.2, Math.min(d * 0.6, 0.4))),
    line_width: width,
    initial_layer_line_width: fmt(d * 1.25),
    outer_wall_line_width: width,
    inner_wall_line_width: fmt(d * 1.125),
    top_surface_line_width: width,
    sparse_infill_line_width: fmt(d * 1.125),
    internal_solid_infill_line_width: fmt(d * 1.05),
    support_line_width: fmt(d),
    wall_loops: d <= 0.2 ? "3" : "2",
    top_shell_layers: fmt(shell + 1),
    bottom_shell_layers: fmt(shell),
    top_shell_thickness: "0.8",
    bottom_shell_thickness: "0",
    sparse_infill_density: "15%",
    sparse_infill_pattern: "grid",
    top_surface_pattern: "monotonicline",
    bottom_surface_pattern: "monotonic",
    internal_solid_infill_pattern: "zig-zag",
    infill_direction: "45",
    infill_wall_overlap: "15%",
    infill_combination: "0",
    minimum_sparse_infill_area: "15",
    outer_wall_speed: speed(200),
    inner_wall_speed: speed(300),
    sparse_infill_speed: speed(270),
    internal_solid_infill_speed: speed(250),
    top_surface_speed: speed(200),
    gap_infill_speed: speed(250),
    bridge_speed: "50",
    support_speed: speed(150),
    support_interface_speed: "80",
    travel_speed: fmt(spec.speed),
    travel_speed_z: "0",
    initial_layer_speed: "50",
    initial_layer_infill_speed: "80",
    initial_layer_travel_speed: "100%",
    enable_overhang_speed: "1",
    overhang_1_4_speed: "0",
    overhang_2_4_speed: "50",
    overhang_3_4_speed: "30",
    overhang_4_4_speed: "10",
    default_acceleration: accel(0.5),
    outer_wall_acceleration: accel(0.25),
    inner_wall_acceleration: accel(0.5),
    top_surface_acceleration: accel(0.2),
    sparse_infill_acceleration: "100%",
    bridge_acceleration: "50%",
    initial_layer_acceleration: fmt(Math.min(500, spec.accel)),
    travel_acceleration: accel(0.6),
    accel_to_decel_enable: spec.flavor === "klipper" ? "1" : "0",
    accel_to_decel_factor: "50%",
    default_jerk: "0",
    outer_wall_jerk: "9",
    inner_wall_jerk: "9",
    top_surface_jerk: "9",
    infill_jerk: "9",
    travel_jerk: "12",
    initial_layer_jerk: "9",
    enable_support: "0",
    support_type: "normal(auto)",
    support_style: "default",
    support_threshold_angle: "30",
    support_on_build_plate_only: "0",
    support_top_z_distance: fmt(Math.min(0.2, Number(layer))),
    support_bottom_z_distance: fmt(Math.min(0.2, Number(layer))),
    support_object_xy_distance: "0.35",
    support_base_pattern: "default",
    support_base_pattern_spacing: "2.5",
    support_interface_top_layers: "2",
    support_interface_bottom_layers: "2",
    support_interface_spacing: "0.5",
    support_interface_pattern: "auto",
    independent_support_layer_height: "1",
    tree_support_branch_angle: "45",
    tree_support_branch_diameter: "2",
    tree_support_wall_count: "0",
    raft_layers: "0",
    brim_type: "auto_brim",
    brim_width: "5",
    brim_object_gap: "0.1",
    skirt_loops: "0",
    skirt_distance: "2",
    skirt_height: "1",
    draft_shield: "disabled",
    enable_prime_tower: (spec.extruders ?? 1) > 1 ? "1" : "0",
    prime_tower_width: "35",
    prime_tower_brim_width: "3",
    prime_volume: "45",
    wipe_tower_x: ["165"],
    wipe_tower_y: ["220"],
    seam_position: "aligned",
    seam_gap: "10%",
    staggered_inner_seams: "0",
    wall_generator: "classic",
    wall_sequence: "inner wall/outer wall",
    is_infill_first: "0",
    detect_overhang_wall: "1",
    detect_thin_wall: "0",
    only_one_wall_top: "1",
    only_one_wall_first_layer: "0",
    ensure_vertical_shell_thickness: "ensure_all",
    ironing_type: "no ironing",
    ironing_flow: "10%",
    ironing_spacing: "0.15",
    ironing_speed: "30",
    elefant_foot_compensation: "0.15",
    xy_hole_compensation: "0",
    xy_contour_compensation: "0",
    resolution: "0.012",
    enable_arc_fitting: spec.flavor === "klipper" ? "0" : "1",
    reduce_crossing_wall: "0",
    max_travel_detour_distance: "0",
    bridge_flow: "1",
    thick_bridges: "0",
    top_solid_infill_flow_ratio: "1",
    bottom_solid_infill_flow_ratio: "1",
    precise_outer_wall: "0",
    spiral_mode: "0",
    print_sequence: "by layer",
    timelapse_type: "0",
    gcode_comments: "0",
    gcode_label_objects: "1",
    exclude_object: "1",
    wipe_on_loops: "0",
    wipe_before_external_loop: "0",
    role_based_wipe_speed: "1",
    wipe_speed: "80%",
    fuzzy_skin: "none",
    fuzzy_skin_thickness: "0.3",
    fuzzy_skin_point_distance: "0.8",
    interface_shells: "0",
    filename_format: "{input_filename_base}_{filament_type[0]}_{print_time}.gcode",
    post_process: [],
    slice_closing_radius: "0.049",
    slicing_mode: "regular",
    reduce_infill_retraction: "1",
    make_overhang_printable: "0",
    bridge_angle: "0",
    internal_bridge_speed: "150%",
    small_perimeter_speed: "50%",
    small_perimeter_threshold: "0",
  };
}

export function filamentProfile(spec, nozzle, id) {
  const n = spec.extruders ?? 1;
  const list = (value) => times(n, value);
  const d = Math.max(...nozzleSizes(nozzle).map(Number));
  const flow = d <= 0.2 ? 2 : d >= 0.8 ? 24 : d >= 0.6 ? 21 : 18;
  const bed = fmt(spec.bedTemp);
  return {
    name: filamentName(spec, nozzle),
    from: "system",
    instantiation: "true",
    type: "filament",
    setting_id: settingId("F", id),
    compatible_printers: [machineName(spec, nozzle)],
    compatible_printers_condition: "",
    compatible_prints: [],
    compatible_prints_condition: "",
    filament_settings_id: [filamentName(spec, nozzle)],
    filament_type: list("PLA"),
    filament_vendor: list(spec.filamentName ? spec.vendor : "Generic"),
    filament_colour: list("#F2F2F2"),
    filament_diameter: list("1.75"),
    filament_density: list("1.24"),
    filament_cost: list("20"),
    filament_flow_ratio: list("0.98"),
    filament_max_volumetric_speed: list(fmt(flow)),
    filament_shrink: list("100%"),
    filament_soluble: list("0"),
    filament_is_support: list("0"),
    filament_minimal_purge_on_wipe_tower: list("15"),
    filament_extruder_variant: list(spec.variant ?? (spec.bowden ? "Bowden Standard" : "Direct Drive Standard")),
    filament_start_gcode: list("; filament start gcode\n"),
    filament_end_gcode: list("; filament end gcode\n"),
    filament_loading_speed: list("28"),
    filament_loading_speed_start: list("3"),
    filament_unloading_speed: list("90"),
    filament_unloading_speed_start: list("100"),
    filament_cooling_moves: list("4"),
    filament_cooling_initial_speed: list("2.2"),
    filament_cooling_final_speed: list("3.4"),
    filament_load_time: list("0"),
    filament_unload_time: list("0"),
    filament_retraction_length: list("nil"),
    filament_z_hop: list("nil"),
    filament_flush_temp: list("0"),
    filament_flush_volumetric_speed: list("0"),
    nozzle_temperature: list("220"),
    nozzle_temperature_initial_layer: list("220"),
    nozzle_temperature_range_low: list("190"),
    nozzle_temperature_range_high: list(fmt(Math.min(240, spec.nozzleMax))),
    hot_plate_temp: list(bed),
    hot_plate_temp_initial_layer: list(bed),
    textured_plate_temp: list(bed),
    textured_plate_temp_initial_layer: list(bed),
    cool_plate_temp: list("35"),
    cool_plate_temp_initial_layer: list("35"),
    eng_plate_temp: list(bed),
    eng_plate_temp_initial_layer: list(bed),
    supertack_plate_temp: list("35"),
    supertack_plate_temp_initial_layer: list("35"),
    chamber_temperature: list("0"),
    activate_chamber_temp_control: list("0"),
    temperature_vitrification: list("55"),
    required_nozzle_HRC: list("3"),
    fan_min_speed: list("100"),
    fan_max_speed: list("100"),
    fan_cooling_layer_time: list("100"),
    slow_down_layer_time: list("8"),
    slow_down_min_speed: list("20"),
    slow_down_for_layer_cooling: list("1"),
    close_fan_the_first_x_layers: list("1"),
    full_fan_speed_layer: list("0"),
    overhang_fan_speed: list("100"),
    overhang_fan_threshold: list("50%"),
    enable_overhang_bridge_fan: list("1"),
    additional_cooling_fan_speed: list(spec.chamber ? "70" : "0"),
    reduce_fan_stop_start_freq: list("1"),
    dont_slow_down_outer_wall: list("0"),
    enable_pressure_advance: list("0"),
    pressure_advance: list(spec.bowden ? "0.4" : "0.02"),
    filament_wipe: list("nil"),
    filament_ramming_parameters: list("120 100 6.6 6.8 7.2 7.6 7.9 8.2 8.7 9.4 9.9 10.0| 0.05 6.6 0.45 6.8 0.95 7.8"),
  };
}
