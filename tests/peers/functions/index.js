// Tavro's cloud functions as the local backend runs them. They store what they receive in the
// emulated document database; the catalog's file locations come from "loopFiles", which the
// seeding writes and no client can read.
const { initializeApp } = require("firebase-admin/app");
const { getFirestore, FieldValue } = require("firebase-admin/firestore");
const { endpoint, HttpError } = require("./request");
const { text, id, number, object, compact } = require("./fields");
const { loopEditKind } = require("./loopEditKind");

initializeApp();
const db = getFirestore();

const loopEdits = (uid) => db.collection("users").doc(uid).collection("loopEdits");

exports.downloadToken = endpoint(async ({ body }) => {
  const loopId = id(body, "loopId");
  const variant = text(body, "variant", { optional: true });
  const files = await db.collection("loopFiles").doc(loopId).get();
  if (!files.exists) throw new HttpError(404, `unknown loop ${loopId}`);
  const { defaultUrl, variantUrls = {} } = files.data();
  if (variant === undefined) return { url: defaultUrl };
  if (!Object.prototype.hasOwnProperty.call(variantUrls, variant)) {
    throw new HttpError(404, `loop ${loopId} has no variant ${variant}`);
  }
  return { url: variantUrls[variant] };
});

exports.saveLoopEdit = endpoint(async ({ body, user }) => {
  const edit = {
    id: id(body, "editId"),
    sourceLoopId: id(body, "sourceLoopId"),
    speed: number(body, "speed"),
    lookId: text(body, "lookId"),
    strength: number(body, "strength"),
    name: text(body, "name"),
  };
  edit.kind = loopEditKind(edit);
  edit.createdAt = Date.now();
  await loopEdits(user.uid).doc(edit.id).set(edit);
  return { ok: true };
});

exports.listLoopEdits = endpoint(async ({ user }) => {
  const snapshot = await loopEdits(user.uid).orderBy("createdAt", "desc").get();
  const edits = snapshot.docs.map((doc) => {
    const e = doc.data();
    return compact({
      id: doc.id,
      sourceLoopId: e.sourceLoopId,
      kind: e.kind,
      speed: e.speed,
      lookId: e.lookId,
      strength: e.strength,
      hue: e.hue,
      temperature: e.temperature,
      name: e.name,
      createdAt: e.createdAt,
    });
  });
  return { edits };
});

exports.deleteLoopEdit = endpoint(async ({ body, user }) => {
  await loopEdits(user.uid).doc(id(body, "editId")).delete();
  return { ok: true };
});

exports.recordLoopPlay = endpoint(async ({ body, user }) => {
  const loopId = id(body, "loopId");
  const platform = text(body, "platform");
  const batch = db.batch();
  batch.create(db.collection("loopPlays").doc(), {
    loopId,
    platform,
    uid: user.uid,
    playedAt: FieldValue.serverTimestamp(),
  });
  batch.set(db.collection("loopStats").doc(loopId), { playCount: FieldValue.increment(1) }, { merge: true });
  await batch.commit();
  return { ok: true };
});

exports.tavroMailchimp = endpoint(async ({ user }) => {
  await db.collection("newsletter").doc(user.uid).set({
    email: user.email || null,
    registeredAt: FieldValue.serverTimestamp(),
  });
  return { ok: true };
});

exports.feedback = endpoint(async ({ body, user }) => {
  const meta = object(body, "meta");
  await db.collection("feedback").add({
    product: text(body, "product"),
    message: text(body, "message"),
    meta: {
      appVersion: text(meta, "appVersion"),
      buildNumber: text(meta, "buildNumber"),
      os: text(meta, "os"),
      osVersion: text(meta, "osVersion"),
    },
    uid: user.uid,
    receivedAt: FieldValue.serverTimestamp(),
  });
  return { ok: true };
});

// Crash reports arrive without a signed-in user.
exports.submitCrash = endpoint(
  async ({ body }) => {
    const report = compact({
      installId: text(body, "installId"),
      platform: text(body, "platform"),
      appVersion: text(body, "appVersion"),
      build: text(body, "build"),
      os: text(body, "os"),
      osVersion: text(body, "osVersion"),
      hwModel: text(body, "hwModel"),
      signature: text(body, "signature"),
      exceptionType: text(body, "exceptionType"),
      terminationReason: text(body, "terminationReason", { optional: true }),
      loopId: text(body, "loopId", { optional: true }),
      displayCount: number(body, "displayCount", { integer: true }),
      callStack: text(body, "callStack"),
      crashedAt: number(body, "crashedAt"),
    });
    await db.collection("crashReports").add({ ...report, receivedAt: FieldValue.serverTimestamp() });
    return { ok: true };
  },
  { needsUser: false },
);
