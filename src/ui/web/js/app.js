// The root view: one state machine around the orb. Views read `state` and call the
// actions here; every change goes through `update`, which redraws once per task.
import * as shell from "./shell.js";
import * as M from "./model.js";
import { h } from "./dom.js";
import { createOrb } from "./orb.js";
import { createPalette } from "./palette.js";
import { createSettings } from "./settings.js";
import { createCompressBar } from "./compress.js";
import * as U from "./update.js";
import * as T from "./tour.js";
import { createCatalogue, createExplorer } from "./explorer.js";

const DEFAULT_SETTINGS = { save_dir: null, custom_icon: false, always_on_top: true, open_folder_on_done: false };

export const state = {
  view: "idle",
  dragOver: false,
  hover: false,
  moving: false,
  selectedPath: null,
  // How many files came with the selected one in its drop (1 for a pick).
  droppedCount: 1,
  targets: [],
  searchText: "",
  caption: "",
  statusText: "",
  busyToast: false,
  settings: { ...DEFAULT_SETTINGS },
  words: M.DEFAULT_WORDS,
  compress: { ticked: false, quality: 80, maxSize: "" },
  // The update flow; `updatePopup` is derived on each redraw.
  upd: U.initialUpdate(),
  laterVersion: U.readLater(),
  updatePopup: false,
  // The guided tour and the tool explorer: overlay null (none), "welcome", "tour",
  // "complete" or "explorer".
  onboarding: T.defaultRecord(),
  overlay: null,
  topic: null,
  stepIndex: 0,
  settingsByTour: false,
  showGear: false,
  groups: null,
  groupsError: false,
  explorerSearch: "",
  explorerDetail: null,
  // The settings panel.
  tab: "general",
  confirmReset: false,
  confirmQuit: false,
  settingsError: "",
  appDataPath: "",
  appVersion: "",
  iconAddress: null,
  iconCounter: 0,
  noticesOpen: false,
  noticesText: null,
  noticesFilter: "",
  noticesLoading: false,
};

// Read and written synchronously at each request; never drawn.
let busy = false;
let requestCounter = 0;
let selectionCounter = 0;
let resetTimer = null;
let toastTimer = null;

const views = [];
let redrawQueued = false;
let lastView = state.view;
let lastSizeKey = null;
let tour = null;
let updater = null;

export function update(patch) {
  Object.assign(state, patch);
  if (redrawQueued) return;
  redrawQueued = true;
  queueMicrotask(redraw);
}

function redraw() {
  redrawQueued = false;
  tour?.syncView();
  state.updatePopup = U.popupShown(state);
  document.body.classList.toggle("tour-on", state.overlay !== null);
  const previous = lastView;
  lastView = state.view;
  for (const view of views) view.render(state, previous);
  if (previous !== state.view) enteredView(previous, state.view);
  requestWindowSize();
}

function enteredView(from, to) {
  if (to === "settings") loadAppDataPath();
  for (const view of views) view.entered?.(to, from);
}

// --- timers and toast -------------------------------------------------------------

function cancelResetTimer() {
  if (resetTimer !== null) clearTimeout(resetTimer);
  resetTimer = null;
}

export function busyToast() {
  if (toastTimer !== null) clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = null;
    update({ busyToast: false });
  }, 2500);
  update({ busyToast: true });
}

export function reset() {
  cancelResetTimer();
  update({ view: "idle", selectedPath: null, droppedCount: 1, targets: [], searchText: "", caption: "", statusText: "" });
}

// --- file selection ---------------------------------------------------------------

export async function selectFile(path, droppedCount = 1) {
  if (busy) {
    busyToast();
    return;
  }
  cancelResetTimer();
  const mine = ++selectionCounter;
  let targets;
  try {
    targets = await shell.invoke("get_targets", { path });
  } catch {
    return;
  }
  // A conversion started meanwhile, or a newer pick overtook this one.
  if (busy || mine !== selectionCounter || !Array.isArray(targets)) return;
  if (targets.length === 0) {
    update({ selectedPath: path, droppedCount, targets, caption: M.NO_TARGETS_TEXT, view: "error" });
  } else {
    update({ selectedPath: path, droppedCount, targets, view: "choose" });
  }
}

// A dropped folder has no type to offer targets for, whatever its name.
function selectFolder() {
  if (busy) {
    busyToast();
    return;
  }
  cancelResetTimer();
  ++selectionCounter;
  update({ selectedPath: null, droppedCount: 1, targets: [], caption: M.FOLDER_TEXT, view: "error" });
}

export async function browse() {
  let answer;
  try {
    answer = await shell.openFileDialog({ multiple: false, directory: false });
  } catch {
    return;
  }
  if (typeof answer === "string" && answer !== "") selectFile(answer);
}

export function orbClick() {
  if (busy || state.view === "working") busyToast();
  else if (state.view === "idle") browse();
  else if (state.view === "choose") update({ view: "search" });
  else reset();
}

// --- conversion -------------------------------------------------------------------

export async function convert(target) {
  if (!state.selectedPath || !target || target.available !== true) return;
  if (busy) {
    busyToast();
    return;
  }
  busy = true;
  const mine = ++requestCounter;
  cancelResetTimer();
  update({ view: "working" });
  const { quality, maxKb } = M.compressValues(state.compress);
  let result;
  let failure = null;
  try {
    result = await shell.invoke("convert", { path: state.selectedPath, target: target.ext, maxKb, quality });
  } catch (err) {
    failure = typeof err === "string" ? err : String(err);
  }
  if (mine !== requestCounter) return;
  if (failure === null) {
    update({ caption: M.resultCaption(result), view: "done" });
    resetTimer = setTimeout(() => {
      resetTimer = null;
      reset();
    }, M.resetDelay(result));
  } else {
    update({ caption: failure, view: "error" });
  }
  busy = false;
}

// --- settings ---------------------------------------------------------------------

export function openSettings() {
  if (state.view !== "idle" && state.view !== "choose") return;
  update({ view: "settings", settingsError: "", confirmReset: false, confirmQuit: false, settingsByTour: false });
}

export function closeSettings() {
  update({ view: M.settingsExit(state), noticesOpen: false });
}

async function loadAppDataPath() {
  try {
    const path = await shell.invoke("get_app_data_dir");
    if (typeof path === "string") update({ appDataPath: path });
  } catch {
    // the box keeps "Loading path…"
  }
}

export function applySettings(record) {
  if (record && typeof record === "object") {
    const next = { ...DEFAULT_SETTINGS, ...record };
    const iconChanged = next.custom_icon !== state.settings.custom_icon;
    update({ settings: next });
    if (iconChanged) refreshIconAddress();
  }
}

export function bumpIcon() {
  update({ iconCounter: state.iconCounter + 1 });
  refreshIconAddress();
}

function refreshIconAddress() {
  if (!state.settings.custom_icon) {
    update({ iconAddress: null });
    return;
  }
  update({ iconAddress: `${shell.customIconAddress()}?v=${state.iconCounter}` });
}

export function iconFailed(address) {
  if (state.iconAddress === address) update({ iconAddress: null });
}

// --- window size ------------------------------------------------------------------

async function sendWindowSize(expanded, overlay) {
  try {
    if (overlay) {
      await shell.invoke("set_tour_window", { active: true });
    } else {
      await shell.invoke("set_tour_window", { active: false });
      await shell.invoke("set_window_expanded", { expanded });
    }
  } catch {
    // the window keeps its size
  }
}

function requestWindowSize() {
  const expanded = M.isExpanded(state);
  const overlay = state.overlay !== null;
  const key = `${expanded}/${overlay}`;
  if (key === lastSizeKey) return;
  lastSizeKey = key;
  sendWindowSize(expanded, overlay);
}

// Repeats the size requests while the window has not caught up with the page.
function sizeGuards() {
  if (state.overlay !== null && window.innerWidth <= 320) {
    shell.invoke("set_tour_window", { active: true }).catch(() => {});
  }
  if (state.updatePopup && window.innerWidth < 300) {
    shell.invoke("set_window_expanded", { expanded: true }).catch(() => {});
  }
}

// --- keys and drops ---------------------------------------------------------------

function onEscape() {
  if (state.overlay !== null) return;
  if (state.noticesOpen) update({ noticesOpen: false });
  else if (state.view === "settings") closeSettings();
  else if (state.view === "search") update({ view: "choose" });
  else if (state.view === "choose" || state.view === "error") reset();
  else if (state.updatePopup && !updater.running()) updater.postpone();
}

function onKeyDown(event) {
  if (event.key === "Escape" && !event.defaultPrevented) onEscape();
}

let overlayEscape = () => {};

// Registered first and in the capture phase: while an overlay is open nobody else sees
// Escape.
function onOverlayKey(event) {
  if (event.key !== "Escape" || state.overlay === null) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  overlayEscape();
}

const dropHooks = {
  enter: () => update({ dragOver: true }),
  over: () => {
    if (!state.dragOver) update({ dragOver: true });
  },
  leave: () => update({ dragOver: false }),
  drop: (paths, folders) => {
    update({ dragOver: false });
    if (paths.length === 0) return;
    if (folders?.[0] === true) selectFolder();
    else selectFile(paths[0], paths.length);
  },
};

// --- start ------------------------------------------------------------------------

export const actions = {
  orbClick,
  reset,
  convert,
  openSettings,
  closeSettings,
  applySettings,
  bumpIcon,
  iconFailed,
  busyToast,
  update,
};

export function start(root) {
  window.addEventListener("keydown", onOverlayKey, { capture: true });
  const onboarding = T.readRecord();
  state.onboarding = onboarding;
  if (T.welcomeWanted(onboarding)) state.overlay = "welcome";

  updater = U.createUpdater(state, { update, isBusy: () => busy });
  actions.checkUpdates = () => updater.check(true);
  actions.installUpdate = () => updater.install();
  actions.postponeUpdate = () => updater.postpone();
  actions.updatesCard = (s) => U.updatesCard(s, actions);

  actions.settingsExit = () => M.settingsExit(state);
  actions.browse = browse;
  actions.openExplorer = createCatalogue(state, { update, invoke: shell.invoke });
  tour = T.createTourControl(state, actions);
  actions.closeOverlay = tour.close;
  actions.guideRows = (s) => T.guideRows(s, tour, actions);

  const stage = h("div", { class: "stage" });
  const orb = createOrb(state, actions);
  const palette = createPalette(state, actions);
  const settings = createSettings(state, actions);
  const compress = createCompressBar(state, actions, { stageSlot: stage, paletteSlot: palette.compressSlot });
  const popup = U.createUpdatePopup(state, actions);
  const tourView = T.createTourView(state, tour, actions);
  const explorer = createExplorer(state, actions);
  overlayEscape = () => (state.overlay === "explorer" ? explorer.escape() : tourView.escape());
  views.push(orb, palette, settings, compress, popup, tourView, explorer);
  stage.append(orb.el, palette.el, settings.el, popup.el);
  root.replaceChildren(stage, tourView.el, explorer.el);

  const offs = [];
  offs.push(shell.listen("convert-status", (payload) => update({ statusText: typeof payload === "string" ? payload : String(payload ?? "") })));
  offs.push(shell.onFileDrop(dropHooks));
  window.addEventListener("keydown", onKeyDown);
  const guard = setInterval(sizeGuards, 500);
  window.addEventListener("pagehide", () => {
    for (const off of offs) off();
    clearInterval(guard);
    updater.disarm();
    tourView.stop();
    window.removeEventListener("keydown", onKeyDown);
    window.removeEventListener("keydown", onOverlayKey, { capture: true });
  });

  shell.invoke("get_settings").then(applySettings, () => {});
  shell.invoke("get_desktop_words").then(
    (answer) => update({ words: M.desktopWords(answer) }),
    () => {},
  );
  shell.appVersion().then(
    (version) => {
      if (typeof version === "string") update({ appVersion: version });
    },
    () => {},
  );
  updater.arm();
  update({});
}
