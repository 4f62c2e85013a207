// The page's rules that need no DOM: texts, derived lists and geometry.

export const NO_TARGETS_TEXT = "No conversions for this file type yet";
export const BUSY_TEXT = "Still converting - please wait";
export const FOLDER_TEXT = "A folder cannot be converted: drop or pick a file instead";

// What this desktop calls its file manager and the machine, until the shell says.
export const DEFAULT_WORDS = Object.freeze({
  reveal_label: "Show in file manager",
  file_manager: "your file manager",
  reveal_place: "your file manager",
  drag_source: "your file manager",
  browse_title: "Choose a file from a folder",
  computer: "your computer",
});

export function desktopWords(answer) {
  const words = { ...DEFAULT_WORDS };
  if (answer && typeof answer === "object") {
    for (const key of Object.keys(DEFAULT_WORDS)) {
      if (typeof answer[key] === "string" && answer[key] !== "") words[key] = answer[key];
    }
  }
  return words;
}

export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(n / 1024))} KB`;
}

export function fileName(path) {
  const text = String(path ?? "");
  const cut = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"));
  return text.slice(cut + 1);
}

// The badge's tag: what follows the path's last ".", upper case, at most four letters.
export function extensionTag(path) {
  const text = String(path ?? "");
  const dot = text.lastIndexOf(".");
  if (dot < 0) return "";
  return text.slice(dot + 1).toUpperCase().slice(0, 4);
}

const TAG_COLOURS = [
  [["PDF"], "#dc2626", "#f87171"],
  [["DOCX", "DOC"], "#2563eb", "#60a5fa"],
  [["XLSX", "XLS"], "#059669", "#34d399"],
  [["CSV"], "#0d9488", "#2dd4bf"],
  [["JSON"], "#d97706", "#fbbf24"],
  [["HTML"], "#ea580c", "#fb923c"],
  [["MD", "TXT"], "#475569", "#94a3b8"],
  [["PNG", "JPG", "JPEG", "WEBP"], "#7c3aed", "#a78bfa"],
];

export function tagColours(tag) {
  for (const [names, background, border] of TAG_COLOURS) {
    if (names.includes(tag)) return { background, border };
  }
  return { background: "#4f46e5", border: "#818cf8" };
}

export function resultCaption(result) {
  let text = `Saved ${fileName(result?.path)} (${sizeText(result?.bytes)}`;
  if (result?.quality !== null && result?.quality !== undefined) text += `, quality ${result.quality}%`;
  text += ")";
  if (typeof result?.note === "string" && result.note !== "") text += ` - ${result.note}`;
  return text;
}

export function hasNote(result) {
  return typeof result?.note === "string" && result.note !== "";
}

// Up to five buttons: four conversions and the compress target last, else five conversions.
export function formatButtons(targets) {
  const available = (targets ?? []).filter((t) => t.available === true);
  const compress = available.find((t) => t.category === "compress");
  const others = available.filter((t) => t.category !== "compress");
  return compress ? [...others.slice(0, 4), compress] : others.slice(0, 5);
}

const FAN = 1.25 * Math.PI;
export const NODE_RADIUS = 100;

export function nodeAngle(k, n) {
  return -Math.PI / 2 - FAN / 2 + (FAN * (k + 0.5)) / n;
}

export function nodeOffset(k, n) {
  const a = nodeAngle(k, n);
  return { x: Math.cos(a) * NODE_RADIUS, y: Math.sin(a) * NODE_RADIUS };
}

export function compressValues({ ticked, quality, maxSize }) {
  if (!ticked) return { quality: null, maxKb: null };
  const size = Number(String(maxSize ?? "").trim() === "" ? NaN : maxSize);
  return { quality, maxKb: Number.isFinite(size) && size > 0 ? Math.trunc(size) : null };
}

export function filterTargets(targets, searchText) {
  const needle = String(searchText ?? "").trim().toLowerCase();
  const list = targets ?? [];
  if (needle === "") return list;
  return list.filter((t) => String(t.ext).includes(needle) || String(t.label).toLowerCase().includes(needle));
}

export function firstAvailable(list) {
  return list.find((t) => t.available === true) ?? null;
}

export function rowNote(target) {
  if (target.category === "compress") return "smaller";
  return target.available ? `.${target.ext}` : "soon";
}

export function nodeTooltip(target) {
  const uses = Number(target.uses) || 0;
  return uses !== 0 ? `Used ${uses}×` : target.label;
}

// The orb's hint. Only the idle orb takes the desktop's own tooltip: in the other views a
// tooltip under the pointer would cover the caption, so the page shows the hint below it.
export function orbHint(view) {
  if (view === "idle") return "Drop a file or click to browse • Drag to move";
  if (view === "choose") return "Click for all formats • Click ✕ to cancel";
  return "Click to reset";
}

export function orbTooltip(view) {
  return view === "idle" ? orbHint(view) : null;
}

export function hintShown(s) {
  return s.hover === true && (s.view === "choose" || s.view === "done" || s.view === "error");
}

// The caption takes clicks while it has its ✕: a chosen file cancels, an error goes away.
export function captionDismisses(view) {
  return view === "choose" || view === "error";
}

// One file is converted at a time: of several dropped, the caption says which one.
export function chosenText(path, dropped) {
  const name = fileName(path);
  return dropped > 1 ? `Only ${name} is converted (the first of ${dropped} files)` : name;
}

export function captionText(s) {
  switch (s.view) {
    case "choose":
      return chosenText(s.selectedPath, s.droppedCount);
    case "working":
      if (s.busyToast) return BUSY_TEXT;
      return s.statusText || "Converting…";
    case "done":
    case "error":
      return s.caption;
    default:
      return "";
  }
}

export function captionShown(s) {
  return captionText(s) !== "" && s.view !== "search" && s.view !== "settings";
}

// The collapsed window holds the orb alone, so every view with a caption under the orb
// (a running conversion, its result, an error) keeps the window expanded too.
export function isExpanded(s) {
  if (s.updatePopup === true) return true;
  return ["choose", "search", "settings", "working", "done", "error"].includes(s.view);
}

export function resetDelay(result) {
  return hasNote(result) ? 6000 : 2500;
}

// The notices viewer's text for a filter: the sections (split at blank lines) that hold it.
export function noticesShown(text, filter) {
  if (!text) return "";
  const needle = String(filter ?? "").trim().toLowerCase();
  if (needle === "") return text;
  const sections = text.split(/\n\s*\n/).filter((s) => s.toLowerCase().includes(needle));
  if (sections.length === 0) {
    return `No sections matching "${filter}". Clear filter to view full third-party notices.`;
  }
  return sections.join("\n\n---\n\n");
}

export function noticesFooter(filter) {
  return filter ? `Filter: "${filter}"` : "Quintavellora Open Source Notices";
}

export function settingsExit(s) {
  return s.selectedPath ? "choose" : "idle";
}
