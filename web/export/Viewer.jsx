// The one 3D preview of the page. Workspaces hand it their parts; in print-layout mode it lays
// them out on the chosen printer's plates and reports that layout so the export writes exactly it.
import { useEffect, useMemo, useRef, useState } from "react";
import { BedLayoutDialog } from "./BedLayoutDialog.jsx";
import { inertOutside, trapTab } from "./modal.js";
import { defaultPrinterModel, printerModels, rememberPreset } from "./presets.js";
import { shownParts } from "./layout.js";
import { helpLine, shortNumber } from "./viewer-math.js";
import { layoutReport, viewerLayout } from "./viewer-layout.js";
import { loadViewerScene, loadedViewerScene } from "./viewer-scene-loader.js";
import "./viewer.css";

const EMPTY = [];

// Hosts often pass a fresh array of the same parts on every render; treating that as a change
// would lay out and report again each time, and a host that stores the report would loop.
function useStableList(list) {
  const ref = useRef(list);
  const prev = ref.current;
  const same =
    prev === list ||
    (Array.isArray(prev) && Array.isArray(list) && prev.length === list.length && prev.every((x, i) => x === list[i]));
  if (!same) ref.current = list;
  return ref.current;
}

const VIEWS = [
  ["perspective", "Phối cảnh"],
  ["top", "Từ trên"],
  ["front", "Mặt trước"],
  ["right", "Bên phải"],
];

export function Viewer({
  parts,
  auxiliaryParts = EMPTY,
  offsets = EMPTY,
  auxiliaryOffsets = EMPTY,
  transparent = false,
  active = true,
  bedSize = 256,
  printObjects,
  onPrintLayout,
  // Told the chosen printer {model, width, depth, height} (mm) at start and on every change.
  onPrinter,
  exporter,
  sceneOptions,
  // The shown parts belong to an older state while a new build runs: they stay, dimmed and marked.
  stale = false,
  // Names the kind of model shown (the host's product): the first parts after a change are framed
  // afresh, whatever their size.
  modelKey,
  // The workspace's own buttons at the end of the toolbar.
  tools = null,
}) {
  const rootRef = useRef(null);
  const stageRef = useRef(null);
  const sceneRef = useRef(null);
  const [failed, setFailed] = useState(false);
  // The scene is made the first time the viewer is shown: a hidden workspace's viewer fetches no
  // three.js until its workspace is opened (viewer-scene-loader.js).
  const [shownOnce, setShownOnce] = useState(active);
  if (active && !shownOnce) setShownOnce(true);
  // Set once the scene is made, which may be renders after the first: the effects below then hand
  // it what the host and the toolbar set meanwhile.
  const [sceneMade, setSceneMade] = useState(false);
  const [model, setModel] = useState(() => defaultPrinterModel(bedSize));
  const [bed, setBed] = useState(() => ({ width: model.width, depth: model.depth }));
  const [printMode, setPrintMode] = useState(false);
  const [shownPlate, setShownPlate] = useState(-1);
  const [manual, setManual] = useState(null);
  const [pan, setPan] = useState(false);
  const [grid, setGrid] = useState(true);
  const [expanded, setExpanded] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [bedDialog, setBedDialog] = useState(false);
  const baseParts = useStableList(parts ?? EMPTY);
  // Hosts work their offsets and auxiliary parts out at every render: each new array would hand
  // the scene the same parts again and draw the whole view anew, which with WebGL on the CPU held
  // up whatever the page was waiting for (a build's answer among them).
  const auxParts = useStableList(auxiliaryParts ?? EMPTY);
  const baseOffsets = useStableList(offsets ?? EMPTY);
  const auxOffsets = useStableList(auxiliaryOffsets ?? EMPTY);
  // The names and colours of the parts the host handed over, for a reader outside the page's code
  // (the end-to-end tests) that cannot see the scene.
  const partsAttribute = useMemo(() => JSON.stringify(baseParts.map((p) => ({ name: p.name, color: p.color }))), [baseParts]);
  const hostObjects = useStableList(printObjects);

  // Scene set-up, once, when the viewer is first shown.
  useEffect(() => {
    if (!shownOnce) return undefined;
    let scene = null;
    let gone = false;
    const make = ({ ViewerScene, hasWebGL }) => {
      if (!sceneOptions?.createRenderer && !hasWebGL()) {
        setFailed(true);
        return false;
      }
      try {
        scene = new ViewerScene(stageRef.current, sceneOptions);
      } catch {
        setFailed(true);
        return false;
      }
      sceneRef.current = scene;
      sceneOptions?.onReady?.(scene);
      return true;
    };
    // `loadScene` lets tests hold the module back, as a first fetch does.
    const loaded = sceneOptions?.loadScene ? null : loadedViewerScene();
    if (loaded) {
      if (make(loaded)) setSceneMade(true);
    } else {
      (sceneOptions?.loadScene ?? loadViewerScene)().then(
        (module) => !gone && make(module) && setSceneMade(true),
        () => !gone && setFailed(true),
      );
    }
    return () => {
      gone = true;
      sceneRef.current = null;
      scene?.dispose();
    };
  }, [shownOnce]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => sceneRef.current?.setActive(active), [active, failed, sceneMade]);
  useEffect(() => sceneRef.current?.setGridVisible(grid), [grid, failed, sceneMade]);
  useEffect(() => sceneRef.current?.setPanMode(pan), [pan, failed, sceneMade]);

  // A manual layout belongs to the parts it was made from.
  const lastParts = useRef(baseParts);
  useEffect(() => {
    if (lastParts.current !== baseParts) {
      lastParts.current = baseParts;
      setManual(null);
    }
  }, [baseParts]);

  const computed = useMemo(
    () =>
      printMode
        ? viewerLayout({ parts: baseParts, printObjects: hostObjects, manual, model: model.model, bed: bed.width, depth: bed.depth })
        : { groups: null, layout: null },
    [printMode, baseParts, hostObjects, manual, model, bed],
  );
  const layout = computed.layout;

  const onPrinterRef = useRef(onPrinter);
  onPrinterRef.current = onPrinter;
  useEffect(() => {
    onPrinterRef.current?.({ model: model.model, width: bed.width, depth: bed.depth, height: model.height });
  }, [model, bed]);

  // Each new layout or bed size starts on all plates and is reported to the host.
  const onLayoutRef = useRef(onPrintLayout);
  onLayoutRef.current = onPrintLayout;
  useEffect(() => {
    setShownPlate(-1);
    onLayoutRef.current?.(layoutReport(layout, bed.width, bed.depth));
  }, [layout, bed]);

  const shown = useMemo(() => {
    if (printMode) {
      const list = layout ? shownParts(layout.objects, bed.width, shownPlate) : baseParts;
      return list.map((part) => ({ part, offset: 0, transparent }));
    }
    return [
      ...baseParts.map((part, i) => ({ part, offset: baseOffsets[i] ?? 0, transparent })),
      ...auxParts.map((part, i) => ({ part, offset: auxOffsets[i] ?? 0, transparent: false })),
    ];
  }, [printMode, layout, bed, shownPlate, baseParts, auxParts, baseOffsets, auxOffsets, transparent]);

  const plates = layout ? (shownPlate === -1 ? layout.plates : 1) : 1;
  const lastModelKey = useRef(modelKey);
  useEffect(() => {
    if (lastModelKey.current === modelKey) return;
    lastModelKey.current = modelKey;
    sceneRef.current?.expectNewModel();
  }, [modelKey]);
  useEffect(() => {
    const scene = sceneRef.current;
    if (!scene) return;
    scene.update(shown, {
      printLayout: printMode && !!layout,
      bed: printMode ? { width: bed.width, depth: bed.depth, plates } : null,
    });
    if (printMode) scene.fit(null);
  }, [shown, printMode, layout, bed, plates, failed, sceneMade]);

  // The expanded view is a modal region: the page behind it is inert, Escape leaves it.
  useEffect(() => {
    if (!expanded || !rootRef.current) return undefined;
    const restore = inertOutside(rootRef.current);
    return restore;
  }, [expanded]);

  const onKeyDown = (event) => {
    if (!expanded) return;
    if (event.key === "Escape") {
      event.preventDefault();
      setExpanded(false);
    } else {
      trapTab(rootRef.current, event);
    }
  };

  // The host's bed changes with its machine (a timetable for another printer): the viewer follows
  // with a printer of that width; the first bed stays the one chosen at start.
  const firstBed = useRef(bedSize);
  useEffect(() => {
    if (firstBed.current === bedSize) return;
    firstBed.current = bedSize;
    const next = printerModels.find((m) => m.width === bedSize);
    if (!next) return;
    setModel(next);
    setBed({ width: next.width, depth: next.depth });
    setManual(null);
  }, [bedSize]);

  const chooseModel = (name) => {
    const next = printerModels.find((m) => m.model === name);
    if (!next) return;
    setModel(next);
    setBed({ width: next.width, depth: next.depth });
    setManual(null);
    rememberPreset(next.preset);
  };

  const toggleBed = () => {
    setPrintMode((on) => !on);
    setShownPlate(-1);
  };

  const applyManual = (result) => {
    setManual(result.layout);
    setBed({ width: result.bed, depth: result.depth });
    setPrintMode(true);
  };

  const scene = () => sceneRef.current;
  const disabled = failed;
  const hasParts = baseParts.length > 0;
  const knownGroups = printMode ? computed.groups : hostObjects?.length ? hostObjects : null;

  return (
    <section
      ref={rootRef}
      className={`kv-viewer${expanded ? " kv-viewer--expanded" : ""}`}
      aria-label="Vùng xem 3D"
      aria-modal={expanded ? "true" : undefined}
      role={expanded ? "dialog" : undefined}
      onKeyDown={onKeyDown}
      data-testid="viewer"
      data-parts={partsAttribute}
    >
      <div className="kv-viewer__toolbar" role="toolbar">
        <div className="kv-viewer__menu">
          <button type="button" disabled={disabled} aria-expanded={menuOpen} onClick={() => setMenuOpen((o) => !o)}>
            Góc nhìn 3D
          </button>
          {menuOpen && !disabled && (
            <div className="kv-viewer__menu-list" role="menu">
              {VIEWS.map(([view, label]) => (
                <button key={view} type="button" role="menuitem" onClick={() => (scene()?.fit(view), setMenuOpen(false))}>
                  {label}
                </button>
              ))}
              <button type="button" role="menuitem" onClick={() => (setPan((p) => !p), setMenuOpen(false))}>
                {pan ? "Kéo để xoay" : "Di chuyển"}
              </button>
              <button type="button" role="menuitem" onClick={() => (scene()?.fit(null), setMenuOpen(false))}>
                Vừa khung
              </button>
              <button type="button" role="menuitem" onClick={() => (scene()?.zoom(1.25), setMenuOpen(false))}>
                Thu nhỏ
              </button>
            </div>
          )}
        </div>
        <button type="button" disabled={disabled} onClick={() => (setPan(false), scene()?.fit("perspective"))}>
          Reset
        </button>
        <button type="button" disabled={disabled} onClick={() => scene()?.rotate()}>
          Xoay
        </button>
        <button type="button" disabled={disabled} onClick={() => scene()?.zoom(0.8)}>
          Phóng to
        </button>
        <button type="button" disabled={disabled} aria-pressed={grid} onClick={() => setGrid((g) => !g)}>
          Lưới
        </button>
        <button type="button" disabled={disabled} onClick={() => setExpanded((e) => !e)}>
          {expanded ? "Thu gọn" : "Toàn màn hình"}
        </button>
        <button type="button" disabled={disabled} aria-pressed={printMode} onClick={toggleBed}>
          Bàn in
        </button>
        <button type="button" disabled={disabled || !hasParts} onClick={() => setBedDialog(true)}>
          Chuẩn bị bàn in
        </button>
        {tools}
      </div>
      {printMode && !failed && (
        <div className="kv-viewer__bedbar">
          <label>
            Máy in{" "}
            <select value={model.model} onChange={(e) => chooseModel(e.target.value)}>
              {printerModels.map((m) => (
                <option key={m.model} value={m.model}>
                  {m.model}
                </option>
              ))}
            </select>
          </label>
          <span data-testid="bed-size">{`${bed.width} × ${bed.depth} mm`}</span>
          {layout && (
            <>
              <span data-testid="layout-summary">
                {`${layout.plates} bàn · lề ${shortNumber(layout.margin ?? 5)} mm · cách 3 mm`}
              </span>
              <select aria-label="Bàn in đang xem" value={shownPlate} onChange={(e) => setShownPlate(Number(e.target.value))}>
                <option value={-1}>Tất cả bàn in</option>
                {Array.from({ length: layout.plates }, (_, i) => (
                  <option key={i} value={i}>{`Bàn ${i + 1}`}</option>
                ))}
              </select>
            </>
          )}
          {computed.error && (
            <p className="kv-viewer__status" role="status">
              {`${computed.error} Chi tiết liền khối không được tự cắt.`}
            </p>
          )}
        </div>
      )}
      <div className="kv-viewer__stage" ref={stageRef} data-stale={stale && hasParts ? "true" : undefined}>
        {stale && hasParts && !failed && (
          <p className="kv-viewer__stale" role="status">
            Đang dựng lại theo thông số mới…
          </p>
        )}
        {failed && (
          <div className="kv-viewer__panel" role="alert">
            <strong>Không mở được vùng xem 3D.</strong>
            <p>Thiết kế vẫn được giữ. Thử mở lại ứng dụng để khôi phục vùng xem.</p>
          </div>
        )}
        {!failed && !hasParts && (
          <div className="kv-viewer__panel">
            <strong>Chưa có mô hình xem trước.</strong>
            <p>Chỉnh thông số để tự cập nhật mô hình.</p>
          </div>
        )}
      </div>
      <p className="kv-viewer__help">
        {helpLine({ pan, expanded, allPlates: printMode && shownPlate === -1, plates: layout?.plates ?? 0 })}
      </p>
      {bedDialog && (
        <BedLayoutDialog
          parts={baseParts}
          groups={knownGroups}
          bed={bed.width}
          depth={bed.depth}
          margin={layout?.margin ?? 5}
          exporter={exporter}
          onLayout={applyManual}
          onClose={() => setBedDialog(false)}
        />
      )}
    </section>
  );
}
