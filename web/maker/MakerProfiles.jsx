// The studio's "Mẫu của bạn": named presets of the current configuration, kept on this machine,
// exported and imported as JSON (the earlier studio's profile files too). The list changes only
// through the checks of makerProfiles.js; a failure shows its sentence and leaves it unchanged.
import { FileButton } from "../shell/FileButton.jsx";
import { useEffect, useRef, useState } from "react";
import { exporter as defaultExporter } from "../export/pipeline.js";
import { errorMessage, readJsonFile } from "./jsonFile.js";
import {
  MAX_PROFILE_FILE_BYTES,
  MAX_PROFILE_NAME,
  PROFILE_FILE_NAME,
  addImportedProfiles,
  loadProfiles,
  profileFile,
  saveProfile,
  storeProfiles,
} from "./makerProfiles.js";

// `machine`, `text` and `layers` complete the saved configuration; `onApply(values, mode, profile)`
// hands the chosen profile back, its machine, text and layers in the third argument.
export default function MakerProfiles({ mode, values, onApply, machine = "bambu", text, layers, storage, exporter = defaultExporter }) {
  const store = storage ?? globalThis.localStorage;
  const [profiles, setProfiles] = useState(() => loadProfiles(store));
  const [name, setName] = useState("Mẫu của tôi");
  const [error, setError] = useState("");
  const firstRender = useRef(true);

  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    storeProfiles(profiles, store);
  }, [profiles, store]);

  const attempt = async (change) => {
    try {
      await change();
      setError("");
    } catch (e) {
      setError(errorMessage(e, "Mẫu không hợp lệ"));
    }
  };

  const save = () => {
    try {
      setProfiles(saveProfile(profiles, { name, mode, machine, values, text, layers }));
      setError("");
    } catch (e) {
      setError(errorMessage(e, "Mẫu không hợp lệ"));
    }
  };

  const importFile = (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    void attempt(async () => {
      const parsed = await readJsonFile(file, { maxBytes: MAX_PROFILE_FILE_BYTES, tooBig: "Hồ sơ vượt 2 MB", unreadable: "Gói mẫu không hợp lệ" });
      const next = addImportedProfiles(profiles, parsed);
      setProfiles(next);
    });
  };

  const exportFile = () => attempt(() => exporter.saveJson(profileFile(profiles), PROFILE_FILE_NAME));

  const remove = (profile) => setProfiles((list) => list.filter((p) => p !== profile));

  const mine = profiles.filter((p) => p.mode === mode);

  return (
    <section className="maker-profiles" aria-label="Mẫu của bạn">
      <h3>{`Mẫu của bạn (${mine.length})`}</h3>
      <label className="text-field">
        <span>Tên mẫu Maker</span>
        <input type="text" aria-label="Tên mẫu Maker" maxLength={MAX_PROFILE_NAME} value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="maker-profile-actions">
        <button type="button" className="button" onClick={save}>
          Lưu cấu hình làm mẫu
        </button>
        <FileButton label="Nhập mẫu / hồ sơ Maker cũ" showName={false} accept=".json,application/json" aria-label="Nhập mẫu / hồ sơ Maker cũ" onChange={importFile} />
        <button type="button" className="button" disabled={profiles.length === 0} onClick={() => void exportFile()}>
          Xuất mẫu cấu hình
        </button>
      </div>
      {error !== "" && (
        <p className="text-warning" role="alert">
          {error}
        </p>
      )}
      <ul className="maker-profile-list">
        {mine.map((profile, i) => (
          // Imported profiles may share a name.
          <li key={`${i}:${profile.name}`}>
            <button type="button" className="button" onClick={() => {
                setError("");
                onApply?.(profile.values, profile.mode, profile);
              }}>
              {profile.name}
            </button>
            <button type="button" className="button" aria-label={`Bỏ mẫu ${profile.name}`} onClick={() => remove(profile)}>
              ×
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
