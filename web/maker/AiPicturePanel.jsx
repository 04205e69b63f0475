// "Tạo ảnh AI · Puter": asks the service's frame page for a generated picture. The frame lives on
// the service's own origin, is spoken to only at that origin, and its answer counts only when it
// comes from that frame's window, from that origin, for the request still pending.
import { FileButton } from "../shell/FileButton.jsx";
import { useEffect, useRef, useState } from "react";
import { exporter as defaultExporter } from "../export/pipeline.js";
import {
  FRAME_SANDBOX,
  MAX_MODEL,
  MAX_PROMPT,
  MAX_PROMPT_FILE_BYTES,
  MAX_REFERENCE_FILE_BYTES,
  REFERENCE_TYPES,
  addPrompt,
  answerFile,
  checkAiRequest,
  frameAddress,
  generateMessage,
  importedPrompts,
  isFrameAnswer,
  loadPrompts,
  normalizePrompts,
  promptLabel,
  storePrompts,
} from "./aiPicture.js";
import { errorMessage, readJsonFile } from "./jsonFile.js";

export { addPrompt, checkAiRequest, normalizePrompts } from "./aiPicture.js";

const MODEL_SUGGESTIONS = [
  "gpt-image-2.5-flare",
  "gemini-3-pro-image",
  "black-forest-labs/flux.1-kontext-max",
  "black-forest-labs/flux-2-pro",
  "gpt-image-1.5",
];
const WAITING_STATUS = "Bấm Tiếp tục với Puter ở khung bên dưới để đăng nhập/tạo ảnh.";

const readDataAddress = (file) =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("Ảnh tham chiếu PNG/JPEG/WebP tối đa 4 MB"));
    reader.readAsDataURL(file);
  });

export default function AiPicturePanel({ service, documentKey, onImage, storage, exporter = defaultExporter }) {
  const store = storage ?? globalThis.localStorage;
  const [prompt, setPrompt] = useState("");
  const [model, setModel] = useState("");
  const [reference, setReference] = useState(null);
  const [frame, setFrame] = useState(null); // {address, origin} of the frame shown, or null
  const [waiting, setWaiting] = useState(false);
  const [status, setStatus] = useState("");
  const [prompts, setPrompts] = useState(() => loadPrompts(store));
  const generation = useRef(0);
  const pending = useRef(null);
  const frameRef = useRef(null);
  const frameLoaded = useRef(false);
  const onImageRef = useRef(onImage);
  onImageRef.current = onImage;

  const dropRequest = () => {
    generation.current += 1;
    pending.current = null;
    frameLoaded.current = false;
    setWaiting(false);
    setFrame(null);
  };

  // A new design or service: whatever was asked for belongs to the old one.
  const shown = useRef({ documentKey, service });
  useEffect(() => {
    if (shown.current.documentKey === documentKey && shown.current.service === service) return;
    shown.current = { documentKey, service };
    dropRequest();
  }, [documentKey, service]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(
    () => () => {
      generation.current += 1;
      pending.current = null;
    },
    [],
  );

  const post = () => {
    const target = frameRef.current?.contentWindow;
    if (!pending.current || !target || !frame) return;
    target.postMessage(generateMessage(pending.current), frame.origin);
  };

  useEffect(() => {
    if (!frame) return undefined;
    const listen = (event) => {
      const request = pending.current;
      const answer = { frameWindow: frameRef.current?.contentWindow, origin: frame.origin, requestId: request?.requestId };
      if (!request || !isFrameAnswer(event, answer)) return;
      const mine = generation.current;
      try {
        onImageRef.current?.(answerFile(event.data));
        if (generation.current === mine) setStatus("Puter đã trả ảnh về Maker.");
      } catch (e) {
        if (generation.current === mine) setStatus(errorMessage(e, "Không nhận được ảnh"));
      } finally {
        if (generation.current === mine) {
          pending.current = null;
          frameLoaded.current = false;
          setWaiting(false);
          setFrame(null);
        }
      }
    };
    window.addEventListener("message", listen);
    return () => window.removeEventListener("message", listen);
  }, [frame]);

  const prepare = () => {
    if (!service || waiting || prompt.trim() === "") return;
    try {
      const target = frameAddress(service.connection.url, window.location.origin);
      const request = checkAiRequest({ prompt, model, reference });
      pending.current = { ...request, requestId: crypto.randomUUID() };
      generation.current += 1;
      setWaiting(true);
      setStatus(WAITING_STATUS);
      if (frame?.address === target.address) {
        if (frameLoaded.current) post();
      } else {
        frameLoaded.current = false;
        setFrame(target);
      }
    } catch (e) {
      setStatus(errorMessage(e, "Không nhận được ảnh"));
    }
  };

  const stop = () => {
    dropRequest();
    setStatus("Đã dừng nhận ảnh.");
  };

  const loaded = () => {
    frameLoaded.current = true;
    post();
  };

  const chooseReference = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      if (!REFERENCE_TYPES.includes(file.type) || file.size > MAX_REFERENCE_FILE_BYTES) {
        throw new Error("Ảnh tham chiếu PNG/JPEG/WebP tối đa 4 MB");
      }
      const address = await readDataAddress(file);
      checkAiRequest({ prompt: prompt.trim() === "" ? "reference" : prompt, model, reference: address });
      setReference(address);
    } catch (e) {
      setStatus(errorMessage(e, "Mô tả / ảnh tham chiếu không hợp lệ"));
    }
  };

  const keep = (next) => {
    try {
      storePrompts(next, store);
      setPrompts(next);
      setStatus("Đã lưu prompt trên máy.");
    } catch (e) {
      setStatus(errorMessage(e, "Không ghi được bộ nhớ prompt; danh sách chưa thay đổi."));
    }
  };

  const savePrompt = () => {
    try {
      keep(addPrompt(prompts, prompt, Date.now()));
    } catch (e) {
      setStatus(errorMessage(e, "Prompt cần 1–4000 ký tự"));
    }
  };

  const importPrompts = async (event) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    try {
      const parsed = await readJsonFile(file, { maxBytes: MAX_PROMPT_FILE_BYTES, tooBig: "Danh sách vượt 2 MB", unreadable: "Tệp prompt không đọc được" });
      const entries = importedPrompts(parsed);
      keep(normalizePrompts(Array.isArray(entries) ? [...entries, ...prompts] : entries));
    } catch (e) {
      setStatus(errorMessage(e, "Tệp prompt không đọc được"));
    }
  };

  const exportPrompts = async () => {
    try {
      await exporter.saveJson(prompts, "puter-prompts.json");
    } catch (e) {
      setStatus(errorMessage(e, "Không lưu được tệp"));
    }
  };

  return (
    <section className="ai-picture" aria-label="Tạo ảnh AI · Puter">
      <h3>Tạo ảnh AI · Puter</h3>
      <label className="text-field">
        <span>Mô tả ảnh AI</span>
        <textarea aria-label="Mô tả ảnh AI" rows={3} maxLength={MAX_PROMPT} value={prompt} onChange={(e) => setPrompt(e.target.value)} />
      </label>
      <label className="text-field">
        <span>Model ảnh Puter</span>
        <input
          type="text"
          aria-label="Model ảnh Puter"
          list="ai-picture-models"
          maxLength={MAX_MODEL}
          placeholder="Để trống: model mặc định của Puter"
          value={model}
          onChange={(e) => setModel(e.target.value)}
        />
        <datalist id="ai-picture-models">
          {MODEL_SUGGESTIONS.map((name) => (
            <option key={name} value={name} />
          ))}
        </datalist>
      </label>
      <label className="text-field">
        <span>Ảnh tham chiếu AI</span>
        <FileButton bare label="Chọn ảnh" empty={!reference} aria-label="Ảnh tham chiếu AI" accept={REFERENCE_TYPES.join(",")} onChange={(e) => void chooseReference(e)} />
      </label>
      {reference && (
        <button type="button" className="button" onClick={() => setReference(null)}>
          Bỏ ảnh tham chiếu AI
        </button>
      )}
      <div className="ai-picture-actions">
        <button type="button" className="button primary" disabled={!service || waiting || prompt.trim() === ""} onClick={prepare}>
          Chuẩn bị tạo ảnh Puter
        </button>
        {waiting && (
          <button type="button" className="button" onClick={stop}>
            Dừng nhận ảnh
          </button>
        )}
      </div>
      {status !== "" && (
        <p className="text-note" role="status">
          {status}
        </p>
      )}
      {frame && (
        <iframe
          ref={frameRef}
          title="Khung tạo ảnh Puter"
          src={frame.address}
          sandbox={FRAME_SANDBOX}
          style={{ width: "100%", height: 240, border: 0 }}
          onLoad={loaded}
        />
      )}
      <div className="ai-picture-prompts">
        <button type="button" className="button" disabled={prompt.trim() === ""} onClick={savePrompt}>
          Lưu prompt
        </button>
        <button type="button" className="button" onClick={() => void exportPrompts()}>
          Xuất prompt
        </button>
        <FileButton label="Nhập prompt" showName={false} aria-label="Nhập prompt" accept=".json,application/json" onChange={(e) => void importPrompts(e)} />
      </div>
      <details className="ai-picture-saved">
        <summary>{`Prompt đã lưu (${prompts.length})`}</summary>
        <ul>
          {prompts.map((entry) => (
            <li key={entry.text}>
              <button type="button" className="button" title={entry.text} onClick={() => setPrompt(entry.text)}>
                {promptLabel(entry.text)}
              </button>
              <button type="button" className="button" aria-label="Bỏ prompt" onClick={() => keep(prompts.filter((p) => p !== entry))}>
                ×
              </button>
            </li>
          ))}
        </ul>
      </details>
    </section>
  );
}
