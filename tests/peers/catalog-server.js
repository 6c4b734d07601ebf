#!/usr/bin/env node
// The catalog's file server on loopback: GET and HEAD of the files under one folder, with
// Content-Length. Paths missing from the folder are looked up in the committed site tree next to
// this script (update manifest, notices, privacy page, and test fixtures under "/fixtures/").
// "/stream/<path>" sends the file at "/<path>" chunked, without a length; "/status/<code>/<path>"
// sends the file at "/<path>" with that status; "/missing/..." and every path without a file
// answer 404.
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

const server = http.createServer((req, res) => {
  if (req.method !== "GET" && req.method !== "HEAD") return answer(res, 405, "GET or HEAD only\n");
  const urlPath = new URL(req.url, "http://127.0.0.1").pathname;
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
