// The page's one way to the program. In the window the shell's WebKit message handler
// carries calls and the shell answers by calling back into the page; under the test server
// the same calls go over HTTP and events over an EventSource.

const handler = globalThis.window?.webkit?.messageHandlers?.qv ?? null;

export const transport = handler ? "webkit" : "http";

const eventHandlers = new Map();
const dropHandlers = new Set();

function dispatchEvent(name, payload) {
  const set = eventHandlers.get(name);
  if (!set) return;
  for (const fn of [...set]) {
    try {
      fn(payload);
    } catch (err) {
      console.error(err);
    }
  }
}

function errorText(value) {
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message;
  try {
    return JSON.stringify(value);
  } catch {
    return String(value);
  }
}

// --- window transport -------------------------------------------------------------

const pending = new Map();
let nextId = 1;

function post(message) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    try {
      handler.postMessage(JSON.stringify({ id, ...message }));
    } catch (err) {
      pending.delete(id);
      reject(errorText(err));
    }
  });
}

if (handler) {
  window.__qv_reply = (id, ok, payload) => {
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (ok) waiting.resolve(payload);
    else waiting.reject(errorText(payload));
  };
  window.__qv_event = (name, payload) => dispatchEvent(name, payload);
}

// --- test server transport --------------------------------------------------------

async function postJson(url, body) {
  let response;
  try {
    response = await fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (err) {
    throw errorText(err);
  }
  let answer;
  try {
    answer = await response.json();
  } catch {
    throw `HTTP ${response.status}`;
  }
  if (answer && answer.ok === true) return answer.answer ?? null;
  throw errorText(answer?.error ?? `HTTP ${response.status}`);
}

let eventSource = null;

function openEventSource() {
  if (handler || eventSource || typeof EventSource === "undefined") return;
  eventSource = new EventSource("/__qv/events");
  eventSource.onmessage = (message) => {
    let data;
    try {
      data = JSON.parse(message.data);
    } catch {
      return;
    }
    if (data && typeof data.event === "string") dispatchEvent(data.event, data.payload);
  };
}

// --- what the page calls ----------------------------------------------------------

// Resolves with the command's answer; rejects with its error text, a string.
export function invoke(cmd, args = {}) {
  if (handler) return post({ kind: "invoke", cmd, args });
  return postJson("/__qv/invoke", { cmd, args });
}

function plugin(name, op, args = {}) {
  if (handler) return post({ kind: "plugin", plugin: name, op, args });
  return postJson("/__qv/plugin", { plugin: name, op, args });
}

// Returns the function that ends the subscription.
export function listen(event, fn) {
  let set = eventHandlers.get(event);
  if (!set) {
    set = new Set();
    eventHandlers.set(event, set);
  }
  set.add(fn);
  openEventSource();
  return () => set.delete(fn);
}

// `hooks`: {enter(paths), over(), drop(paths, folders), leave()}, each optional;
// `folders[i]` tells whether `paths[i]` is a folder.
export function onFileDrop(hooks) {
  dropHandlers.add(hooks);
  return () => dropHandlers.delete(hooks);
}

window.__qv_drop = (kind, payload) => {
  const given = Array.isArray(payload?.paths) ? payload.paths : [];
  const flags = Array.isArray(payload?.folders) ? payload.folders : [];
  const kept = given.map((p, i) => [p, flags[i] === true]).filter(([p]) => typeof p === "string");
  const paths = kept.map(([p]) => p);
  const folders = kept.map(([, folder]) => folder);
  for (const hooks of [...dropHandlers]) {
    if (kind === "enter") hooks.enter?.(paths);
    else if (kind === "over") hooks.over?.();
    else if (kind === "drop") hooks.drop?.(paths, folders);
    else if (kind === "leave") hooks.leave?.();
  }
};

// The file-open dialog: one path text, or null when cancelled.
export function openFileDialog({ multiple = false, directory = false } = {}) {
  return plugin("dialog", "open", { multiple, directory });
}

// What the updater's calls carry of the offer the check answered.
function offerArgs(offer) {
  const args = { version: offer?.version ?? null };
  if (offer && offer.rid !== undefined) args.rid = offer.rid;
  return args;
}

export const UPDATE_PROGRESS_EVENT = "update-download";

export const updater = {
  // The update on offer ({version, notes, date}) or null.
  check: () => plugin("updater", "check"),
  // `onNote` gets {kind: "started", total} once, then {kind: "progress", chunk} per chunk.
  async download(offer, onNote) {
    const off = listen(UPDATE_PROGRESS_EVENT, onNote);
    try {
      return await plugin("updater", "download", offerArgs(offer));
    } finally {
      off();
    }
  },
  install: (offer) => plugin("updater", "install", offerArgs(offer)),
};

export function relaunch() {
  return plugin("process", "restart");
}

export function appVersion() {
  return plugin("app", "version");
}

// Where the page loads the custom orb image from.
export function customIconAddress() {
  return handler ? "qv-icon://icon/" : "/__qv/icon";
}
