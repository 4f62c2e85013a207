// The orb, its two satellites, the fan of format buttons and the caption pill.
import * as shell from "./shell.js";
import * as M from "./model.js";
import * as icons from "./icons.js";
import { h, setAttr, setText, toggleClass } from "./dom.js";
import { spring } from "./spring.js";

const ORB = 96;
const LOOKS = ["base", "hover", "drag", "working", "done", "error"];

function lookOf(s, hover) {
  if (s.view === "done") return "done";
  if (s.view === "error") return "error";
  if (s.dragOver) return "drag";
  if (s.view === "working") return "working";
  return hover ? "hover" : "base";
}

function currentScale(el) {
  const matrix = getComputedStyle(el).transform;
  if (!matrix || matrix === "none") return 1;
  const m = /matrix\(([^,]+),/.exec(matrix);
  return m ? Number(m[1]) : 1;
}

function badge(path) {
  const tag = M.extensionTag(path);
  const { background, border } = M.tagColours(tag);
  return h(
    "span",
    { class: "file-badge" },
    icons.sheet(),
    h("span", { class: "badge-tag", style: { background, borderColor: border }, text: tag }),
  );
}

export function createOrb(state, actions) {
  // Pointer bookkeeping for moving the window with the orb.
  let down = null;
  let pressed = false;
  let focusWithin = false;
  let faceKey = null;
  let shownScale = 1;
  let nodesKey = null;
  let gearShown = false;
  let cancelShown = false;
  let pillShown = false;

  const looks = LOOKS.map((name) => h("span", { class: `orb-look look-${name}`, "data-look": name }));
  const ring = h("span", { class: "orb-ring" });
  const face = h("span", { class: "orb-face" });
  const orb = h(
    "button",
    { type: "button", class: "glass-orb idle", "data-tour": "orb", "aria-label": "Quintavellora" },
    looks,
    ring,
    face,
  );
  const scaler = h("div", { class: "orb-scaler" }, orb);

  const gear = h(
    "button",
    { type: "button", class: "satellite satellite-gear", title: "Settings", "aria-label": "Settings", "data-tour": "gear", hidden: true },
    h("span", { class: "satellite-inner" }, icons.cog(16)),
  );
  const cancel = h(
    "button",
    { type: "button", class: "satellite satellite-cancel", title: "Cancel (Esc)", "aria-label": "Cancel (Esc)", hidden: true },
    h("span", { class: "satellite-inner" }, icons.cross(15, 2.5)),
  );
  const nodes = h("div", { class: "nodes" });
  const pillText = h("span", { class: "caption-text" });
  const pillCross = h("span", { class: "caption-cross", "aria-hidden": "true" }, icons.cross(9, 3));
  const pill = h("div", { class: "caption-pill", "data-tour": "caption", role: "status", "aria-live": "polite" }, pillText, pillCross);
  const hint = h("div", { class: "orb-hint", role: "tooltip", "aria-hidden": "true" });
  const pillRow = h("div", { class: "caption-row", hidden: true }, pill, hint);

  const area = h("div", { class: "orb-area" }, scaler, nodes, cancel, gear, pillRow);

  // --- events ----------------------------------------------------------------------

  // The hover flag covers the orb and its satellites (and the pill while it takes clicks),
  // not the format buttons.
  const overOrb = (node) =>
    node instanceof Node && ([scaler, gear, cancel].some((el) => el.contains(node)) || (M.captionDismisses(state.view) && pill.contains(node)));
  area.addEventListener("pointerover", (event) => {
    if (overOrb(event.target) !== state.hover) actions.update({ hover: overOrb(event.target) });
  });
  area.addEventListener("pointerout", (event) => {
    if (!overOrb(event.relatedTarget) && state.hover) actions.update({ hover: false });
  });
  // Keyboard focus shows the gear as the pointer does; a mouse click's focus does not.
  area.addEventListener("focusin", (event) => {
    focusWithin = event.target.matches(":focus-visible");
    actions.update({});
  });
  area.addEventListener("focusout", (event) => {
    focusWithin = area.contains(event.relatedTarget);
    actions.update({});
  });

  orb.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    down = { x: event.clientX, y: event.clientY, dragged: false };
    pressed = true;
    actions.update({});
  });
  window.addEventListener("pointermove", (event) => {
    if (!down || down.dragged) return;
    if (Math.abs(event.clientX - down.x) > 3 || Math.abs(event.clientY - down.y) > 3) {
      down.dragged = true;
      actions.update({ moving: true });
      shell.invoke("start_drag").catch(() => {});
    }
  });
  orb.addEventListener("pointerup", () => {
    actions.update({ moving: false });
    const remembered = down;
    setTimeout(() => {
      if (down === remembered) down = null;
    }, 50);
  });
  const release = () => {
    pressed = false;
    actions.update({ moving: false });
  };
  window.addEventListener("pointerup", release);
  window.addEventListener("pointercancel", release);
  orb.addEventListener("click", () => {
    if (down && down.dragged) return;
    actions.orbClick();
  });

  gear.addEventListener("click", (event) => {
    event.stopPropagation();
    actions.openSettings();
  });
  cancel.addEventListener("click", (event) => {
    event.stopPropagation();
    actions.reset();
  });
  pill.addEventListener("click", (event) => {
    if (!M.captionDismisses(state.view)) return;
    event.stopPropagation();
    actions.reset();
  });

  // --- drawing ---------------------------------------------------------------------

  function drawFace(s) {
    let key;
    if (s.iconAddress && (s.view === "idle" || s.view === "choose")) key = `image:${s.iconAddress}`;
    else if (s.view === "working") key = "working";
    else if (s.view === "done") key = "done";
    else if (s.view === "error") key = "error";
    else if (s.selectedPath) key = `badge:${M.extensionTag(s.selectedPath)}`;
    else key = s.dragOver ? "arrows:pulse" : "arrows";
    if (key === faceKey) return;
    faceKey = key;
    if (key.startsWith("image:")) {
      const address = s.iconAddress;
      face.replaceChildren(
        h("img", {
          class: "orb-image",
          src: address,
          alt: "",
          draggable: "false",
          onerror: () => actions.iconFailed(address),
        }),
      );
    } else if (key === "working") face.replaceChildren(icons.arrows(38, "spin"));
    else if (key === "done") face.replaceChildren(icons.check(38));
    else if (key === "error") face.replaceChildren(icons.alert(38));
    else if (key.startsWith("badge:")) face.replaceChildren(badge(s.selectedPath));
    else face.replaceChildren(icons.arrows(38, key === "arrows:pulse" ? "pulse" : ""));
  }

  function drawScale(s) {
    let target = 1;
    if (s.dragOver) target = 1.15;
    else if (s.hover) target = 1.05;
    if (pressed) target = 0.95;
    if (target === shownScale) return;
    const from = currentScale(scaler);
    shownScale = target;
    spring(scaler, { scale: from }, { scale: target }, { stiffness: 400, damping: 25 });
  }

  function showSatellite(el, on, shown, shiftX) {
    if (on === shown) return shown;
    const off = { x: shiftX, y: 8, scale: 0.6, opacity: 0 };
    const rest = { x: 0, y: 0, scale: 1, opacity: 1 };
    if (on) {
      el.hidden = false;
      spring(el, off, rest, { stiffness: 450, damping: 25 });
    } else {
      if (el.contains(document.activeElement)) orb.focus();
      spring(el, rest, off, { stiffness: 450, damping: 25 }).then(() => {
        if (el.dataset.on !== "true") el.hidden = true;
      });
    }
    el.dataset.on = String(on);
    return on;
  }

  function drawNodes(s) {
    const buttons = s.view === "choose" ? M.formatButtons(s.targets) : [];
    const key = JSON.stringify(buttons.map((t) => [t.ext, t.label, t.uses]));
    if (key === nodesKey) return;
    nodesKey = key;
    const hadFocus = nodes.contains(document.activeElement);
    for (const old of [...nodes.children]) {
      if (old.dataset.leaving) continue;
      old.dataset.leaving = "true";
      old.disabled = true;
      const { x, y } = JSON.parse(old.dataset.offset);
      spring(old, { x: 0, y: 0, scale: 1, opacity: 1 }, { x: -x, y: -y, scale: 0, opacity: 0 }, { stiffness: 420, damping: 25 }).then(
        () => old.remove(),
      );
    }
    if (hadFocus) orb.focus();
    buttons.forEach((target, k) => {
      const { x, y } = M.nodeOffset(k, buttons.length);
      const uses = Number(target.uses) || 0;
      const node = h(
        "button",
        {
          type: "button",
          class: "node",
          title: M.nodeTooltip(target),
          "data-ext": target.ext,
          "data-tour": k === 0 ? "node" : null,
          style: { left: `${ORB / 2 + x - 29}px`, top: `${ORB / 2 + y - 29}px` },
          onclick: (event) => {
            event.stopPropagation();
            actions.convert(target);
          },
        },
        h("span", { class: target.label.length > 7 ? "node-label long" : "node-label", text: target.label }),
        uses > 0 ? h("span", { class: "node-dot", "aria-hidden": "true" }) : null,
      );
      node.dataset.offset = JSON.stringify({ x, y });
      nodes.append(node);
      spring(node, { x: -x, y: -y, scale: 0, opacity: 0 }, { x: 0, y: 0, scale: 1, opacity: 1 }, {
        stiffness: 420,
        damping: 25,
        delay: k * 35,
      });
    });
  }

  function drawPill(s) {
    const text = M.captionText(s);
    const on = M.captionShown(s);
    if (on) setText(pillText, text);
    toggleClass(pill, "active", s.dragOver);
    const dismisses = M.captionDismisses(s.view);
    toggleClass(pill, "clickable", dismisses);
    setAttr(pill, "title", s.view === "choose" ? "Click to cancel (Esc)" : s.view === "error" ? "Click to dismiss (Esc)" : null);
    pillCross.hidden = !dismisses;
    setText(hint, M.orbHint(s.view));
    toggleClass(hint, "on", on && M.hintShown(s));
    if (on === pillShown) return;
    pillShown = on;
    if (on) {
      pillRow.hidden = false;
      spring(pill, { y: -6, scale: 0.92, opacity: 0 }, { y: 0, scale: 1, opacity: 1 }, { stiffness: 400, damping: 28 });
    } else {
      spring(pill, { y: 0, scale: 1, opacity: 1 }, { y: -6, scale: 0.92, opacity: 0 }, { stiffness: 400, damping: 28 }).then(() => {
        if (!pillShown) pillRow.hidden = true;
      });
    }
  }

  function render(s) {
    const look = lookOf(s, s.hover);
    for (const el of looks) toggleClass(el, "on", el.dataset.look === look);
    orb.className = `glass-orb ${s.view}`;
    toggleClass(orb, "drag-over", s.dragOver);
    toggleClass(orb, "moving", s.moving);
    setAttr(orb, "title", M.orbTooltip(s.view));
    setAttr(orb, "data-drag-region", s.view === "idle" ? "" : null);
    if (area.parentElement) setAttr(area.parentElement, "data-drag-region", s.view === "idle" ? "" : null);
    const inert = s.view === "search" || s.view === "settings";
    area.inert = inert;
    drawFace(s);
    drawScale(s);
    const satellitesOk = s.view === "idle" || s.view === "choose";
    gearShown = showSatellite(gear, satellitesOk && (s.hover || focusWithin || s.showGear === true), gearShown, -8);
    cancelShown = showSatellite(cancel, s.view === "choose", cancelShown, 8);
    drawNodes(s);
    drawPill(s);
  }

  function entered(view, from) {
    if ((from === "search" || from === "settings") && (view === "choose" || view === "idle")) orb.focus();
  }

  return { el: area, render, entered, focus: () => orb.focus() };
}
