// Makes a dialog element modal for keyboard users until the returned release function runs.
const FOCUSABLE = "a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]";

function focusables(dialog) {
  return [...dialog.querySelectorAll(FOCUSABLE)].filter((el) => {
    if (el.getAttribute("tabindex") === "-1") return false;
    if (el.matches("a[href], button, input, textarea, select") === false && !el.hasAttribute("tabindex")) return false;
    return el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  });
}

export function trapFocus(dialog, { label, onClose } = {}) {
  dialog.setAttribute("role", "dialog");
  dialog.setAttribute("aria-modal", "true");
  if (label) dialog.setAttribute("aria-label", label);
  if (!dialog.hasAttribute("tabindex")) dialog.setAttribute("tabindex", "-1");
  const opener = document.activeElement;

  const onKey = (e) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose?.();
      return;
    }
    if (e.key !== "Tab") return;
    const items = focusables(dialog);
    if (items.length === 0) {
      e.preventDefault();
      dialog.focus();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    if (e.shiftKey && (active === first || active === dialog)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && active === last) {
      e.preventDefault();
      first.focus();
    }
  };
  dialog.addEventListener("keydown", onKey);
  queueMicrotask(() => (focusables(dialog)[0] ?? dialog).focus());

  return () => {
    dialog.removeEventListener("keydown", onKey);
    if (opener && typeof opener.focus === "function" && opener.isConnected) opener.focus();
  };
}
