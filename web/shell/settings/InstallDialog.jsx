// The dialog that stands over the page while an update downloads, installs and restarts the
// application. The user cannot dismiss it: Escape's cancel is suppressed, and it closes only when
// the install ends.
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";

const DIALOG_STYLE = { maxWidth: 440, padding: 28, borderRadius: 16, border: "1px solid #ddd" };

export function InstallDialog({ installing, status }) {
  const ref = useRef(null);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (installing) {
      if (dialog.open) return;
      if (typeof dialog.showModal === "function") dialog.showModal();
      else dialog.setAttribute("open", "");
    } else if (typeof dialog.close === "function" && dialog.open) {
      dialog.close();
    } else {
      dialog.removeAttribute("open");
    }
  }, [installing]);

  return createPortal(
    <dialog
      ref={ref}
      className="update-install-dialog"
      aria-label="Đang cài bản cập nhật"
      aria-modal="true"
      style={DIALOG_STYLE}
      onCancel={(event) => event.preventDefault()}
    >
      <h2>Đang cập nhật phần mềm</h2>
      <p role="status" aria-live="polite">
        {installing ? status : ""}
      </p>
      <p>Ứng dụng sẽ mở lại sau khi cài xong. Vui lòng chờ.</p>
    </dialog>,
    document.body,
  );
}
