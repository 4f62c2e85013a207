// Brings a live subtree in line with a freshly built one while keeping the live elements,
// so focus, caret, scroll and running transitions survive a redraw. Elements match by tag
// and `data-key`; handlers are the on* properties set by dom.h and are carried over.

const HANDLERS = [
  "onclick",
  "oninput",
  "onchange",
  "onkeydown",
  "onpointerdown",
  "onpointerup",
  "onpointerenter",
  "onpointerleave",
  "onfocusin",
  "onfocusout",
  "onerror",
  "onload",
];

function same(a, b) {
  if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName) return false;
  if (a.nodeType !== Node.ELEMENT_NODE) return true;
  return (a.getAttribute("data-key") ?? null) === (b.getAttribute("data-key") ?? null);
}

function patchElement(live, next) {
  for (const { name } of [...live.attributes]) {
    if (!next.hasAttribute(name)) live.removeAttribute(name);
  }
  for (const { name, value } of [...next.attributes]) {
    if (live.getAttribute(name) !== value) live.setAttribute(name, value);
  }
  for (const key of HANDLERS) {
    if (live[key] !== next[key]) live[key] = next[key];
  }
  if (live instanceof HTMLInputElement) {
    if (live.value !== next.value) live.value = next.value;
    if (live.checked !== next.checked) live.checked = next.checked;
  }
  morphChildren(live, [...next.childNodes]);
}

export function morphChildren(parent, nextNodes) {
  const liveNodes = [...parent.childNodes];
  nextNodes.forEach((next, i) => {
    const live = liveNodes[i];
    if (!live) parent.append(next);
    else if (!same(live, next)) parent.replaceChild(next, live);
    else if (live.nodeType === Node.ELEMENT_NODE) patchElement(live, next);
    else if (live.nodeValue !== next.nodeValue) live.nodeValue = next.nodeValue;
  });
  for (let i = nextNodes.length; i < liveNodes.length; i++) liveNodes[i].remove();
}
