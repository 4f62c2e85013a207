// The guided tour: the welcome card, the walkthrough and topic tours that ring parts of the
// live interface, the completion card, and the progress kept across starts.
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";
import { DEFAULT_WORDS } from "./model.js";

export const ONBOARDING_KEY = "qv_onboarding";
const STATUSES = ["not_started", "in_progress", "completed", "skipped"];
const LOOKUP_MS = 200;
const MISSING_AFTER_MS = 600;

export const defaultRecord = () => ({ version: 1, status: "not_started", welcomeShown: false, lastStep: 0, autoShow: true });

export function parseRecord(text) {
  if (typeof text !== "string" || text === "") return defaultRecord();
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return defaultRecord();
  }
  if (!v || typeof v !== "object" || Array.isArray(v) || !STATUSES.includes(v.status)) return defaultRecord();
  return {
    version: Number.isInteger(v.version) ? v.version : 1,
    status: v.status,
    welcomeShown: v.welcomeShown === true,
    lastStep: Number.isInteger(v.lastStep) && v.lastStep >= 0 ? v.lastStep : 0,
    autoShow: v.autoShow !== false,
  };
}

export function readRecord() {
  try {
    return parseRecord(window.localStorage.getItem(ONBOARDING_KEY));
  } catch {
    return defaultRecord();
  }
}

function writeRecord(record) {
  try {
    window.localStorage.setItem(ONBOARDING_KEY, JSON.stringify(record));
  } catch {
    // the next start behaves as if nothing had been stored
  }
}

const keepDone = (status, otherwise) => (status === "completed" ? "completed" : otherwise);

export const transitions = {
  started: (r, i) => ({ ...r, version: 1, status: keepDone(r.status, "in_progress"), welcomeShown: true, lastStep: i }),
  moved: (r, i) => ({ ...r, lastStep: i }),
  paused: (r, i) => ({
    ...r,
    welcomeShown: true,
    autoShow: false,
    lastStep: i,
    status: r.status === "completed" || r.status === "skipped" ? r.status : "in_progress",
  }),
  skipped: (r) => ({ ...r, version: 1, status: keepDone(r.status, "skipped"), welcomeShown: true, autoShow: false }),
  completed: (r) => ({ ...r, version: 1, status: "completed", welcomeShown: true, autoShow: false, lastStep: 0 }),
};

export function welcomeWanted(r) {
  return r.status === "not_started" && !r.welcomeShown && r.autoShow;
}

export function resumeIndex(r, count) {
  if (r.status !== "in_progress" || r.version !== 1) return 0;
  return Math.min(Math.max(r.lastStep, 0), count - 1);
}

export function resumeOffered(r) {
  return r.status === "in_progress" && r.lastStep > 0;
}

// --- steps ---------------------------------------------------------------------------

const MAIN = { kind: "main" };

export function buildSteps(saveDir, words = DEFAULT_WORDS) {
  const outputBody = saveDir
    ? `Converted files are saved in your chosen folder: ${saveDir}. The finished file name and size appear under the orb.`
    : "By default the converted file is saved next to the original file, with the same name and the new extension. The finished name and size appear under the orb.";
  return [
    {
      id: "welcome",
      section: "The app",
      title: "Welcome to Quintavellora",
      view: MAIN,
      target: "orb",
      body: "Quintavellora converts documents, spreadsheets, images and PDFs right on your computer. There is no big window: the whole app is the round orb you see below.",
      points: [`Everything runs locally; your files never leave ${words.computer}.`],
      fallback: "The orb is the whole app.",
    },
    {
      id: "workspace",
      section: "The app",
      title: "Your workspace: one orb",
      view: MAIN,
      target: "orb",
      topic: "files",
      body: "Drop a file on the orb, or click it to browse. After you pick a file, format buttons appear around it. The small cog (on hover) opens Settings.",
      points: ["Drag the orb itself to move it.", "Esc cancels the current file."],
      fallback: "The orb is not visible right now. It is the round button in the middle of the app.",
    },
    {
      id: "categories",
      section: "The app",
      title: "What it can convert",
      view: MAIN,
      topic: "files",
      body: "The formats you are offered depend on the file you choose. Families: images (PNG, JPG, WebP, GIF, BMP, TIFF, ICO), documents (Word, PDF, PowerPoint, Text, Markdown), spreadsheets (Excel, CSV) and data (JSON, HTML), plus Compress for smaller files.",
      points: ['Use "Explore all tools" for the exact list per file type.'],
      action: { id: "explore", label: "Explore all tools" },
    },
    {
      id: "dragdrop",
      section: "Adding files",
      title: "Drag and drop",
      view: MAIN,
      target: "orb",
      topic: "files",
      body: `Drag a file from ${words.drag_source} and drop it on the app. While you drag over it the orb grows and glows. You can try this right now; the tour never blocks the app.`,
      points: ['A file type with no conversions shows "No conversions for this file type yet".', "Only one file at a time."],
      fallback: "Drop a file on the Quintavellora window to add it.",
    },
    {
      id: "browse",
      section: "Adding files",
      title: words.browse_title,
      view: MAIN,
      target: "orb",
      topic: "files",
      body: "Prefer clicking? Click the orb to open the standard file dialog, pick a file and confirm. Cancelling the dialog changes nothing.",
      fallback: "Click the orb in the middle of the app to open the file dialog.",
      action: { id: "browse", label: "Choose a file…" },
    },
    {
      id: "selected",
      section: "Adding files",
      title: "After you pick a file",
      view: MAIN,
      target: "caption",
      topic: "files",
      body: "The orb shows the file type and its name below it. Format buttons fan out around the orb; click the orb itself to see the full list with search. The ✕ (or Esc) cancels.",
      fallback: "Once a file is chosen, its name appears under the orb and format buttons appear around it. Pick a file to see this.",
    },
    {
      id: "convert",
      section: "Converting",
      title: "Convert",
      view: MAIN,
      target: "node",
      topic: "files",
      body: "There is no separate Convert button: clicking a format button starts the conversion immediately. The orb spins while working, then shows a green check (done) or a red mark (error) with a message.",
      points: ["The tour never starts a conversion for you.", "Optional Compress (quality / max KB) sits under the buttons."],
      fallback: "After you choose a file, the format buttons appear around the orb. Clicking one starts the conversion.",
    },
    {
      id: "output",
      section: "Converting",
      title: "Where the result goes",
      view: { kind: "settings", tab: "output" },
      target: "save-dir",
      topic: "settings",
      body: outputBody,
      points: [
        "If a file with that name exists, a numbered name is used; nothing is overwritten.",
        `Turn on "${words.reveal_label}" to highlight each result automatically.`,
      ],
      fallback: "Open Settings > Output to see where converted files are saved.",
    },
    {
      id: "widget",
      section: "The widget",
      title: "The floating widget",
      view: MAIN,
      target: "orb",
      topic: "widget",
      showGear: true,
      body: "The orb is a small always-on-top window, so it stays visible above other apps. Click the orb for files; hover it to reveal the cog for Settings.",
      points: ["Settings > General > Always on Top turns the floating behaviour off or on (applies immediately)."],
      fallback: "The widget is the round orb window.",
    },
    {
      id: "move",
      section: "The widget",
      title: "Move the widget",
      view: MAIN,
      target: "orb",
      topic: "widget",
      body: "Press on the orb and drag to move it anywhere on screen. A plain click (without dragging) still opens the file dialog.",
      points: ["Its position is not remembered: after you restart, it opens at the default spot.", "The tour does not move it for you."],
      fallback: "Drag the orb to move the window.",
    },
    {
      id: "settings",
      section: "Settings",
      title: "Open Settings",
      view: MAIN,
      target: "gear",
      topic: "settings",
      showGear: true,
      body: "Hover the orb and click the cog to open Settings. It has the tabs General, Output, Style and Legal.",
      fallback: "Hover over the orb and click the cog that appears at its top-right.",
    },
    {
      id: "savefolder",
      section: "Settings",
      title: "Change the saving location",
      view: { kind: "settings", tab: "output" },
      target: "save-dir",
      topic: "settings",
      body: 'Output > Save Folder shows the current destination. "Change folder…" opens a folder picker; the choice is saved immediately and used for future conversions.',
      points: [
        "Files you converted earlier are not moved; they stay where they were saved.",
        '"Reset to default" goes back to saving next to the original file.',
        "If the chosen folder is later deleted, results go next to the original file instead.",
        "The tour never changes this for you.",
      ],
      fallback: "Open Settings > Output to see Save Folder.",
    },
    {
      id: "othersettings",
      section: "Settings",
      title: "Other settings",
      view: { kind: "settings", tab: "general" },
      target: "tab-general",
      topic: "settings",
      body: `General holds Always on Top, Reset to Defaults (which resets the settings only) and Quit. Output: "${words.reveal_label}" highlights each finished file. Style: your own image as the orb icon. Legal: third-party notices and the app data folder.`,
      points: ["These apply immediately; none needs a restart."],
      fallback: "Settings has the General, Output, Style and Legal tabs.",
    },
  ];
}

export const TOPICS = [
  { id: "files", label: "File selection and drag-and-drop", hint: "Add files and convert them" },
  { id: "widget", label: "The floating widget", hint: "What the orb does and how to move it" },
  { id: "settings", label: "Settings and saving locations", hint: "Where converted files go" },
];

export function stepsOf(all, topic) {
  return topic ? all.filter((s) => s.topic === topic) : all;
}

// --- the tour's actions --------------------------------------------------------------

// `actions`: update, settingsExit, openExplorer, browse.
export function createTourControl(state, actions) {
  const { update } = actions;
  let steps = buildSteps(state.settings.save_dir, state.words);
  let stepsFor = state.settings.save_dir;
  let wordsFor = state.words;

  const allSteps = () => {
    if (state.settings.save_dir !== stepsFor || state.words !== wordsFor) {
      stepsFor = state.settings.save_dir;
      wordsFor = state.words;
      steps = buildSteps(stepsFor, wordsFor);
    }
    return steps;
  };
  const shown = () => stepsOf(allSteps(), state.topic);
  const currentStep = () => (state.overlay === "tour" ? shown()[state.stepIndex] ?? null : null);

  function setRecord(record) {
    writeRecord(record);
    update({ onboarding: record });
  }

  function showIndex(i) {
    update({ stepIndex: i });
    if (state.overlay === "tour" && !state.topic) setRecord(transitions.moved(state.onboarding, i));
  }

  function start(topic, i = 0) {
    update({ topic: topic ?? null, stepIndex: i, overlay: "tour" });
    if (!topic) setRecord(transitions.started(state.onboarding, i));
  }

  function resume() {
    start(null, resumeIndex(state.onboarding, allSteps().length));
  }

  function close() {
    const patch = { overlay: null, topic: null, settingsByTour: false };
    if (state.view === "settings" && state.settingsByTour) patch.view = actions.settingsExit();
    update(patch);
  }

  function next() {
    const count = shown().length;
    if (state.stepIndex < count - 1) showIndex(state.stepIndex + 1);
    else if (state.topic) close();
    else {
      setRecord(transitions.completed(state.onboarding));
      update({ overlay: "complete" });
    }
  }

  function previous() {
    if (state.stepIndex > 0) showIndex(state.stepIndex - 1);
  }

  function skipAll() {
    if (!state.topic) setRecord(transitions.skipped(state.onboarding));
    close();
  }

  function dismiss() {
    if (state.overlay === "tour" && !state.topic) setRecord(transitions.paused(state.onboarding, state.stepIndex));
    else if (state.overlay === "welcome") setRecord(transitions.skipped(state.onboarding));
    close();
  }

  function action(id) {
    if (id === "explore") actions.openExplorer();
    else if (id === "browse") actions.browse();
  }

  // Puts the view where the shown step lives; runs before each redraw.
  let shownKey = null;
  function syncView() {
    const step = currentStep();
    const key = step ? `${state.topic}/${state.stepIndex}/${state.overlay}` : null;
    const showGear = step?.showGear === true;
    if (state.showGear !== showGear) state.showGear = showGear;
    if (key === shownKey) return;
    shownKey = key;
    if (!step) return;
    if (step.view.kind === "settings") {
      state.noticesOpen = false;
      state.tab = step.view.tab;
      if (state.view === "idle" || state.view === "choose" || state.view === "search") {
        state.settingsByTour = true;
        state.view = "settings";
      }
    } else if (state.view === "settings") {
      state.view = actions.settingsExit();
      state.settingsByTour = false;
    }
  }

  return { start, resume, close, next, previous, skipAll, dismiss, action, syncView, shown, currentStep, allSteps };
}

// --- drawing ---------------------------------------------------------------------------

function findRect(target) {
  try {
    const el = document.querySelector(`[data-tour="${CSS.escape(target)}"]`);
    if (!el) return { el: null, rect: null };
    const r = el.getBoundingClientRect();
    const w = window.innerWidth;
    const hgt = window.innerHeight;
    if (r.width < 2 || r.height < 2 || r.right < 0 || r.bottom < 0 || r.left > w || r.top > hgt) return { el, rect: null };
    const radius = parseFloat(getComputedStyle(el).borderTopLeftRadius);
    return {
      el,
      rect: {
        left: Math.max(0, r.left),
        top: Math.max(0, r.top),
        width: Math.min(r.width, w),
        height: Math.min(r.height, hgt),
        radius: Number.isFinite(radius) && radius > 0 ? radius : 10,
      },
    };
  } catch {
    return { el: null, rect: null };
  }
}

const sameRect = (a, b) =>
  a === b || (a && b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height && a.radius === b.radius);

// One face of the overlay; the old face leaves before (or while) the next one enters.
function leave(el) {
  el.classList.remove("card-enter");
  el.classList.add("leaving");
  el.inert = true;
  for (const named of [el, ...el.querySelectorAll("[id]")]) named.removeAttribute("id");
  const gone = () => el.remove();
  if (getComputedStyle(el).animationName === "none") gone();
  else {
    el.addEventListener("animationend", gone, { once: true });
    setTimeout(gone, 1000);
  }
}

// `control`: the tour's actions; `actions.openExplorer`, `actions.closeOverlay`.
export function createTourView(state, control, actions) {
  const layer = h("div", { class: "tour-layer" });
  const ring = h("div", { class: "tour-ring", "aria-hidden": "true", hidden: true });
  layer.append(ring);
  let face = null; // {kind, el}
  let stepKey = null;
  let stepShownAt = 0;
  let scrolled = false;
  let rect = null;
  let missing = false;
  let poll = null;

  function lookup() {
    const step = control.currentStep();
    let found = { el: null, rect: null };
    if (step?.target) found = findRect(step.target);
    if (found.el && !scrolled) {
      scrolled = true;
      try {
        found.el.scrollIntoView({ block: "nearest", inline: "nearest" });
      } catch {
        // nothing to scroll
      }
      found = findRect(step.target);
    }
    const nowMissing = Boolean(step?.target) && !found.rect && performance.now() - stepShownAt >= MISSING_AFTER_MS;
    const changed = !sameRect(rect, found.rect) || nowMissing !== missing;
    rect = found.rect;
    missing = nowMissing;
    if (changed) actions.update({});
  }

  function drawRing() {
    const on = state.overlay === "tour" && rect !== null;
    if (!on) {
      if (!ring.hidden && !ring.classList.contains("ring-out")) {
        ring.classList.add("ring-out");
        ring.addEventListener("transitionend", () => ring.classList.contains("ring-out") && (ring.hidden = true), { once: true });
        if (getComputedStyle(ring).transitionDuration === "0s") ring.hidden = true;
      }
      return;
    }
    const entering = ring.hidden || ring.classList.contains("ring-out");
    ring.hidden = false;
    ring.classList.remove("ring-out");
    const x = rect.left - 4;
    const y = rect.top - 4;
    const w = rect.width + 8;
    const hgt = rect.height + 8;
    Object.assign(ring.style, { width: `${w}px`, height: `${hgt}px`, borderRadius: `${rect.radius + 4}px`, transform: `translate(${x}px, ${y}px)` });
    if (entering && ring.animate && !matchMedia("(prefers-reduced-motion: reduce)").matches) {
      const sx = (w + 12) / w;
      const sy = (hgt + 12) / hgt;
      ring.animate(
        [
          { opacity: 0, transform: `translate(${x}px, ${y}px) scale(${sx}, ${sy})` },
          { opacity: 1, transform: `translate(${x}px, ${y}px) scale(1, 1)` },
        ],
        { duration: 200, easing: "ease-out" },
      );
    }
  }

  const button = (key, text, onclick, extra = {}) =>
    h(
      "button",
      { type: "button", class: extra.class ?? "btn", "data-key": key, title: extra.title, "aria-label": extra.label, disabled: extra.disabled, onclick },
      text,
    );

  function welcomeContent() {
    return [
      h("h2", { class: "tour-title", id: "tour-heading", text: "Welcome to Quintavellora" }),
      h("div", { class: "tour-sub", text: "Your files. Your workflow. Let's get you started." }),
      h("p", { class: "tour-body", id: "tour-text", text: "Take a quick interactive tour to discover how to convert files, manage your workspace, customize settings." }),
      h(
        "div",
        { class: "tour-buttons" },
        button("start", "Start walkthrough", () => control.start(null, 0), { class: "btn-done" }),
        button("later", "Skip for now", () => control.dismiss()),
      ),
      h("div", { class: "tour-hint", text: "You can always explore the walkthrough later in Settings." }),
    ];
  }

  function completeContent() {
    return [
      h("h2", { class: "tour-title", id: "tour-heading", text: "You're ready to convert!" }),
      h("p", {
        class: "tour-body",
        id: "tour-text",
        text: "You now know how to add files, choose conversion formats, manage your output location, and explore Quintavellora.",
      }),
      h(
        "div",
        { class: "tour-buttons" },
        button("start", "Start using Quintavellora", () => control.close(), { class: "btn-done" }),
        button("explore", "Explore all tools", () => actions.openExplorer()),
        button("replay", "Replay walkthrough", () => control.start(null, 0)),
      ),
    ];
  }

  function stepContent(s) {
    const steps = control.shown();
    const i = s.stepIndex;
    const step = steps[i];
    const n = steps.length;
    const counter = `Step ${i + 1} of ${n}`;
    const last = i === n - 1;
    return [
      h(
        "div",
        { class: "tour-top", "data-key": "top" },
        h("span", { class: "tour-count", text: counter }),
        h("span", { class: "tour-section", text: step.section }),
        button("close", "✕", () => control.dismiss(), { class: "tour-close", title: "Close (Esc)", label: "Close walkthrough" }),
      ),
      h(
        "div",
        {
          class: "tour-progress",
          role: "progressbar",
          "aria-valuemin": "1",
          "aria-valuemax": String(n),
          "aria-valuenow": String(i + 1),
          "aria-label": counter,
          "data-key": "progress",
        },
        h("div", { class: "tour-progress-fill", style: { transform: `scaleX(${(i + 1) / n})` } }),
      ),
      h("h2", { class: "tour-step-title", id: "tour-heading", "data-key": `title:${step.id}`, text: step.title }),
      h(
        "div",
        { class: "tour-scroll", id: "tour-text", "data-key": `text:${step.id}` },
        h("p", { class: "tour-body", text: step.body }),
        step.points?.length ? h("ul", { class: "tour-points" }, step.points.map((p) => h("li", { text: p }))) : null,
        missing
          ? h("div", { class: "tour-missing", role: "status", "data-key": "missing", text: `Not on screen right now. ${step.fallback ?? "You can skip this step."}` })
          : null,
      ),
      step.action
        ? button(`action:${step.action.id}`, step.action.label, () => control.action(step.action.id), { class: "btn tour-action" })
        : null,
      h(
        "div",
        { class: "tour-buttons", "data-key": "nav" },
        button("previous", "Previous", () => control.previous(), { disabled: i === 0 }),
        button("skip-step", "Skip this step", () => control.next(), { title: "Skip this step" }),
        button("next", last ? (s.topic ? "Done" : "Finish") : "Next", () => control.next(), { class: "btn-done" }),
      ),
      button("skip-all", s.topic ? "Exit guide" : "Skip walkthrough", () => control.skipAll(), { class: "tour-skip-all" }),
      h("div", { class: "visually-hidden", "aria-live": "polite", "data-key": "live", text: `${counter}: ${step.title}` }),
    ].filter(Boolean);
  }

  function newFace(kind) {
    const classes = kind === "tour" ? "tour-card card-enter" : "tour-card welcome card-enter";
    const el = h("div", { class: classes, role: "dialog", tabindex: "-1", "aria-labelledby": "tour-heading", "aria-describedby": "tour-text" });
    el.addEventListener("animationend", (e) => e.target === el && el.classList.remove("card-enter"));
    if (kind === "tour") {
      el.addEventListener("keydown", (event) => {
        const t = event.target;
        if (t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement) return;
        if (event.key === "ArrowRight") {
          event.preventDefault();
          control.next();
        } else if (event.key === "ArrowLeft" && state.stepIndex > 0) {
          event.preventDefault();
          control.previous();
        }
      });
    }
    return el;
  }

  function startPolling() {
    if (poll !== null) return;
    poll = setInterval(lookup, LOOKUP_MS);
    window.addEventListener("resize", lookup);
  }

  function stopPolling() {
    if (poll === null) return;
    clearInterval(poll);
    poll = null;
    window.removeEventListener("resize", lookup);
  }

  function render(s) {
    const kind = s.overlay === "welcome" || s.overlay === "tour" || s.overlay === "complete" ? s.overlay : null;
    let focus = false;
    if ((face?.kind ?? null) !== kind) {
      const old = face;
      face = null;
      if (old) leave(old.el);
      if (kind) {
        const el = newFace(kind);
        // The welcome and completion cards leave before the next card comes in.
        if (old && old.kind !== "tour") el.classList.add("card-enter-late");
        face = { kind, el };
        layer.append(el);
        focus = true;
      }
    }
    const key = kind === "tour" ? `${s.topic}/${s.stepIndex}` : null;
    if (key !== stepKey) {
      stepKey = key;
      stepShownAt = performance.now();
      scrolled = false;
      missing = false;
      rect = null;
      if (key) {
        startPolling();
        lookup();
        focus = true;
      } else stopPolling();
    }
    if (face) {
      if (kind === "welcome") morphChildren(face.el, welcomeContent());
      else if (kind === "complete") morphChildren(face.el, completeContent());
      else morphChildren(face.el, stepContent(s));
      if (focus) {
        if (kind === "tour") face.el.focus({ preventScroll: true });
        else face.el.querySelector('[data-key="start"]')?.focus({ preventScroll: true });
      }
    }
    drawRing();
  }

  function escape() {
    if (state.overlay === "complete") control.close();
    else control.dismiss();
  }

  return { el: layer, render, escape, stop: stopPolling };
}

// The Guide tab's rows.
export function guideRows(s, control, actions) {
  const row = (key, label, hint, onclick, primary = false) =>
    h(
      "button",
      { type: "button", class: primary ? "guide-row primary" : "guide-row", "data-key": key, onclick },
      h("span", { class: "guide-label", text: label }),
      h("span", { class: "guide-hint", text: hint }),
    );
  return h(
    "div",
    { class: "guide-pane", "data-tour": "guide", "data-key": "guide" },
    h("div", { class: "guide-heading", text: "Product Guide" }),
    h("div", { class: "guide-intro", text: "Learn how to use Quintavellora, explore conversion tools, and customize your workspace." }),
    row("guide-start", "Start complete walkthrough", "From the beginning", () => control.start(null, 0), true),
    resumeOffered(s.onboarding) ? row("guide-resume", "Resume walkthrough", "Pick up where you left off", () => control.resume()) : null,
    row("guide-explore", "Explore all conversion tools", "Search every supported file type", () => actions.openExplorer()),
    TOPICS.map((t) => row(`guide-topic:${t.id}`, t.label, t.hint, () => control.start(t.id, 0))),
  );
}
