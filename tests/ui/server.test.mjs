// The test server's own guards: only its assets, bounded requests, its own host and origin.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { startServer } from "./harness.mjs";

function raw(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    let data = "";
    socket.on("data", (chunk) => {
      data += chunk;
    });
    socket.on("end", () => resolve(data));
    socket.on("error", (err) => (data ? resolve(data) : reject(err)));
    socket.end(text);
  });
}

const status = (response) => Number(/^HTTP\/1\.1 (\d+)/.exec(response)?.[1]);

describe("ui-server", () => {
  let server;
  let host;

  before(async () => {
    server = await startServer();
    host = `127.0.0.1:${server.port}`;
  });

  after(async () => server?.stop());

  test("serves the page with the app's content policy and nothing outside the assets", async () => {
    const page = await raw(server.port, `GET / HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
    assert.equal(status(page), 200);
    assert.match(page, /\r\nContent-Security-Policy: default-src 'self'; script-src 'self';/);
    for (const target of ["/../../etc/passwd", "/assets/../index.html", "/%2e%2e/%2e%2e/etc/passwd", "/CMakeLists.txt", "/js/"]) {
      assert.equal(status(await raw(server.port, `GET ${target} HTTP/1.1\r\nHost: ${host}\r\n\r\n`)), 404, target);
    }
    assert.equal(status(await raw(server.port, `GET /index.html?x=1 HTTP/1.1\r\nHost: ${host}\r\n\r\n`)), 200);
  });

  test("refuses oversized, foreign and malformed requests", async () => {
    const cases = [
      [`GET / HTTP/1.1\r\nHost: ${host}\r\nX-Pad: ${"a".repeat(20000)}\r\n\r\n`, 431],
      [`POST /__qv/invoke HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n\r\n`, 413],
      [`GET / HTTP/1.1\r\nHost: attacker.example:${server.port}\r\n\r\n`, 403],
      [`POST /__qv/invoke HTTP/1.1\r\nHost: ${host}\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}`, 415],
      [`POST /__qv/invoke HTTP/1.1\r\nHost: ${host}\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}`, 403],
      [`POST /__qv/invoke HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n`, 411],
      [`POST /__qv/invoke HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\nContent-Length: 3\r\n\r\n[1]`, 400],
      [`BOGUS\r\n\r\n`, 400],
    ];
    for (const [request, expected] of cases) assert.equal(status(await raw(server.port, request)), expected, request.slice(0, 60));
  });

  test("answers commands with the real handler, and unknown ones as the shell does", async () => {
    assert.deepEqual(await server.invoke("get_targets", { path: "/x/file.unknown" }), { ok: true, answer: [] });
    assert.deepEqual(await server.invoke("no_such_command"), { ok: false, error: "Command no_such_command not found" });
    assert.deepEqual(await server.post("/__qv/plugin", { plugin: "app", op: "version", args: {} }), { ok: true, answer: "0.2.5" });
    assert.deepEqual(await server.post("/__qv/plugin", { plugin: "dialog", op: "open", args: {} }), { ok: true, answer: null });
  });
});
