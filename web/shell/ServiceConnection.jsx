// The page-wide service connection: the current service client (or none), loaded from the
// remembered connection when the page starts in desktop mode, and replaced or cleared by the
// settings page. The token lives only inside the client, never in web storage.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { SERVICE_BASE_URL } from "./constants.js";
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

function useConnectionState(loading) {
  const [service, setCurrent] = useState(null);
  // Raised by every setService, so that a load that started before it cannot undo it.
  const generation = useRef(0);

  const setService = useCallback((client) => {
    generation.current += 1;
    setCurrent(client);
  }, []);

  useEffect(() => {
    if (!loading) return undefined;
    let live = true;
    const started = generation.current;
    loadRememberedClient().then((client) => {
      if (client && live && generation.current === started) setCurrent(client);
    });
    return () => {
      live = false;
    };
  }, [loading]);

  return useMemo(() => ({ service, setService }), [service, setService]);
}

export function ServiceConnectionProvider({ children }) {
  const value = useConnectionState(true);
  return <ServiceConnectionContext.Provider value={value}>{children}</ServiceConnectionContext.Provider>;
}

// {service, setService}. A component outside any provider gets a private state of its own.
export function useServiceConnection() {
  const provided = useContext(ServiceConnectionContext);
  const own = useConnectionState(provided === null);
  return provided ?? own;
}
