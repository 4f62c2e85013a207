// The page's rules without a DOM, run inside the page's own module.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, startServer } from "./harness.mjs";

describe("page rules", () => {
  let server;
  let browser;
  let page;
  const run = (fn, ...args) => page.evaluate(async ([source, a]) => {
    const M = await import("/js/model.js");
    return new Function("M", "args", `return (${source})(M, ...args);`)(M, a);
  }, [fn.toString(), args]);

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    page = await browser.newPage();
    // A blank page of the same origin without a content policy, so the rules can be
    // called from test code.
    await page.route("**/blank", (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html>" }));
    await page.goto(new URL("/blank", server.url).href);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test("size texts", async () => {
    const cases = [
      [1048576, "1.0 MB"],
      [1048575, "1024 KB"],
      [0, "1 KB"],
      [1536, "2 KB"],
      [1535, "1 KB"],
      [1572864, "1.5 MB"],
      [122880, "120 KB"],
    ];
    for (const [bytes, text] of cases) assert.equal(await run((M, b) => M.sizeText(b), bytes), text, String(bytes));
  });

  test("result captions", async () => {
    const cases = [
      [{ path: "C:\\docs\\report.jpg", bytes: 122880, quality: 85, note: null }, "Saved report.jpg (120 KB, quality 85%)"],
      [{ path: "/home/u/a.pdf", bytes: 2097152, quality: null, note: "kept the original" }, "Saved a.pdf (2.0 MB) - kept the original"],
      [{ path: "/x/b.png", bytes: 10, quality: 0, note: "" }, "Saved b.png (1 KB, quality 0%)"],
    ];
    for (const [result, text] of cases) assert.equal(await run((M, r) => M.resultCaption(r), result), text);
    assert.equal(await run((M) => M.resetDelay({ note: "n" })), 6000);
    assert.equal(await run((M) => M.resetDelay({ note: null })), 2500);
  });

  test("format buttons: four conversions and compress last, at most five", async () => {
    const t = (ext, category = "image", available = true) => ({ ext, label: ext, category, available, uses: 0 });
    const six = ["a", "b", "c", "d", "e", "f"].map((e) => t(e));
    const pick = (targets) => run((M, ts) => M.formatButtons(ts).map((x) => x.ext), targets);
    assert.deepEqual(await pick([...six, t("z", "compress")]), ["a", "b", "c", "d", "z"]);
    assert.deepEqual(await pick(six), ["a", "b", "c", "d", "e"]);
    assert.deepEqual(await pick([t("z", "compress", false), t("a"), t("b", "doc", false)]), ["a"]);
    assert.deepEqual(await pick([t("a", "image", false)]), []);
  });

  test("the fan's angles", async () => {
    const table = {
      1: [-90],
      2: [-146.25, -33.75],
      3: [-165, -90, -15],
      4: [-174.375, -118.125, -61.875, -5.625],
      5: [-180, -135, -90, -45, 0],
    };
    for (const [n, angles] of Object.entries(table)) {
      const got = await run((M, count) => Array.from({ length: count }, (_, k) => (M.nodeAngle(k, count) * 180) / Math.PI), Number(n));
      got.forEach((a, k) => assert.ok(Math.abs(a - angles[k]) < 1e-9, `${n}: ${a} vs ${angles[k]}`));
    }
  });

  test("compress values", async () => {
    const cases = [
      [{ ticked: true, quality: 80, maxSize: "" }, { quality: 80, maxKb: null }],
      [{ ticked: true, quality: 45, maxSize: "12.9" }, { quality: 45, maxKb: 12 }],
      [{ ticked: true, quality: 45, maxSize: "0" }, { quality: 45, maxKb: null }],
      [{ ticked: false, quality: 45, maxSize: "300" }, { quality: null, maxKb: null }],
    ];
    for (const [choice, values] of cases) assert.deepEqual(await run((M, c) => M.compressValues(c), choice), values);
  });

  test("palette filter and notices sections", async () => {
    const targets = [
      { ext: "pdf", label: "PDF", category: "doc", available: true },
      { ext: "png", label: "Compress", category: "compress", available: false },
      { ext: "jpg", label: "JPG", category: "image", available: true },
    ];
    const filter = (text) => run((M, ts, s) => M.filterTargets(ts, s).map((x) => x.ext), targets, text);
    assert.deepEqual(await filter("PDF"), ["pdf"]);
    assert.deepEqual(await filter(".pdf"), []);
    assert.deepEqual(await filter("  "), ["pdf", "png", "jpg"]);
    assert.deepEqual(await filter("comp"), ["png"]);

    const text = "Alpha lib\nMIT\n\n  \nBeta font\nOFL\n\nGamma\nMIT";
    const shown = (f) => run((M, t, x) => M.noticesShown(t, x), text, f);
    assert.equal(await shown("mit"), "Alpha lib\nMIT\n\n---\n\nGamma\nMIT");
    assert.equal(await shown(" "), text);
    assert.equal(await shown("Nope "), 'No sections matching "Nope ". Clear filter to view full third-party notices.');
    assert.equal(await run((M) => M.extensionTag("/a.b/report.jpeg")), "JPEG");
    assert.equal(await run((M) => M.extensionTag("/a/archive.markdown")), "MARK");
  });
});
