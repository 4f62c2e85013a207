// The bridge as the page sees it, and one button that calls a command through it.
const pending = new Map();
let nextId = 1;
const listeners = new Map();

window.__qv_reply = (id, ok, payload) => {
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (ok) call.resolve(payload); else call.reject(payload);
};

window.__qv_event = (name, payload) => {
  for (const handler of listeners.get(name) ?? []) handler(payload);
};

window.__qv_drop = (kind, payload) => {
  document.getElementById('out').textContent = `${kind} ${payload.paths.join(', ')}`;
};

function post(message) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    window.webkit.messageHandlers.qv.postMessage(JSON.stringify({ id, ...message }));
  });
}

export const invoke = (cmd, args = {}) => post({ kind: 'invoke', cmd, args });
export const plugin = (name, op, args = {}) => post({ kind: 'plugin', plugin: name, op, args });
export function listen(name, handler) {
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name).add(handler);
  return () => listeners.get(name).delete(handler);
}

document.getElementById('orb').addEventListener('click', async () => {
  const out = document.getElementById('out');
  try {
    out.textContent = await invoke('get_app_data_dir');
  } catch (error) {
    out.textContent = `error: ${error}`;
  }
});
