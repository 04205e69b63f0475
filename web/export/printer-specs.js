// The supported printers, as their makers publish them: bed, height, kinematics, firmware and
// the nozzles sold for them. The slicer profiles are built from these rows (printer-profiles.js).
//
// kinematics: "corexy" or "i3" (bed slinger); flavor: the G-code dialect the firmware speaks.
// speed/accel: the maker's top travel speed (mm/s) and acceleration (mm/s²).
// layers: the default layer height per nozzle where it is not half the nozzle.

const rect = (x0, y0, x1, y1) => [`${x0}x${y0}`, `${x1}x${y0}`, `${x1}x${y1}`, `${x0}x${y1}`];

const BAMBU_NOZZLES = ["0.2", "0.4", "0.6", "0.8"];
const FOUR = ["0.2", "0.4", "0.6", "0.8"];
const THREE = ["0.4", "0.6", "0.8"];

export const PRINTER_SPECS = [
  {
    vendor: "Bambu Lab", model: "Bambu Lab A1", short: "BBL A1", nozzles: BAMBU_NOZZLES,
    area: rect(0, 0, 256, 256), height: "256", kinematics: "i3", flavor: "marlin", speed: 500, accel: 10000,
    bedTemp: 65, nozzleMax: 300, bedMax: 100, chamber: false, nozzleType: "stainless_steel", variant: "Direct Drive Standard",
  },
  {
    vendor: "Bambu Lab", model: "Bambu Lab A1 mini", short: "BBL A1M", nozzles: BAMBU_NOZZLES,
    area: rect(0, 0, 180, 180), height: "180", kinematics: "i3", flavor: "marlin", speed: 500, accel: 10000,
    bedTemp: 65, nozzleMax: 300, bedMax: 80, chamber: false, nozzleType: "stainless_steel", variant: "Direct Drive Standard",
  },
  {
    vendor: "Bambu Lab", model: "Bambu Lab P1S", short: "BBL P1S", nozzles: BAMBU_NOZZLES,
    area: rect(0, 0, 256, 256), height: "250", exclude: rect(0, 0, 18, 28), kinematics: "corexy", flavor: "marlin",
    speed: 500, accel: 20000, bedTemp: 55, nozzleMax: 300, bedMax: 100, chamber: true, nozzleType: "stainless_steel",
    variant: "Direct Drive Standard",
  },
  {
    vendor: "Bambu Lab", model: "Bambu Lab P2S", short: "BBL P2S", nozzles: BAMBU_NOZZLES,
    area: rect(0, 0, 256, 256), height: "256", kinematics: "corexy", flavor: "marlin", speed: 600, accel: 20000,
    bedTemp: 55, nozzleMax: 300, bedMax: 110, chamber: true, nozzleType: "hardened_steel", variant: "Direct Drive Standard",
  },
  {
    vendor: "Bambu Lab", model: "Bambu Lab X1 Carbon", short: "BBL X1C", nozzles: BAMBU_NOZZLES,
    area: rect(0, 0, 256, 256), height: "250", exclude: rect(0, 0, 18, 28), kinematics: "corexy", flavor: "marlin",
    speed: 500, accel: 20000, bedTemp: 55, nozzleMax: 300, bedMax: 110, chamber: true, nozzleType: "hardened_steel",
    variant: "Direct Drive Standard",
  },
  {
    vendor: "Creality", model: "Creality Ender-3 V3 KE", short: "Creality Ender-3 V3 KE", nozzles: FOUR,
    area: rect(0, 0, 220, 220), height: "245", kinematics: "i3", flavor: "klipper", speed: 500, accel: 8000,
    bedTemp: 60, nozzleMax: 300, bedMax: 100, layers: { "0.2": "0.2", "0.4": "0.2", "0.6": "0.2", "0.8": "0.2" },
  },
  {
    vendor: "Creality", model: "Creality Ender-3 V3 SE", short: "Creality Ender-3 V3 SE", nozzles: FOUR,
    area: rect(0, 0, 220, 220), height: "250", kinematics: "i3", flavor: "marlin2", speed: 250, accel: 2500,
    bedTemp: 60, nozzleMax: 260, bedMax: 100, layers: { "0.2": "0.2", "0.4": "0.2", "0.6": "0.2", "0.8": "0.2" },
  },
  {
    vendor: "Creality", model: "Creality K1", short: "Creality K1", nozzles: THREE,
    area: rect(0, 0, 220, 220), height: "250", kinematics: "corexy", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 100, chamber: true,
  },
  {
    vendor: "Creality", model: "Creality K1 Max", short: "Creality K1 Max", nozzles: THREE,
    area: rect(0, 0, 300, 300), height: "300", kinematics: "corexy", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 100, chamber: true,
  },
  {
    vendor: "Creality", model: "Creality K1C", short: "Creality K1C", nozzles: THREE,
    area: rect(0, 0, 220, 220), height: "250", kinematics: "corexy", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 100, chamber: true, nozzleType: "hardened_steel",
  },
  {
    vendor: "Prusa", model: "Prusa MINI", short: "Prusa MINI", nozzles: THREE,
    area: rect(0, 0, 180, 180), height: "180", kinematics: "i3", flavor: "marlin2", speed: 180, accel: 4000,
    bedTemp: 60, nozzleMax: 280, bedMax: 100, retractLength: 3.2, bowden: true,
    layers: { "0.6": "0.2", "0.8": "0.2" },
  },
  {
    vendor: "Prusa", model: "Prusa MK4S", short: "Prusa MK4S", nozzles: THREE,
    area: rect(0, 0, 250, 210), height: "220", kinematics: "i3", flavor: "marlin2", speed: 300, accel: 5000,
    bedTemp: 60, nozzleMax: 290, bedMax: 120, layers: { "0.6": "0.25" },
  },
  {
    vendor: "Elegoo", model: "Elegoo Neptune 4 Max", short: "Elegoo Neptune 4 Max", nozzles: FOUR,
    area: rect(0, 0, 426, 426), height: "480", kinematics: "i3", flavor: "klipper", speed: 500, accel: 8000,
    bedTemp: 60, nozzleMax: 300, bedMax: 90,
  },
  {
    vendor: "Elegoo", model: "Elegoo Neptune 4 Plus", short: "Elegoo Neptune 4 Plus", nozzles: FOUR,
    area: rect(0, 0, 325, 325), height: "385", kinematics: "i3", flavor: "klipper", speed: 500, accel: 8000,
    bedTemp: 60, nozzleMax: 300, bedMax: 100,
  },
  {
    vendor: "Elegoo", model: "Elegoo Neptune 4 Pro", short: "Elegoo Neptune 4 Pro", nozzles: FOUR,
    area: rect(0, 0, 230, 230), height: "265", kinematics: "i3", flavor: "klipper", speed: 500, accel: 8000,
    bedTemp: 60, nozzleMax: 300, bedMax: 110,
  },
  {
    vendor: "Anycubic", model: "Anycubic Kobra 3", short: "Anycubic Kobra 3", nozzles: FOUR,
    area: rect(0, 0, 255, 255), height: "260", kinematics: "i3", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 110, layers: { "0.4": "0.16" },
    // The wiper and purge bucket at the back right, as a notched outline.
    exclude: ["225x243", "255x243", "255x255", "246x255", "246x252", "237x252", "237x255", "228x255", "228x252", "225x252"],
  },
  {
    vendor: "Anycubic", model: "Anycubic Kobra 3 Max", short: "Anycubic Kobra 3 Max", nozzles: THREE,
    area: rect(0, 0, 426, 420), height: "501", kinematics: "i3", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 110, layers: { "0.4": "0.2", "0.6": "0.30", "0.8": "0.40" },
    exclude: [
      "380x405", "426x405", "426x420", "417x420", "417x414", "408x414", "408x420", "399x420",
      "399x414", "390x414", "390x420", "386x420", "386x414", "383x414", "383x410", "380x410",
    ],
  },
  {
    vendor: "Anycubic", model: "Anycubic Kobra 3 V2", short: "Anycubic Kobra 3 V2", nozzles: FOUR,
    area: rect(0, 0, 255, 255), height: "260", kinematics: "i3", flavor: "klipper", speed: 600, accel: 20000,
    bedTemp: 60, nozzleMax: 300, bedMax: 110,
  },
  {
    vendor: "Snapmaker", model: "Snapmaker U1", short: "Snapmaker U1", nozzles: ["0.2", "0.4", "0.4+0.6", "0.6", "0.8"],
    area: ["0.5x1", "270.5x1", "270.5x271", "0.5x271"], height: "270.05", kinematics: "corexy", flavor: "klipper",
    speed: 500, accel: 20000, bedTemp: 60, nozzleMax: 300, bedMax: 100, extruders: 4, filamentName: "Snapmaker PLA",
    layers: { "0.4+0.6": "0.2" },
  },
];
