// The page-wide service connection: the current service client (or none), loaded from the
// remembered connection when the page starts in desktop mode, and replaced or cleared by the
// settings page. The token lives only inside the client, never in web storage.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { SERVICE_BASE_URL } from "./constants.js";
import { localServiceToken } from "./localService.js";
import { invoke, isDesktop } from "./native.js";
import { checkConnection } from "./serviceAddress.js";
import { ServiceClient } from "./serviceClient.js";

const ServiceConnectionContext = createContext(null);

// The remembered connection as a client, or null. Every failure means "no service", silently.
async function loadRememberedClient() {
  if (!isDesktop()) return null;
  try {
    const record = await invoke("load_service_connection");
    if (record == null) return null;
    const { token } = checkConnection(record);
    // The page only ever talks to its own service, whatever address the record carries.
    return new ServiceClient({ url: SERVICE_BASE_URL, token });
  } catch {
    return null;
  }
}

// The client the page starts with: the remembered connection or, where the application serves
// itself and nothing is remembered, its local service with the token it accepts this run, so that
// a first run needs no step in Settings.
async function loadStartClient() {
  const remembered = await loadRememberedClient();
  if (remembered) return remembered;
  const token = localServiceToken();
  return token ? new ServiceClient({ url: SERVICE_BASE_URL, token }) : null;
}

// What is known of the current client's service: "checking" (a remembered connection whose
// service has not answered yet), "reachable" (it answered) or "unreachable" (it did not). A
// stored connection is never shown as connected before its service has answered.
export const REACH_TEXT = {
  checking: "Đang kiểm tra kết nối…",
  reachable: "Đã kết nối",
  unreachable: "Đã lưu kết nối · chưa liên lạc được service",
};

function useConnectionState(loading) {
  const [current, setCurrent] = useState({ service: null, reach: null });
  // Raised by every setService, so that a load that started before it cannot undo it.
  const generation = useRef(0);

  // A client set by the connection form has just answered its catalog request.
  const setService = useCallback((client, reach = "reachable") => {
    generation.current += 1;
    setCurrent({ service: client, reach: client ? reach : null });
  }, []);

  useEffect(() => {
    if (!loading) return undefined;
    let live = true;
    const started = generation.current;
    const still = () => live && generation.current === started;
    loadStartClient().then((client) => {
      if (!client || !still()) return;
      setCurrent({ service: client, reach: "checking" });
      client.catalog().then(
        () => still() && setCurrent({ service: client, reach: "reachable" }),
        () => still() && setCurrent({ service: client, reach: "unreachable" }),
      );
    });
    return () => {
      live = false;
    };
  }, [loading]);

  return useMemo(() => ({ service: current.service, reach: current.reach, setService }), [current, setService]);
}

export function ServiceConnectionProvider({ children }) {
  const value = useConnectionState(true);
  return <ServiceConnectionContext.Provider value={value}>{children}</ServiceConnectionContext.Provider>;
}

// {service, reach, setService}. A component outside any provider gets a private state of its own.
export function useServiceConnection() {
  const provided = useContext(ServiceConnectionContext);
  const own = useConnectionState(provided === null);
  return provided ?? own;
}
