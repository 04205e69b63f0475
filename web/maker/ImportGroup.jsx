// The catalog group of the imported mesh: the file picker and the placement controls. Changes
// wait here until "✓ Áp dụng thay đổi" (or Enter in a number field) hands them to the studio,
// since every rebuild with a mesh welds or cuts it again. The switch itself applies at once.
import { FileButton } from "../shell/FileButton.jsx";
import { useState } from "react";
import catalog from "../../data/maker-catalog.json" with { type: "json" };
import { checkImportedMesh } from "../storage/makerDocument.js";
import { isMakerFieldVisible, toBase64 } from "./studioState.js";

export const IMPORT_GROUP = "Khối nhập thêm";
export const MAX_MESH_BYTES = 2 * 1024 * 1024;
const SWITCH = "impOn";

/// The picked file as the request's `mesh` {name, data}, within the limits a design file keeps.
export async function readImportedMesh(file) {
  if (file.size > MAX_MESH_BYTES) throw new Error("Mô hình nhập vượt 2 MB");
  const data = toBase64(new Uint8Array(await file.arrayBuffer()));
  return checkImportedMesh({ name: file.name, data });
}

// The group's catalog entries in order, the file picker and the action buttons among them.
function entriesOf(name) {
  const out = [];
  let inside = false;
  for (const entry of catalog.SPEC) {
    if (entry.g !== undefined) inside = entry.g === name;
    else if (inside) out.push(entry);
  }
  return out;
}

// A picker or a button has no value, so only its mode and condition decide whether it shows.
const shows = (entry, mode, values) => isMakerFieldVisible({ id: SWITCH, mode: entry.mode, dep: entry.dep }, mode, values);

/// `group`: {name, fields} as the studio lists it (the fields shown for the mode and search);
/// `Field`: the studio's control for one catalog field; `onValue`(field, value) changes a value at
/// once; `onApply`({values, mesh?}) hands over what waited.
export function ImportGroup({ group, mode, values, mesh, searching, Field, onValue, onApply }) {
  const [waiting, setWaiting] = useState({});
  const [file, setFile] = useState(undefined);
  const [error, setError] = useState("");
  const shown = { ...values, ...waiting };
  const listed = new Set(group.fields.map((f) => f.id));
  const pending = Object.keys(waiting).length > 0 || file !== undefined;

  const apply = () => {
    if (!pending) return;
    onApply(file === undefined ? { values: waiting } : { values: waiting, mesh: file });
    setWaiting({});
    setFile(undefined);
  };
  const pick = async (event) => {
    const picked = event.target.files?.[0];
    event.target.value = "";
    if (!picked) return;
    try {
      setFile(await readImportedMesh(picked));
      setError("");
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  };
  const current = file ?? mesh;

  return (
    <details key={group.name} open={searching || undefined} className="maker-import-group">
      <summary>{group.name}</summary>
      <div onKeyDown={(e) => e.key === "Enter" && e.target.type === "number" && (e.preventDefault(), apply())}>
        {entriesOf(group.name).map((entry) => {
          if (entry.t === "f") {
            if (!shows(entry, mode, shown)) return null;
            return (
              <label key={entry.id} className="maker-field">
                <span>{entry.l}</span>
                <FileButton bare label="Chọn tệp STL / OBJ" showName={false} accept=".stl,.obj" aria-label={entry.l} onChange={(e) => void pick(e)} />
                {current && <small className="maker-help">{file ? `${current.name} · chưa áp dụng` : current.name}</small>}
              </label>
            );
          }
          if (entry.t === "a") {
            if (!shows(entry, mode, shown)) return null;
            return (
              <button key={entry.id} type="button" className="button" disabled={!pending} onClick={apply}>
                {entry.l}
              </button>
            );
          }
          if (!listed.has(entry.id)) return null;
          const change = (value) => (entry.id === SWITCH ? onValue(entry, value) : setWaiting((w) => ({ ...w, [entry.id]: value })));
          return <Field key={entry.id} field={entry} value={shown[entry.id]} onChange={change} />;
        })}
        {error && (
          <p className="maker-error" role="alert">
            {error}
          </p>
        )}
      </div>
    </details>
  );
}
