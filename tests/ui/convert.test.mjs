// The convert flow end to end: a real PNG through the real handler.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { browserSuite, drop, openPage, pngBytes, screenshot, viewIs, writeFile } from "./harness.mjs";

const captionIs = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".caption-text")?.textContent === t && !document.querySelector(".caption-row").hidden, text);


const nodeLabels = (page) =>
  page.$$eval(".nodes .node:not([data-leaving])", (nodes) => nodes.map((n) => n.querySelector(".node-label").textContent));

describe("convert flow", () => {
  const suite = browserSuite("qv-ui-work-");

  test("a dropped PNG offers its targets, converts to JPG and shows the result", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "photo.png", pngBytes());
    await screenshot(page, "idle");

    await drop(page, [source, path.join(suite.work, "second.png")]);
    await viewIs(page, "choose");
    const expected = (await suite.server.invoke("get_targets", { path: source })).answer;
    const available = expected.filter((t) => t.available);
    const conversions = available.filter((t) => t.category !== "compress").map((t) => t.label);
    const compress = available.find((t) => t.category === "compress");
    assert.deepEqual(await nodeLabels(page), [...conversions.slice(0, 4), compress.label]);
    assert.equal(await page.textContent(".caption-text"), "Only photo.png is converted (the first of 2 files)");
    assert.equal(await page.textContent(".badge-tag"), "PNG");
    assert.ok(await page.isVisible(".stage > .limit-bar"));
    await screenshot(page, "expanded");

    // Keep the answer back so the running state can be seen.
    await suite.server.post("/__qv/test/hold", { hold: true });
    await page.click('.node[data-ext="jpg"]');
    await viewIs(page, "working");
    await captionIs(page, "Converting .png to .jpg…");
    await screenshot(page, "converting");

    // One conversion at a time: a drop and an orb click are refused with the toast.
    await drop(page, [writeFile(suite.work, "other.png", pngBytes(8, 8))]);
    await captionIs(page, "Still converting - please wait");
    await page.click(".glass-orb");
    await captionIs(page, "Still converting - please wait");
    assert.equal(await page.$$eval(".nodes .node:not([data-leaving])", (n) => n.length), 0);

    await suite.server.post("/__qv/test/hold", { hold: false });
    await viewIs(page, "done");
    const out = path.join(suite.work, "photo.jpg");
    assert.ok(fs.existsSync(out), "the JPG is beside the source");
    const size = fs.statSync(out).size;
    const kb = Math.max(1, Math.round(size / 1024));
    await captionIs(page, `Saved photo.jpg (${kb} KB)`);
    assert.deepEqual([...fs.readFileSync(out).subarray(0, 3)], [0xff, 0xd8, 0xff]);
    await screenshot(page, "done");

    // The counted pair shows up as a used target on the next pick.
    await page.click(".glass-orb");
    await viewIs(page, "idle");
    await drop(page, [source]);
    await viewIs(page, "choose");
    assert.equal(await page.getAttribute('.node[data-ext="jpg"]', "title"), "Used 1×");
    assert.equal(await page.$$eval('.node[data-ext="jpg"] .node-dot', (n) => n.length), 1);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("the file-open dialog picks a file and compress settings reach the backend", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "dialog.png", pngBytes(40, 40));
    await suite.server.post("/__qv/test/dialog", { open: source });
    await page.click(".glass-orb");
    await viewIs(page, "choose");
    assert.equal(await page.textContent(".caption-text"), "dialog.png");

    await page.check(".limit-bar input[type=checkbox]");
    await page.fill(".limit-bar input[type=range]", "55");
    await page.fill(".limit-bar input[type=number]", "12.9");
    assert.equal(await page.textContent(".limit-value"), "55%");

    const sent = page.waitForRequest((r) => r.url().endsWith("/__qv/invoke") && r.postDataJSON().cmd === "convert");
    await page.click('.node[data-ext="jpg"]');
    assert.deepEqual((await sent).postDataJSON().args, { path: source, target: "jpg", maxKb: 12, quality: 55 });
    await viewIs(page, "done");
    const caption = await page.textContent(".caption-text");
    assert.match(caption, /^Saved dialog\.jpg \(\d+ KB, quality \d+%\)/);
    await suite.server.post("/__qv/test/dialog", { open: null });
    await page.close();
  });

  test("a refused pair shows the backend's message unchanged", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "refused.png", pngBytes(8, 8));
    // Offer a pair the targets table does not hold, so the backend itself refuses it.
    await page.route("**/__qv/invoke", async (route) => {
      const body = route.request().postDataJSON();
      if (body.cmd !== "get_targets") return route.continue();
      const response = await route.fetch();
      const json = await response.json();
      json.answer.unshift({ ext: "docx", label: "Word", category: "doc", available: true, uses: 0 });
      await route.fulfill({ response, json });
    });
    await drop(page, [source]);
    await viewIs(page, "choose");
    const direct = await suite.server.invoke("convert", { path: source, target: "docx", maxKb: null, quality: null });
    assert.equal(direct.ok, false);
    await page.click('.node[data-ext="docx"]');
    await viewIs(page, "error");
    await captionIs(page, direct.error);
    await screenshot(page, "error");
    // The error stays until the orb is clicked.
    await page.click(".glass-orb");
    await viewIs(page, "idle");
    await page.unroute("**/__qv/invoke");
    await page.close();
  });

  test("a message holding markup is shown as text", async () => {
    const page = await openPage(suite.browser, suite.server);
    const missing = path.join(suite.work, "<b>gone</b><img src=x onerror=window.__hit=1>.png");
    await drop(page, [missing]);
    await viewIs(page, "choose");
    await page.click('.node[data-ext="jpg"]');
    await viewIs(page, "error");
    const direct = await suite.server.invoke("convert", { path: missing, target: "jpg", maxKb: null, quality: null });
    await captionIs(page, direct.error);
    assert.equal(await page.$$eval(".caption-pill b, .caption-pill img", (n) => n.length), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    await page.close();
  });

  test("a dropped folder says a file must be picked, whatever its name", async () => {
    const page = await openPage(suite.browser, suite.server);
    const folder = path.join(suite.work, "reports.docx");
    fs.mkdirSync(folder, { recursive: true });
    await drop(page, [folder, writeFile(suite.work, "beside.png", pngBytes(8, 8))]);
    await viewIs(page, "error");
    await captionIs(page, "A folder cannot be converted: drop or pick a file instead");
    assert.equal(await page.$$eval(".orb-face .icon-alert", (n) => n.length), 1);
    // A file dropped next is chosen as usual, its name alone in the caption.
    await drop(page, [writeFile(suite.work, "single.png", pngBytes(8, 8))]);
    await viewIs(page, "choose");
    await captionIs(page, "single.png");
    await page.close();
  });

  test("a file type without targets shows the alert and resets on click", async () => {
    const page = await openPage(suite.browser, suite.server);
    await drop(page, [writeFile(suite.work, "notes.xyz", "x")]);
    await viewIs(page, "error");
    await captionIs(page, "No conversions for this file type yet");
    assert.equal(await page.$$eval(".orb-face .icon-alert", (n) => n.length), 1);
    await page.click(".glass-orb");
    await viewIs(page, "idle");
    await page.waitForSelector(".caption-row", { state: "hidden" });
    await page.close();
  });

  test("a press that moves 3 px clicks; one that moves 4 px moves the window", async () => {
    const page = await openPage(suite.browser, suite.server);
    const calls = [];
    page.on("request", (r) => {
      if (r.method() !== "POST") return;
      const body = r.postDataJSON();
      if (body.cmd === "start_drag" || body.plugin === "dialog") calls.push(body.cmd ?? `${body.plugin}.${body.op}`);
    });
    const box = await page.locator(".glass-orb").boundingBox();
    const press = async (dx) => {
      calls.length = 0;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      // Either kind of press ends in one of these requests.
      const sent = page.waitForRequest((r) => {
        const body = r.method() === "POST" ? r.postDataJSON() : {};
        return body.cmd === "start_drag" || body.plugin === "dialog";
      });
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y, { steps: 2 });
      await page.mouse.up();
      await sent;
      // A request from the page after the press comes after anything the press sent.
      await page.evaluate(() => fetch("/__qv/test/held").then((r) => r.json()));
      return [...calls];
    };
    assert.deepEqual(await press(3), ["dialog.open"]);
    assert.deepEqual(await press(4), ["start_drag"]);
    assert.ok(await page.evaluate(() => !document.querySelector(".glass-orb").classList.contains("moving")));
    await page.close();
  });

  test("the whole flow works from the keyboard", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "keys.png", pngBytes(16, 16));
    await suite.server.post("/__qv/test/dialog", { open: source });
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "glass-orb idle");
    // Keyboard focus brings out the gear, which is next in the order.
    await page.waitForSelector(".satellite-gear:not([hidden])");
    await page.keyboard.press("Enter");
    await viewIs(page, "choose");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.tour), "node");
    // Escape in "choose" resets; the orb keeps the focus.
    await page.keyboard.press("Escape");
    await viewIs(page, "idle");
    await page.focus(".glass-orb");
    await page.keyboard.press("Enter");
    await viewIs(page, "choose");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await viewIs(page, "done");
    assert.ok(fs.existsSync(path.join(suite.work, "keys.jpg")));
    // Escape in "done" does nothing.
    await page.keyboard.press("Escape");
    assert.ok(await page.evaluate(() => document.querySelector(".glass-orb").classList.contains("done")));
    await suite.server.post("/__qv/test/dialog", { open: null });
    await page.close();
  });
});
