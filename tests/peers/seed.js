#!/usr/bin/env node
// Loads the security rules into the Firestore emulator, writes the catalog ("loops") and its
// private download locations ("loopFiles") as the owner, and lays out the files the catalog
// file server serves. Safe to run again: documents are replaced, links kept.
//   seed.js <firestore host:port> <project> <files base URL> <media folder> <served folder> <rules file>
const fs = require("node:fs");
const path = require("node:path");
const { LOOPS, loopFiles, describe } = require("./catalog");

const [firestoreHost, project, baseUrl, mediaDir, servedDir, rulesFile] = process.argv.slice(2);
if (!rulesFile) {
  console.error("usage: seed.js <firestore host:port> <project> <files base URL> <media folder> <served folder> <rules file>");
  process.exit(2);
}

function layOutFiles() {
  for (const loop of LOOPS) {
    const dir = path.join(servedDir, "loops", loop.id);
    fs.mkdirSync(dir, { recursive: true });
    for (const [name, source] of Object.entries(loopFiles(loop))) {
      const target = path.join(dir, name);
      if (fs.existsSync(target)) continue;
      try {
        fs.linkSync(path.join(mediaDir, source), target);
      } catch {
        fs.copyFileSync(path.join(mediaDir, source), target);
      }
    }
  }
}

function toValue(value) {
  if (value === null) return { nullValue: null };
  if (typeof value === "string") return { stringValue: value };
  if (typeof value === "boolean") return { booleanValue: value };
  if (typeof value === "number") {
    return Number.isInteger(value) ? { integerValue: String(value) } : { doubleValue: value };
  }
  if (Array.isArray(value)) return { arrayValue: { values: value.map(toValue) } };
  if ("doubleValue" in value) return value;
  return { mapValue: { fields: toFields(value) } };
}

const toFields = (object) => Object.fromEntries(Object.entries(object).map(([k, v]) => [k, toValue(v)]));

async function request(method, url, body) {
  const reply = await fetch(url, {
    method,
    headers: { "Content-Type": "application/json", Authorization: "Bearer owner" },
    body: JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${method} ${url}: HTTP ${reply.status} ${await reply.text()}`);
}

async function main() {
  layOutFiles();
  const emulator = `http://${firestoreHost}/emulator/v1/projects/${project}:securityRules`;
  await request("PUT", emulator, {
    rules: { files: [{ name: "firestore.rules", content: fs.readFileSync(rulesFile, "utf8") }] },
  });
  const root = `projects/${project}/databases/(default)/documents`;
  const writes = LOOPS.flatMap((loop) => {
    const { document, downloads } = describe(loop, baseUrl);
    return [
      { update: { name: `${root}/loops/${loop.id}`, fields: toFields(document) } },
      { update: { name: `${root}/loopFiles/${loop.id}`, fields: toFields(downloads) } },
    ];
  });
  await request("POST", `http://${firestoreHost}/v1/${root}:commit`, { writes });
  console.log(`seeded ${LOOPS.length} loops`);
}

main().catch((error) => {
  console.error(`seed: ${error.message}`);
  process.exit(1);
});
