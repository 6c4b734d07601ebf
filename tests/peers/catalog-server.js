#!/usr/bin/env node
// The catalog's file server on loopback: GET and HEAD of the files under one folder, with
// Content-Length. Paths missing from the folder are looked up in the committed site tree next to
// this script (update manifest, notices, privacy page, and test fixtures under "/fixtures/").
// "/stream/<path>" sends the file at "/<path>" chunked, without a length; "/status/<code>/<path>"
// sends the file at "/<path>" with that status; "/missing/..." and every path without a file
// answer 404.
// It is also the local analytics collector: "POST /analytics/collect" takes one batch (a JSON
// object with an "events" array, at most 1 MiB) and appends it as one line to
// "<folder>/analytics/batches.jsonl"; "GET /analytics/events" answers every event received, oldest
// first, and the sum of the batches' "dropped" counts ("?installId=<id>" keeps one installation's).
// Only loopback clients are served.
//   catalog-server.js <folder> <port>
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const [root, port] = [path.resolve(process.argv[2] || "."), Number(process.argv[3] || 9180)];
const site = path.join(__dirname, "site");

const TYPES = { ".mp4": "video/mp4", ".jpg": "image/jpeg", ".png": "image/png", ".json": "application/json", ".html": "text/html; charset=utf-8" };

function fileFor(urlPath) {
  return fileUnder(root, urlPath) || fileUnder(site, urlPath);
}

function fileUnder(folder, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  const file = path.resolve(folder, "." + path.posix.normalize("/" + decoded));
  if (!file.startsWith(folder + path.sep)) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

function answer(res, status, text) {
  res.writeHead(status, { "Content-Type": "text/plain", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

const COLLECT_PATH = "/analytics/collect";
const EVENTS_PATH = "/analytics/events";
const MAX_BATCH_BYTES = 1024 * 1024;
const batchesFile = path.join(root, "analytics", "batches.jsonl");

function isLoopback(address) {
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}

function answerJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

function collect(req, res) {
  const chunks = [];
  let size = 0;
  let refused = false;
  req.on("data", (chunk) => {
    if (refused) return;
    size += chunk.length;
    if (size > MAX_BATCH_BYTES) {
      refused = true;
      answer(res, 413, "a batch is at most 1 MiB\n");
      req.destroy();
      return;
    }
    chunks.push(chunk);
  });
  req.on("end", () => {
    if (refused) return;
    let batch;
    try {
      batch = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {
      return answer(res, 400, "the batch is not JSON\n");
    }
    if (!batch || typeof batch !== "object" || !Array.isArray(batch.events))
      return answer(res, 400, "a batch is an object with an events array\n");
    fs.mkdirSync(path.dirname(batchesFile), { recursive: true });
    fs.appendFileSync(batchesFile, JSON.stringify({ receivedAt: Date.now(), dropped: Number(batch.dropped) || 0, events: batch.events }) + "\n");
    answerJson(res, 200, { accepted: batch.events.length });
  });
}

function listEvents(res, installId) {
  let lines = [];
  try {
    lines = fs.readFileSync(batchesFile, "utf8").split("\n").filter((line) => line.length > 0);
  } catch {}
  const events = [];
  let dropped = 0;
  for (const line of lines) {
    let batch;
    try {
      batch = JSON.parse(line);
    } catch {
      continue;
    }
    const mine = batch.events.filter((event) => !installId || (event && event.installId === installId));
    if (mine.length === 0) continue;
    events.push(...mine);
    dropped += batch.dropped;
  }
  answerJson(res, 200, { events, dropped });
}

const server = http.createServer((req, res) => {
  if (!isLoopback(req.socket.remoteAddress)) return answer(res, 403, "loopback only\n");
  const url = new URL(req.url, "http://127.0.0.1");
  const urlPath = url.pathname;
  if (urlPath === COLLECT_PATH)
    return req.method === "POST" ? collect(req, res) : answer(res, 405, "POST only\n");
  if (urlPath === EVENTS_PATH)
    return req.method === "GET" ? listEvents(res, url.searchParams.get("installId")) : answer(res, 405, "GET only\n");
  if (req.method !== "GET" && req.method !== "HEAD") return answer(res, 405, "GET or HEAD only\n");
  const streamed = urlPath.startsWith("/stream/");
  const withStatus = /^\/status\/([2-5][0-9][0-9])(\/.*)$/.exec(urlPath);
  const filePath = streamed ? urlPath.slice("/stream".length) : withStatus ? withStatus[2] : urlPath;
  const file = urlPath.startsWith("/missing/") ? null : fileFor(filePath);
  if (!file) return answer(res, 404, "not found\n");

  const headers = { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" };
  if (!streamed) headers["Content-Length"] = fs.statSync(file).size;
  res.writeHead(withStatus ? Number(withStatus[1]) : 200, headers);
  if (req.method === "HEAD") return res.end();
  fs.createReadStream(file).pipe(res);
});

server.listen(port, "127.0.0.1", () => console.log(`catalog files on http://127.0.0.1:${port} from ${root}`));
