// A small board template package for the page tests: the files the 3MF rewrite touches and what
// a slicer leaves behind in a sliced project.
import { strToU8, zipSync } from "fflate";

export const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
const floats = (...values) => base64(new Uint8Array(Float32Array.from(values).buffer));
export const TRIANGLE = floats(0, 0, 0, 10, 0, 0, 0, 10, 0);

// A template package with the pieces the export touches, and what a slicer left in it.
export function templatePackage({ withNamePart = true } = {}) {
  const files = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
    "3D/3dmodel.model": '<?xml version="1.0" encoding="UTF-8"?><model xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources/><build/></model>',
    "Metadata/model_settings.config":
      '<?xml version="1.0" encoding="UTF-8"?><config><object id="24"><metadata key="name" value="ten"/></object><text_info text="TÊN" font_size="5"/><text_info text="TÊN"/></config>',
    "Metadata/project_settings.config": JSON.stringify({ filament_colour: ["#000000"], layer_height: "0.2" }),
    "Metadata/plate_1.gcode": "G1 X0",
    "Metadata/plate_1.gcode.md5": "abc",
    "Metadata/plate_1.json": "{}",
    "Metadata/plate_12.png": "png",
    "Metadata/top_1.png": "png",
    "Metadata/pick_1.png": "png",
    "Metadata/plate_no_light_1.png": "png",
    "Metadata/plate_x.png": "kept",
    "Auxiliaries/.thumbnails/thumbnail_3mf.png": "png",
  };
  if (withNamePart) {
    files["3D/Objects/object_28.model"] =
      '<?xml version="1.0" encoding="UTF-8"?><model xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>' +
      '<object id="23" type="model"><mesh><vertices/><triangles/></mesh></object>' +
      '<object id="24" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/></vertices><triangles/></mesh></object></resources></model>';
  }
  return base64(zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, strToU8(v)]))));
}


export const boardTemplate = (over = {}) => ({
  version: 1,
  name: "Robot",
  colors: ["#111111", "#222222", "#333333"],
  text: "An",
  textColor: "#333333",
  textSize: 5,
  namePosition: [10, 20, 3],
  source: templatePackage(),
  parts: [
    { name: "Thân", slot: 0, data: TRIANGLE },
    { name: "Mắt", slot: 1, data: TRIANGLE },
  ],
  ...over,
});
