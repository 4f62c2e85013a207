// The page in a window of the shell's sizes: 120 px around the orb, 320 px while anything
// is shown around it. A result and an error must be read whole inside the window.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { browserSuite, drop, openPage, pngBytes, screenshot, viewIs, writeFile } from "./harness.mjs";

const COLLAPSED = 120;
const EXPANDED = 320;

// Answers the window commands as the shell does, by resizing the page's window.
async function actAsWindow(page) {
  await page.setViewportSize({ width: COLLAPSED, height: COLLAPSED });
  await page.route("**/__qv/invoke", async (route) => {
    const body = route.request().postDataJSON();
    if (body.cmd === "set_window_expanded") {
      const side = body.args.expanded ? EXPANDED : COLLAPSED;
      await page.setViewportSize({ width: side, height: side });
      return route.fulfill({ json: { ok: true, answer: null } });
    }
    if (body.cmd === "set_tour_window") return route.fulfill({ json: { ok: true, answer: null } });
    return route.continue();
  });
}

const windowIs = (page, side) => page.waitForFunction((s) => window.innerWidth === s && window.innerHeight === s, side);

// The caption's box, the window's, and whether its text shows whole.
function captionLayout(page) {
  return page.evaluate(() => {
    const pill = document.querySelector(".caption-pill").getBoundingClientRect();
    const text = document.querySelector(".caption-text");
    const lineHeight = parseFloat(getComputedStyle(text).lineHeight);
    return {
      inside: pill.left >= 0 && pill.top >= 0 && pill.right <= window.innerWidth && pill.bottom <= window.innerHeight,
      whole: text.scrollWidth <= text.clientWidth + 1 && text.scrollHeight <= text.clientHeight + 1,
      lines: Math.round(text.getBoundingClientRect().height / lineHeight),
      text: text.textContent,
    };
  });
}

const settled = (page) => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));

describe("window sizes", () => {
  const suite = browserSuite("qv-ui-window-");

  test("a result shows whole inside the window, which collapses once it has gone", async () => {
    const page = await openPage(suite.browser, suite.server);
    await actAsWindow(page);
    const source = writeFile(suite.work, "holiday-photo-from-the-beach.png", pngBytes());
    await drop(page, [source]);
    await windowIs(page, EXPANDED);
    await page.click('.node[data-ext="jpg"]');
    await viewIs(page, "done");
    await windowIs(page, EXPANDED);
    await settled(page);
    const layout = await captionLayout(page);
    assert.match(layout.text, /^Saved holiday-photo-from-the-beach\.jpg \(\d+ KB\)$/);
    assert.ok(layout.inside && layout.whole, JSON.stringify(layout));
    await screenshot(page, "window-done");
    await viewIs(page, "idle");
    await windowIs(page, COLLAPSED);
    await page.close();
  });

  test("an error wraps whole inside the window and stays until it is dismissed", async () => {
    const page = await openPage(suite.browser, suite.server);
    await actAsWindow(page);
    const source = writeFile(suite.work, "notes.md", "%PDF-1.7\n%\u00e2\u00e3\n1 0 obj\n\u0000\u0001");
    await drop(page, [source]);
    await windowIs(page, EXPANDED);
    await page.click('.node[data-ext="docx"]');
    await viewIs(page, "error");
    await settled(page);
    const layout = await captionLayout(page);
    assert.equal(
      layout.text,
      "Markdown to Word failed for notes.md: The file holds a PDF document, not text: rename it to .pdf and convert it again.",
    );
    assert.ok(layout.inside && layout.whole && layout.lines >= 2 && layout.lines <= 3, JSON.stringify(layout));
    await screenshot(page, "window-error");
    // Still there well after a result would have gone.
    await page.waitForTimeout(3000);
    assert.equal(await page.evaluate(() => document.querySelector(".glass-orb").classList.contains("error")), true);
    assert.equal(await page.evaluate(() => window.innerWidth), EXPANDED);
    await page.click(".caption-pill");
    await viewIs(page, "idle");
    await windowIs(page, COLLAPSED);

    // Escape dismisses it too, and another file replaces it.
    await drop(page, [source]);
    await page.click('.node[data-ext="docx"]');
    await viewIs(page, "error");
    await page.keyboard.press("Escape");
    await viewIs(page, "idle");
    await drop(page, [source]);
    await page.click('.node[data-ext="docx"]');
    await viewIs(page, "error");
    await drop(page, [writeFile(suite.work, "other.png", pngBytes(8, 8))]);
    await viewIs(page, "choose");
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("every format button shows its whole label and keeps clear of the satellites", async () => {
    const page = await openPage(suite.browser, suite.server);
    for (const name of ["report.pdf", "letter.docx", "table.csv", "deck.pptx", "photo.png"]) {
      await drop(page, [writeFile(suite.work, name, "x")]);
      await viewIs(page, "choose");
      await page.hover(".glass-orb");
      await page.waitForSelector(".satellite-gear:not([hidden])");
      await settled(page);
      const problems = await page.evaluate(() => {
        const out = [];
        const circle = (el) => {
          const r = el.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2, r: r.width / 2 };
        };
        const nodes = [...document.querySelectorAll(".nodes .node:not([data-leaving])")];
        for (const node of nodes) {
          const label = node.querySelector(".node-label");
          const box = label.getBoundingClientRect();
          const n = circle(node);
          // Every corner of the label's box lies in the button's circle.
          for (const [x, y] of [[box.left, box.top], [box.right, box.top], [box.left, box.bottom], [box.right, box.bottom]]) {
            if (Math.hypot(x - n.x, y - n.y) > n.r) out.push(`${label.textContent} leaves its button`);
          }
          if (label.scrollWidth > label.clientWidth + 1) out.push(`${label.textContent} is cut`);
          for (const satellite of document.querySelectorAll(".satellite:not([hidden])")) {
            const s = circle(satellite);
            if (Math.hypot(s.x - n.x, s.y - n.y) < s.r + n.r + 2) out.push(`${label.textContent} touches ${satellite.className}`);
          }
        }
        return [...new Set(out)];
      });
      assert.deepEqual(problems, [], name);
      await page.keyboard.press("Escape");
      await viewIs(page, "idle");
    }
    await page.close();
  });

  test("the orb's hint shows under the file name, not over it", async () => {
    const page = await openPage(suite.browser, suite.server);
    await drop(page, [writeFile(suite.work, "hint.png", pngBytes(8, 8))]);
    await viewIs(page, "choose");
    assert.equal(await page.getAttribute(".glass-orb", "title"), null);
    await page.hover(".glass-orb");
    await page.waitForFunction(() => getComputedStyle(document.querySelector(".orb-hint")).opacity === "1");
    const boxes = await page.evaluate(() => ({
      pill: document.querySelector(".caption-pill").getBoundingClientRect().toJSON(),
      hint: document.querySelector(".orb-hint").getBoundingClientRect().toJSON(),
      text: document.querySelector(".orb-hint").textContent,
    }));
    assert.equal(boxes.text, "Click for all formats • Click ✕ to cancel");
    assert.ok(boxes.hint.top >= boxes.pill.bottom && boxes.hint.bottom <= 320, JSON.stringify(boxes));
    await page.close();
  });
});
