// The tool explorer over the real catalogue of list_conversions: search, details, the way
// out, and the group rules on hand-made entries.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, pngBytes, screenshot, startServer, tempDir, viewIs, writeFile, openSettingsPanel } from "./harness.mjs";

const TOUR_WINDOW = { width: 440, height: 680 };
const explorer = ".explorer:not(.leaving)";
const rowInputs = (page) => page.$$eval(`${explorer} .explorer-row`, (rows) => rows.map((r) => r.dataset.input));

async function search(page, text) {
  await page.fill(`${explorer} .explorer-search`, text);
  await page.waitForFunction(
    (t) => document.querySelector(".explorer:not(.leaving) .explorer-search")?.value === t && !document.querySelector(".explorer-line[data-key=loading]"),
    text,
  );
}

describe("tool explorer", () => {
  let server;
  let browser;
  let page;
  let catalogue;

  before(async () => {
    server = await startServer();
    browser = await launchBrowser({ viewport: TOUR_WINDOW });
    page = await openPage(browser, server);
    catalogue = (await server.invoke("list_conversions")).answer;
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  async function openExplorer() {
    await openSettingsPanel(page);
    await page.click('.tab-btn:has-text("Guide")');
    await page.click('[data-key="guide-explore"]');
    await page.locator(`${explorer} .explorer-row`).first().waitFor();
  }

  test("search narrows the groups and keeps their order", async () => {
    await openExplorer();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("explorer-search")), true);
    assert.equal(await page.textContent(`${explorer} h2`), "All conversion tools");
    assert.deepEqual(await rowInputs(page), catalogue.map((e) => e.input));
    await screenshot(page, "explorer-list");

    const compressible = catalogue.filter((e) => e.outputs.some((t) => t.available && t.category === "compress")).map((e) => e.input);
    assert.ok(compressible.length > 0);
    await search(page, "comp");
    assert.deepEqual(await rowInputs(page), compressible);

    await search(page, "pdf");
    const byPdf = await rowInputs(page);
    assert.ok(byPdf.includes("pdf") && byPdf.length < catalogue.length, byPdf.join());
    await search(page, "  .PDF ");
    assert.deepEqual(await rowInputs(page), byPdf);
    await screenshot(page, "explorer-search-pdf");

    // The alias finds the group; images that convert to TIFF pass by their outputs.
    await search(page, "tif");
    const byTif = await rowInputs(page);
    assert.ok(byTif.includes("tiff") && !byTif.includes("csv"), byTif.join());

    await search(page, "zzz");
    assert.deepEqual(await rowInputs(page), []);
    assert.equal(await page.textContent(`${explorer} .explorer-line`), "No tool matches “zzz”.");

    // Escape on the list closes the overlay; the settings panel the user opened stays.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".explorer:not(.leaving)") || document.querySelector(".explorer").hidden);
    await viewIs(page, "settings");
    await page.click(".btn-done");
    await viewIs(page, "idle");
  });

  test("a detail names the targets of a source type and leads to the file dialog", async () => {
    await openExplorer();
    await search(page, "pdf");
    await page.click(`${explorer} .explorer-row[data-input="pdf"]`);
    await page.locator(`${explorer} .explorer-detail`).waitFor();
    const pdf = catalogue.find((e) => e.input === "pdf");
    const labels = pdf.outputs.filter((t) => t.available && t.category !== "compress").map((t) => t.label);
    assert.ok(labels.length > 0);
    assert.equal(await page.textContent(`${explorer} h2`), "PDF document");
    const chips = await page.$$eval(`${explorer} .chip:not(.chip-compress)`, (c) => c.map((x) => x.textContent));
    assert.deepEqual(chips, labels);
    assert.equal(await page.textContent(`${explorer} [data-key="accepts"]`), ".pdf");
    assert.match(await page.textContent(`${explorer} .explorer-summary`), /^Turns a PDF document into /);
    const notes = await page.$$eval(`${explorer} .explorer-notes li`, (l) => l.map((x) => x.textContent));
    assert.equal(notes[0], 'Image outputs marked "(pages)" export the pages of the PDF as pictures.');
    await screenshot(page, "explorer-detail-pdf");

    // Escape goes back to the list, which kept its search.
    await page.keyboard.press("Escape");
    await page.locator(`${explorer} .explorer-search`).waitFor();
    assert.equal(await page.inputValue(`${explorer} .explorer-search`), "pdf");

    await search(page, "jpeg");
    await page.click(`${explorer} .explorer-row[data-input="jpg"]`);
    assert.equal(await page.textContent(`${explorer} [data-key="accepts"]`), ".jpg, .jpeg");
    await page.click(`${explorer} [data-key="back"]`);
    await page.locator(`${explorer} .explorer-search`).waitFor();
    await search(page, "");

    const file = writeFile(tempDir("qv-ui-explorer-"), "picture.png", pngBytes());
    await server.post("/__qv/test/dialog", { open: file });
    await page.click(`${explorer} .explorer-row[data-input="png"]`);
    await page.click(`${explorer} [data-key="try"]`);
    await viewIs(page, "choose");
    assert.equal(await page.evaluate(() => document.body.classList.contains("tour-on")), false);

    // A new opening starts with an empty search and the list face.
    await page.keyboard.press("Escape");
    await viewIs(page, "idle");
    await openExplorer();
    assert.equal(await page.inputValue(`${explorer} .explorer-search`), "");
    assert.deepEqual(page.problems, []);
  });

  test("group rules: titles, aliases, summaries and the list line", async () => {
    const got = await page.evaluate(async () => {
      const X = await import("/js/explorer.js");
      const t = (ext, label, category = "doc", available = true) => ({ ext, label, category, available });
      const entries = [
        { input: "abc", outputs: [t("a", "A"), t("b", "B"), t("c", "C")] },
        { input: "docx", outputs: [t("pdf", "PDF", "doc", false), t("txt", "Text", "doc", false)] },
        { input: "png", outputs: [t("png", "Compress", "compress")] },
        { input: "tiff", outputs: [t("png", "PNG", "image"), t("jpg", "JPG", "image"), t("tiff", "Compress", "compress", false)] },
      ];
      return X.toGroups(entries).map((g) => ({ title: g.title, accepts: g.accepts, summary: g.summary, line: X.outputsLine(g), notes: g.notes.length }));
    });
    assert.deepEqual(got, [
      { title: ".abc file", accepts: [".abc"], summary: "Turns a .abc file into A, B or C.", line: "A · B · C", notes: 0 },
      { title: "Word document", accepts: [".docx"], summary: "No conversions are available for Word document.", line: "", notes: 1 },
      { title: "PNG image", accepts: [".png"], summary: "Makes a PNG image smaller.", line: " · Compress", notes: 1 },
      { title: "TIFF image", accepts: [".tiff", ".tif"], summary: "Turns a TIFF image into PNG or JPG.", line: "PNG · JPG", notes: 0 },
    ]);
  });
});
