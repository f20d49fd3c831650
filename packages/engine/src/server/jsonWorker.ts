import * as fs from "node:fs";
import { parentPort } from "node:worker_threads";
import { parseJsonBody } from "./http";

/**
 * Parses large request bodies away from the engine's event loop: a body of
 * many megabytes takes long to scan and parse, and the app's other requests
 * must not wait for it. Answers each `{ id, body }` with `{ id, value }` or
 * `{ id, status, message }`.
 */
parentPort!.on("message", (msg: { id: number; body: Uint8Array; hold?: string }) => {
  if (msg.hold) holdForTest(msg.hold);
  try {
    parentPort!.postMessage({ id: msg.id, value: parseJsonBody(Buffer.from(msg.body.buffer, msg.body.byteOffset, msg.body.byteLength)) });
  } catch (e) {
    const failure = e as { status?: number; message?: string };
    parentPort!.postMessage({ id: msg.id, status: failure.status ?? 400, message: failure.message ?? String(e) });
  }
});

/**
 * Test hook: while the marker file exists this thread waits before parsing,
 * after writing `<marker>.held`, so a test can send other requests meanwhile.
 */
function holdForTest(marker: string): void {
  fs.writeFileSync(`${marker}.held`, "");
  const nap = new Int32Array(new SharedArrayBuffer(4));
  while (fs.existsSync(marker)) Atomics.wait(nap, 0, 0, 10);
}
