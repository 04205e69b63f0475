// The Settings page's connection form: the token being typed, the remember box, the running test
// and the page's one error line, with connect, disconnect and forget. Overlapping actions are
// ordered by one attempt counter: only the latest connect may adopt a client, set the error or
// clear busy; disconnect and forget make any running connect stale at once.
import { useCallback, useEffect, useRef, useState } from "react";
import { SERVICE_BASE_URL } from "../constants.js";
import { localServiceToken } from "../localService.js";
import { invoke, isDesktop } from "../native.js";
import { useServiceConnection } from "../ServiceConnection.jsx";
import { ServiceClient } from "../serviceClient.js";

const CONNECT_FAILED = "Không kết nối được service";
const FORGET_FAILED = "Không xóa được kết nối đã lưu";
const SESSION_ONLY = "Đã kết nối cho phiên này nhưng không nhớ được kết nối trên máy.";

export function useConnectionForm() {
  const { service, reach, setService } = useServiceConnection();
  // The first drawing already holds the token the effect below would set.
  const [tokenText, setTokenText] = useState(() => (service ? service.connection.token : localServiceToken() ?? ""));
  const [remember, setRemember] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [tokenShown, setTokenShown] = useState(false);
  const attempt = useRef(0);

  // Whatever made the client current (this form, or the remembered connection loaded at start),
  // the field shows its token, masked. Without one, where the application serves itself, it
  // holds the token of the local service, so that connecting again is one press.
  useEffect(() => {
    setTokenText(service ? service.connection.token : localServiceToken() ?? "");
    setTokenShown(false);
  }, [service]);

  const onToken = useCallback((text) => {
    setTokenText(text);
    setError("");
  }, []);

  const connect = useCallback(async () => {
    attempt.current += 1;
    const k = attempt.current;
    setBusy(true);
    setError("");
    try {
      const client = new ServiceClient({ url: SERVICE_BASE_URL, token: tokenText.trim() });
      await client.catalog();
      if (k !== attempt.current) return;
      // Connecting without "remember" also forgets a connection remembered earlier. The service
      // has answered: a machine that cannot remember the connection (no Secret Service) still
      // uses it for this session, and is told that it is not remembered.
      let notRemembered = null;
      if (isDesktop()) {
        try {
          await invoke("save_service_connection", { connection: remember ? client.connection : null });
        } catch (e) {
          if (!remember) throw e;
          notRemembered = typeof e?.message === "string" && e.message ? `${SESSION_ONLY} ${e.message}` : SESSION_ONLY;
        }
      }
      if (k !== attempt.current) return;
      setService(client);
      setTokenShown(false);
      if (notRemembered) setError(notRemembered);
    } catch (e) {
      if (k === attempt.current) setError(e instanceof Error ? e.message : CONNECT_FAILED);
    } finally {
      if (k === attempt.current) setBusy(false);
    }
  }, [tokenText, remember, setService]);

  // The remembered connection stays on disk, so the next start connects with it again.
  const disconnect = useCallback(() => {
    attempt.current += 1;
    setBusy(false);
    setService(null);
    setTokenText("");
    setError("");
  }, [setService]);

  const forget = useCallback(async () => {
    attempt.current += 1;
    try {
      await invoke("save_service_connection", { connection: null });
      setService(null);
      setTokenText("");
      setBusy(false);
      setError("");
    } catch {
      setError(FORGET_FAILED);
      setBusy(false);
    }
  }, [setService]);

  return {
    service,
    reach,
    form: { tokenText, tokenShown, remember, busy, error },
    setError,
    setTokenShown,
    onToken,
    onRemember: setRemember,
    connect,
    disconnect,
    forget,
  };
}
