// The search palette: filter, Enter to convert, Back and Escape.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { browserSuite, drop, openPage, pngBytes, viewIs, writeFile } from "./harness.mjs";

const rows = (page) => page.$$eval(".palette-row", (r) => r.map((x) => [x.querySelector(".row-label")?.textContent ?? x.textContent, x.querySelector(".row-note")?.textContent ?? null, x.classList.contains("off")]));

describe("search palette", () => {
  const suite = browserSuite("qv-ui-palette-");

  test("lists every target, filters as one types and converts with Enter", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "pic.png", pngBytes());
    await drop(page, [source]);
    await viewIs(page, "choose");
    await page.click(".glass-orb");
    await viewIs(page, "search");
    assert.equal(await page.evaluate(() => document.activeElement.className), "palette-input");
    assert.equal(await page.getAttribute(".palette-input", "placeholder"), "Convert to…");

    const targets = (await suite.server.invoke("get_targets", { path: source })).answer;
    const expected = targets.map((t) => [t.label, t.category === "compress" ? "smaller" : t.available ? `.${t.ext}` : "soon", !t.available]);
    assert.deepEqual(await rows(page), expected);
    assert.ok(await page.isVisible(".palette .limit-bar"), "the compress bar sits in the palette");

    await page.keyboard.type("PDF");
    await page.waitForFunction(() => document.querySelectorAll(".palette-row").length === 1);
    assert.deepEqual(await rows(page), [["PDF", ".pdf", false]]);

    await page.fill(".palette-input", ".pdf");
    await page.waitForFunction(() => document.querySelector(".palette-row")?.textContent === "No match");
    assert.ok(await page.evaluate(() => document.querySelector(".palette-row").classList.contains("off")));
    // Enter with nothing to convert does nothing.
    await page.press(".palette-input", "Enter");
    assert.ok(await page.evaluate(() => document.querySelector(".glass-orb").classList.contains("search")));

    // Back keeps the text for the next opening; Escape goes back too.
    await page.fill(".palette-input", "we");
    await page.click(".palette-back");
    await viewIs(page, "choose");
    await page.click(".glass-orb");
    await viewIs(page, "search");
    assert.equal(await page.inputValue(".palette-input"), "we");
    assert.deepEqual(await rows(page), [["WebP", ".webp", false]]);
    await page.keyboard.press("Escape");
    await viewIs(page, "choose");
    await page.click(".glass-orb");
    await viewIs(page, "search");

    await page.press(".palette-input", "Enter");
    await viewIs(page, "done");
    assert.ok(fs.existsSync(path.join(suite.work, "pic.webp")));
    await page.waitForFunction(() => /^Saved pic\.webp \(\d+ KB\)$/.test(document.querySelector(".caption-text").textContent));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test("unavailable rows are dimmed and do nothing", async () => {
    const page = await openPage(suite.browser, suite.server);
    const source = writeFile(suite.work, "off.png", pngBytes(8, 8));
    await page.route("**/__qv/invoke", async (route) => {
      if (route.request().postDataJSON().cmd !== "get_targets") return route.continue();
      await route.fulfill({
        json: {
          ok: true,
          answer: [
            { ext: "jpg", label: "JPG", category: "image", available: false, uses: 0 },
            { ext: "png", label: "Compress", category: "compress", available: false, uses: 0 },
          ],
        },
      });
    });
    await drop(page, [source]);
    await viewIs(page, "choose");
    assert.equal(await page.$$eval(".nodes .node", (n) => n.length), 0);
    await page.click(".glass-orb");
    await viewIs(page, "search");
    assert.deepEqual(await rows(page), [
      ["JPG", "soon", true],
      ["Compress", "smaller", true],
    ]);
    let converts = 0;
    page.on("request", (r) => {
      if (r.url().endsWith("/__qv/invoke") && r.postDataJSON().cmd === "convert") converts += 1;
    });
    await page.click(".palette-row >> nth=0", { force: true });
    await page.press(".palette-input", "Enter");
    assert.ok(await page.evaluate(() => document.querySelector(".glass-orb").classList.contains("search")));
    assert.equal(converts, 0);
    await page.close();
  });
});
