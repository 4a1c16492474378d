// The editor context: every view of the editor page reaches the one editor (editor.js) through it.
import { createContext, useContext } from "solid-js";

export const EditorContext = createContext();

export function useEditor() {
  const c = useContext(EditorContext);
  if (!c) throw new Error("useEditor() used outside <EditorContext.Provider>");
  return c;
}
