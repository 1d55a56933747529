// The harness's start of the program, without a browser: the port it serves
// on is the one its banner names, whatever took the port the harness looked
// up; a start that ends early says why at once; a start that a server of ours
// already there takes over is made again away from it.
//   VT_EXE=build/vyratolme node --test webclient/e2e/harness.test.mjs
import { createServer } from "node:net";
import { test } from "node:test";
import assert from "node:assert/strict";

import { freePort, kExe, startProgram } from "./helpers.mjs";

// Listens on `port` of 127.0.0.1 as another server would; null when the port
// is not to be had. Every request is refused at once, so that the program's
// look for a server of its own there is answered without a wait, and a ping
// there never answers as the program's would.
function hold(port) {
  const server = createServer((socket) => {
    socket.on("error", () => {});
    // Closed once the answer is out: a socket only half closed leaves the
    // client's fetch and the server's close waiting on each other.
    socket.end("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", () =>
      socket.destroy(),
    );
  });
  return new Promise((resolve) => {
    server.once("error", () => resolve(null));
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}

const close = (server) => new Promise((r) => server.close(r));

// A port that freePort gave, held, with the one above it free at the look:
// another run beside this one may take either meanwhile, and the look is
// made again then.
async function heldPort() {
  for (let tries = 0; tries < 20; tries++) {
    const port = await freePort();
    const hog = await hold(port);
    if (!hog) continue;
    const next = await hold(port + 1);
    if (next) {
      await close(next);
      return { port, hog };
    }
    await close(hog);
  }
  throw new Error("no two free ports side by side in 20 looks");
}

async function ping(base) {
  const r = await fetch(base + "api/ping");
  assert.equal(r.status, 200);
  return r.json();
}

test("a port taken between the look and the start: the program binds the next, and the harness serves there", async () => {
  const { port, hog } = await heldPort();
  let program = null;
  try {
    program = await startProgram(kExe, [], "demo", { port });
    assert.equal(program.port, port + 1, "the next port, as the banner names it");
    assert.equal(program.base, `http://127.0.0.1:${port + 1}/`);
    assert.equal(typeof (await ping(program.base)).app, "string");
    assert.equal((await program.call("GET", "/api/system")).port, port + 1, "the program's own word");
  } finally {
    await program?.stop();
    await close(hog);
  }
});

test("a program that ends before its banner fails the start at once, with what it printed", async () => {
  await assert.rejects(startProgram(kExe, ["-no-such-option"]), (e) => {
    assert.match(e.message, /ended before its banner \(exit code 2\)/);
    assert.match(e.message, /Usage of /, "the program's own output");
    return true;
  });
});

test("a start that a server of ours takes over is made again at a port of its own", async () => {
  const first = await startProgram(kExe);
  let second = null;
  try {
    // Its first port the first program's: that start finds the program there and leaves to it.
    second = await startProgram(kExe, [], "demo", { port: first.port });
    assert.notEqual(second.port, first.port);
    assert.equal(typeof (await ping(second.base)).app, "string");
    const [a, b] = [await first.call("GET", "/api/system"), await second.call("GET", "/api/system")];
    assert.equal(a.port, first.port);
    assert.equal(b.port, second.port);
    assert.ok(a.data_dir.startsWith(first.data + "/"), `${a.data_dir} in ${first.data}`);
    assert.ok(b.data_dir.startsWith(second.data + "/"), `${b.data_dir} in ${second.data}`);
  } finally {
    await second?.stop();
    await first.stop();
  }
});
