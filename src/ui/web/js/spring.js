// Spring motion on transforms and opacity through the Web Animations API: the spring is
// solved once into keyframes, so the compositor plays it without script on every frame.

const STEP_MS = 1000 / 60;
const MAX_MS = 1500;
const reduced = globalThis.matchMedia?.("(prefers-reduced-motion: reduce)")?.matches ?? false;

const curves = new Map();

// Progress from 0 to 1 of a unit-mass spring, sampled every frame until it settles.
export function springCurve(stiffness, damping) {
  const key = `${stiffness}/${damping}`;
  const cached = curves.get(key);
  if (cached) return cached;
  const points = [0];
  let x = 0;
  let v = 0;
  const dt = STEP_MS / 1000;
  const sub = 8;
  for (let t = STEP_MS; t <= MAX_MS; t += STEP_MS) {
    for (let i = 0; i < sub; i++) {
      const a = stiffness * (1 - x) - damping * v;
      v += a * (dt / sub);
      x += v * (dt / sub);
    }
    points.push(x);
    if (Math.abs(1 - x) < 0.001 && Math.abs(v) < 0.01) break;
  }
  points[points.length - 1] = 1;
  const curve = { points, duration: (points.length - 1) * STEP_MS };
  curves.set(key, curve);
  return curve;
}

function lerp(a, b, p) {
  return a + (b - a) * p;
}

function frame(from, to, p) {
  const x = lerp(from.x ?? 0, to.x ?? 0, p);
  const y = lerp(from.y ?? 0, to.y ?? 0, p);
  const s = lerp(from.scale ?? 1, to.scale ?? 1, p);
  return {
    transform: `translate(${x.toFixed(2)}px, ${y.toFixed(2)}px) scale(${s.toFixed(4)})`,
    opacity: Math.min(1, Math.max(0, lerp(from.opacity ?? 1, to.opacity ?? 1, p))).toFixed(3),
  };
}

// Animates `el` between two poses ({x, y, scale, opacity}); resolves when it ends.
export function spring(el, from, to, { stiffness = 400, damping = 25, delay = 0 } = {}) {
  if (reduced || typeof el.animate !== "function") {
    Object.assign(el.style, frame(from, to, 1));
    return Promise.resolve();
  }
  const { points, duration } = springCurve(stiffness, damping);
  const keyframes = points.map((p) => frame(from, to, p));
  for (const old of el.getAnimations()) if (old.id === "spring") old.cancel();
  Object.assign(el.style, frame(from, to, 1));
  const animation = el.animate(keyframes, { duration, delay, easing: "linear", fill: "backwards" });
  animation.id = "spring";
  return animation.finished.then(
    () => undefined,
    () => undefined,
  );
}
