// Plain HTTPS handlers: the request record is the whole JSON body, the reply record the whole
// reply, and every failure an HTTP status with a text body.
const { onRequest } = require("firebase-functions/v2/https");
const logger = require("firebase-functions/logger");
const { getAuth } = require("firebase-admin/auth");

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const badRequest = (message) => new HttpError(400, message);

function parseBody(req) {
  const raw = req.rawBody ? req.rawBody.toString("utf8") : "";
  let body;
  try {
    body = JSON.parse(raw);
  } catch {
    throw badRequest("body is not JSON");
  }
  if (body === null || typeof body !== "object" || Array.isArray(body)) {
    throw badRequest("body is not a JSON object");
  }
  return body;
}

// The functions emulator passes any bearer token through; the caller is checked here, against
// the auth emulator (checkRevoked looks the account up there).
async function verifiedUser(req) {
  const match = /^Bearer (\S+)$/.exec(req.get("Authorization") || "");
  if (!match) throw new HttpError(401, "missing bearer token");
  try {
    return await getAuth().verifyIdToken(match[1], true);
  } catch (error) {
    throw new HttpError(401, `invalid identity token: ${error.code || error.message}`);
  }
}

// handle({ body, user }) returns the reply record; needsUser: false serves anonymous callers.
function endpoint(handle, { needsUser = true } = {}) {
  return onRequest({ region: "us-central1" }, async (req, res) => {
    try {
      if (req.method !== "POST") throw new HttpError(405, "POST only");
      const user = needsUser ? await verifiedUser(req) : null;
      const reply = await handle({ body: parseBody(req), user });
      res.status(200).json(reply);
    } catch (error) {
      if (error instanceof HttpError) {
        res.status(error.status).type("text/plain").send(error.message);
      } else {
        logger.error("unexpected failure", error);
        res.status(500).type("text/plain").send("internal error");
      }
    }
  });
}

module.exports = { endpoint, HttpError, badRequest };
