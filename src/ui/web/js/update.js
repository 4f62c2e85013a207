// Self-update: quiet checks on a schedule, the manual check, the pop-up over the orb and
// the updates card of the settings panel.
import * as shell from "./shell.js";
import { h } from "./dom.js";
import { morphChildren } from "./morph.js";

export const LATER_KEY = "qv.update.later";
export const CHECK_ERROR = "Couldn't check for updates. Check your internet connection and try again.";
// What the shell answers in a build that carries no update address.
export const NOT_SET_UP = "Updates are not set up in this build.";

export function checkErrorText(err) {
  return err === NOT_SET_UP ? NOT_SET_UP : CHECK_ERROR;
}
export const INSTALL_ERROR = "The update couldn't be installed. Your current version still works; please try again later.";
export const FIRST_CHECK_MS = 20000;
export const CHECK_EVERY_MS = 14400000;
const BUSY_POLL_MS = 500;
const RUNNING = new Set(["checking", "downloading", "installing"]);

export const initialUpdate = () => ({ phase: "idle", version: null, notes: null, pct: null, error: null });

export function isRunning(phase) {
  return RUNNING.has(phase);
}

export function readLater() {
  try {
    const text = window.localStorage.getItem(LATER_KEY);
    return typeof text === "string" ? text : null;
  } catch {
    return null;
  }
}

function writeLater(version) {
  try {
    window.localStorage.setItem(LATER_KEY, version);
  } catch {
    // the postponement lasts for this page only
  }
}

export function noteLines(notes) {
  if (typeof notes !== "string") return [];
  return notes
    .split("\n")
    .map((line) => line.replace(/\r$/, "").replace(/^\s*[-*•]\s*/, "").trim())
    .filter((line) => line !== "");
}

export function percent(received, total) {
  if (total <= 0) return null;
  return Math.min(100, Math.round((received * 100) / total));
}

export function popupShown(s) {
  const u = s.upd;
  if (s.view !== "idle" || s.overlay !== null || !u.version) return false;
  if (u.phase === "downloading" || u.phase === "installing") return true;
  return (u.phase === "available" || u.phase === "error") && u.version !== s.laterVersion;
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `isBusy` reads the root view's busy flag at the moment it is asked.
export function createUpdater(state, { update, isBusy }) {
  // Read and written before anything is awaited, so a second start is refused at once.
  let phaseNow = "idle";
  let handle = null;
  const timers = [];

  const setUpd = (patch) => {
    if (patch.phase) phaseNow = patch.phase;
    update({ upd: { ...state.upd, ...patch } });
  };

  async function check(manual) {
    if (isRunning(phaseNow)) return;
    if (manual) setUpd({ phase: "checking", error: null });
    let answer;
    try {
      answer = await shell.updater.check();
    } catch (err) {
      if (manual) setUpd({ phase: "error", version: null, notes: null, pct: null, error: checkErrorText(err) });
      return;
    }
    // A manual check or an install began while this quiet one was out.
    if (!manual && isRunning(phaseNow)) return;
    if (answer && typeof answer === "object" && typeof answer.version === "string" && answer.version !== "") {
      handle = answer;
      const notes = typeof answer.notes === "string" ? answer.notes : typeof answer.body === "string" ? answer.body : null;
      setUpd({ phase: "available", version: answer.version, notes, pct: null, error: null });
    } else {
      handle = null;
      setUpd({ phase: manual ? "uptodate" : "idle", version: null, notes: null, pct: null, error: null });
    }
  }

  async function install() {
    if (!handle || isRunning(phaseNow)) return;
    phaseNow = "downloading";
    const { version, notes } = state.upd;
    let total = 0;
    let received = 0;
    setUpd({ phase: "downloading", version, notes, pct: 0, error: null });
    try {
      await shell.updater.download(handle, (note) => {
        if (phaseNow !== "downloading" || !note || typeof note !== "object") return;
        if (note.kind === "started") {
          const length = Number(note.total);
          total = Number.isFinite(length) && length > 0 ? length : 0;
        } else if (note.kind === "progress") {
          const chunk = Number(note.chunk);
          if (Number.isFinite(chunk) && chunk > 0) received += chunk;
          setUpd({ pct: percent(received, total) });
        }
      });
      setUpd({ phase: "installing", version, notes, pct: null });
      while (isBusy()) await delay(BUSY_POLL_MS);
      await shell.updater.install(handle);
      await shell.relaunch();
    } catch {
      setUpd({ phase: "error", version, notes, pct: null, error: INSTALL_ERROR });
    }
  }

  function postpone() {
    const version = state.upd.version;
    if (!version) return;
    writeLater(version);
    update({ laterVersion: version });
  }

  function arm() {
    timers.push(setTimeout(() => check(false), FIRST_CHECK_MS));
    timers.push(setInterval(() => check(false), CHECK_EVERY_MS));
  }

  function disarm() {
    for (const t of timers) {
      clearTimeout(t);
      clearInterval(t);
    }
    timers.length = 0;
  }

  const running = () => isRunning(phaseNow);

  return { check, install, postpone, arm, disarm, running };
}

// --- drawing -----------------------------------------------------------------------

function notesBox(heading, notes, key) {
  const lines = noteLines(notes);
  return h(
    "div",
    { class: "release-notes", "data-key": key, tabindex: "0" },
    h("div", { class: "notes-heading", text: heading }),
    lines.length > 0
      ? lines.map((line) => h("div", { class: "notes-line", text: line }))
      : h("div", { class: "notes-line notes-none", text: "No release notes for this version." }),
  );
}

const spinner = () => h("span", { class: "mini-spinner", "aria-hidden": "true" });

export function popupContent(s, actions) {
  const u = s.upd;
  let versionLine = `Version ${u.version}`;
  if (s.appVersion) versionLine += ` · you have ${s.appVersion}`;
  const running = isRunning(u.phase);
  return [
    h("div", { class: "update-title", "data-key": "title", text: "Update available" }),
    h("div", { class: "update-version", "data-key": "version", text: versionLine }),
    notesBox("What's new", u.notes, "notes"),
    u.phase === "downloading"
      ? h("div", { class: "update-progress", role: "status", "data-key": "progress" }, spinner(), h("span", { text: `Downloading…${u.pct !== null && u.pct !== undefined ? ` ${u.pct}%` : ""}` }))
      : null,
    u.phase === "installing"
      ? h("div", { class: "update-progress", role: "status", "data-key": "installing" }, spinner(), h("span", { text: "Installing. Restarting shortly…" }))
      : null,
    u.phase === "error" ? h("div", { class: "update-error", role: "alert", "data-key": "error", text: u.error ?? "" }) : null,
    running
      ? null
      : h(
          "div",
          { class: "update-buttons", "data-key": "buttons" },
          h("button", {
            type: "button",
            class: "btn-primary-large",
            "data-key": "update-now",
            text: u.phase === "error" ? "Try again" : "Update now",
            onclick: () => actions.installUpdate(),
          }),
          h("button", { type: "button", class: "btn-link", "data-key": "later", text: "Later", onclick: () => actions.postponeUpdate() }),
        ),
  ].filter(Boolean);
}

export function createUpdatePopup(state, actions) {
  const el = h("div", { class: "palette update-popup", role: "dialog", "aria-label": "Update available", hidden: true });
  function render(s) {
    const open = s.updatePopup;
    if (el.hidden === open) {
      el.hidden = !open;
      if (open) el.classList.add("panel-enter");
    }
    if (open) morphChildren(el, popupContent(s, actions));
  }
  el.addEventListener("animationend", () => el.classList.remove("panel-enter"));
  return { el, render };
}

const STATUS = {
  idle: () => "Checks the Marvosk download server for a newer version. Updating keeps your settings in place.",
  checking: () => "Checking…",
  uptodate: () => "You have the latest version.",
  available: (u) => `Version ${u.version} is ready to install.`,
  downloading: (u) => `Downloading version ${u.version}…${u.pct !== null && u.pct !== undefined ? ` ${u.pct}%` : ""}`,
  installing: () => "Installing. Quintavellora will restart in a moment.",
  error: (u) => u.error ?? "",
};

export function statusLine(u) {
  return (STATUS[u.phase] ?? STATUS.idle)(u);
}

// The General tab's card.
export function updatesCard(s, actions) {
  const u = s.upd;
  const known = Boolean(u.version);
  let title = known ? "Update available" : "Updates";
  if (s.appVersion) title += ` · v${s.appVersion}`;
  return h(
    "div",
    { class: known ? "setting-card column-layout update-card" : "setting-card column-layout", "data-key": "updates" },
    h("div", { class: "card-title", text: title }),
    h("div", { class: "card-desc update-status", role: "status", text: statusLine(u) }),
    known ? notesBox(`What's new in ${u.version}`, u.notes, "card-notes") : null,
    h(
      "div",
      { class: "card-buttons" },
      h("button", {
        type: "button",
        class: known ? "btn btn-primary" : "btn",
        "data-key": known ? "card-update-now" : "check-updates",
        disabled: isRunning(u.phase),
        text: known ? "Update now" : "Check for updates",
        onclick: () => (known ? actions.installUpdate() : actions.checkUpdates()),
      }),
    ),
  );
}
