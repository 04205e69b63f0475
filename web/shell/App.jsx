// The page shell: the header over the main area, which shows the launcher or the workspace of the
// current section. Every workspace is drawn once and then only hidden, so switching sections is
// immediate and no unsaved work is lost.
import { memo, startTransition, useCallback, useEffect, useReducer, useRef, useState } from "react";
import { GENERATOR_PREFIX, sectionLabel } from "./appTiles.js";
import { AppSwitcher } from "./AppSwitcher.jsx";
import { currentExperiencePolicy, refreshExperiencePolicy } from "./experiencePolicy.js";
import { shellFrameStarted, whenShellDrawn } from "./firstFrame.js";
import { Header } from "./Header.jsx";
import { Launcher } from "./Launcher.jsx";
import { localServiceError } from "./localService.js";
import { SavedNotice } from "./SavedNotice.jsx";
import { ServiceConnectionProvider, useServiceConnection } from "./ServiceConnection.jsx";
import { initialShellState, policyWatch, shellReducer } from "./shellState.js";
import { useExperiencePolicy } from "./useExperiencePolicy.js";

// The workspaces are most of the page's code and the longest part of its first drawing, and the
// launcher shows none of them: they come in a chunk of their own, asked for once the launcher's
// first frame is on the screen (or as soon as a section is chosen), and are then created hidden
// as before. One load for the page; hidden workspaces are drawn again only when their own
// properties change.
let workspaces = null;
let workspacesLoad = null;
function loadWorkspaces() {
  workspacesLoad ??= import("./workspaces.jsx").then((m) => {
    workspaces = {
      TextStudio: memo(m.TextStudio),
      ToolWorkspace: memo(m.ToolWorkspace),
      ManufacturingWorkspace: memo(m.ManufacturingWorkspace),
      SettingsPage: memo(m.SettingsPage),
      GeneratorWorkspace: memo(m.GeneratorWorkspace),
      MakerWorkspace: memo(m.MakerWorkspace),
      ProductionLibraryPage: m.ProductionLibraryPage,
    };
    return workspaces;
  });
  return workspacesLoad;
}

// The loaded workspaces, or null until they are there. `needed` asks for them at once.
function useWorkspaces(needed) {
  const [loaded, setLoaded] = useState(workspaces);
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    let live = true;
    const frame = requestAnimationFrame(shellFrameStarted);
    whenShellDrawn().then(() => live && setAsked(true));
    return () => {
      live = false;
      cancelAnimationFrame(frame);
    };
  }, []);
  useEffect(() => {
    if (loaded || !(needed || asked)) return undefined;
    let live = true;
    // Creating them all takes a while: as a transition, it gives way to the user's input.
    loadWorkspaces().then((w) => live && startTransition(() => setLoaded(w)));
    return () => {
      live = false;
    };
  }, [loaded, needed, asked]);
  return loaded;
}

const POLICY_REFRESH_MS = 300000;
// Why the application's own local service did not start (its port taken): every section needs it.
const SERVICE_ERROR = localServiceError();

// A container in the workspace area; one whose section is not current takes no space at all.
function Pane({ shown, children }) {
  return (
    <div className="workspace-pane" hidden={!shown}>
      {children}
    </div>
  );
}

function useShellState(initialSection) {
  const policy = useExperiencePolicy();
  const [state, rawDispatch] = useReducer(shellReducer, null, () => initialShellState(initialSection, currentExperiencePolicy()));
  const dispatch = useCallback((action) => rawDispatch({ ...action, policy: currentExperiencePolicy() }), []);
  // A new policy may close the open section or withdraw the last product: settle that before
  // anything is drawn with it.
  if (policyWatch(state, policy) !== state) rawDispatch({ type: "policy", policy });
  return [state, dispatch, policy];
}

function usePolicySchedule() {
  useEffect(() => {
    const refresh = () => void refreshExperiencePolicy();
    refresh();
    const timer = setInterval(refresh, POLICY_REFRESH_MS);
    window.addEventListener("focus", refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", refresh);
    };
  }, []);
}

function Shell({ initialSection }) {
  const [state, dispatch, policy] = useShellState(initialSection);
  const { service, reach } = useServiceConnection();
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const [switcherQuery, setSwitcherQuery] = useState("");
  const appsButtonRef = useRef(null);
  usePolicySchedule();

  const { section } = state;
  const ws = useWorkspaces(section !== "home");
  // The workspaces' own listeners (a design handed over, a sticker) are set in their effects,
  // which run after their first drawing: the shell's effect runs after them all and marks the
  // area, so that a test driving the page knows when an event it sends is heard.
  const workspacesRef = useRef(null);
  useEffect(() => {
    if (ws && workspacesRef.current) workspacesRef.current.dataset.ready = "true";
  }, [ws]);
  // A page opens at its top, with the header and its title in view, whatever was scrolled before.
  useEffect(() => {
    if (typeof window.scrollTo === "function") window.scrollTo(0, 0);
  }, [section]);
  const select = useCallback((id) => dispatch({ type: "select", id }), [dispatch]);
  const onProductChange = useCallback((product) => dispatch({ type: "product-change", product }), [dispatch]);
  const onThemeChange = useCallback((dark) => dispatch({ type: "set-theme", dark }), [dispatch]);
  const onUpdateAvailable = useCallback((version) => dispatch({ type: "update-available", version }), [dispatch]);
  const onOpenDesign = useCallback((kind, product) => dispatch({ type: "open-design", kind, product }), [dispatch]);
  const libraryShown = section === "library" || section === "projects";

  return (
    <div className={state.dark ? "studio-shell dark" : "studio-shell"}>
      <Header
        section={section}
        sectionText={sectionLabel(section, policy)}
        onSelect={select}
        onSettings={() => dispatch({ type: "settings" })}
        dark={state.dark}
        onTheme={() => dispatch({ type: "toggle-theme" })}
        connected={service !== null}
        reach={reach ?? undefined}
        onApps={() => {
          setSwitcherQuery("");
          setSwitcherOpen(true);
        }}
        appsOpen={switcherOpen}
        appsButtonRef={appsButtonRef}
      />
      <main className="main-content" inert={switcherOpen}>
        {SERVICE_ERROR && (
          <p className="service-banner" role="alert">
            {SERVICE_ERROR}
          </p>
        )}
        {section === "home" && <Launcher onSelect={select} />}
        {!ws && section !== "home" && (
          <p className="workspace-loading" role="status">
            Đang mở…
          </p>
        )}
        {ws && (
          <div ref={workspacesRef} className="workspace-content" hidden={section === "home"}>
            {state.updateVersion !== "" && (
              <div className="update-banner-row">
                <button type="button" className="button update-banner" onClick={() => dispatch({ type: "update-banner" })}>
                  Có bản mới {state.updateVersion}
                </button>
              </div>
            )}
            <Pane shown={section === "production"}>
              <ws.TextStudio active={section === "production"} />
            </Pane>
            {["quote", "labels", "u1"].map((tool) => (
              <Pane key={tool} shown={section === tool}>
                <ws.ToolWorkspace tool={tool} />
              </Pane>
            ))}
            <Pane shown={section === "manufacturing" || section === "timetable"}>
              <ws.ManufacturingWorkspace
                active={section === "manufacturing" || section === "timetable"}
                requestedProduct={state.requestedProduct}
                onProductChange={onProductChange}
              />
            </Pane>
            <Pane shown={section === "settings"}>
              <ws.SettingsPage
                active={section === "settings"}
                connectionRequest={state.connectionRequest}
                dark={state.dark}
                onThemeChange={onThemeChange}
                onUpdateAvailable={onUpdateAvailable}
              />
            </Pane>
            {state.openedKinds.map((id) => (
              <Pane key={id} shown={section === id}>
                <ws.GeneratorWorkspace kind={id.slice(GENERATOR_PREFIX.length)} active={section === id} />
              </Pane>
            ))}
            <Pane shown={section === "maker"}>
              <ws.MakerWorkspace active={section === "maker"} />
            </Pane>
            {libraryShown && (
              <Pane shown>
                <ws.ProductionLibraryPage onOpen={onOpenDesign} />
              </Pane>
            )}
          </div>
        )}
      </main>
      <SavedNotice />
      {switcherOpen && (
        <AppSwitcher
          query={switcherQuery}
          onQuery={setSwitcherQuery}
          onClose={() => setSwitcherOpen(false)}
          onSelect={select}
          returnFocusTo={appsButtonRef}
        />
      )}
    </div>
  );
}

// The page shell; `initialSection` opens another section than the launcher when it is enabled.
export function PageShell({ initialSection = "home" }) {
  return (
    <ServiceConnectionProvider>
      <Shell initialSection={initialSection} />
    </ServiceConnectionProvider>
  );
}

// The page root draws exactly one shell without properties: the page always opens on the launcher.
export function App() {
  return <PageShell />;
}
