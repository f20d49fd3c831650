/**
 * A stranger's flood, run as a process of its own (a flood from the test's
 * own process arrives in small batches, paced by that process's event loop):
 * opens `count` connections to 127.0.0.1:`port` and sends nothing on them.
 * Says `{ held }` once all are connected, and on any message answers
 * `{ cut, timedOut }`: how many the server closed without a word and how many
 * it closed with its 408 for a missing request head. Then it exits.
 */
import * as net from "node:net";

const [port, count] = process.argv.slice(2).map(Number);
const sockets = [];
let connected = 0;
let cut = 0;
let timedOut = 0;
for (let i = 0; i < count; i++) {
  const socket = net.connect(port, "127.0.0.1");
  let answer = "";
  socket.on("error", () => {});
  socket.on("data", (d) => (answer += d));
  socket.on("connect", () => {
    if (++connected === count) process.send({ held: count });
  });
  socket.on("close", () => {
    if (socket.leaving) return;
    if (answer.startsWith("HTTP/1.1 408")) timedOut++;
    else cut++;
  });
  sockets.push(socket);
}
process.on("message", () => {
  for (const socket of sockets) {
    socket.leaving = true;
    socket.destroy();
  }
  process.send({ cut, timedOut }, () => process.exit(0));
});
