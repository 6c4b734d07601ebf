#!/usr/bin/env node
// A fake of Google's two OAuth 2.0 endpoints for installed applications, on loopback:
//   GET  /o/oauth2/v2/auth   the consent page: redirects at once to the loopback redirect URI with
//                            a code and the state it was sent (or an "error" when told to refuse)
//   POST /token              exchanges the code (PKCE S256 checked) for an access token and an
//                            unsigned ID token that the auth emulator accepts
// The signed-in Google account is "login_hint" (default tavro.tester@example.com). Test controls
// that Google does not have: "email_verified=false" gives an unverified address, "deny=1" answers
// as if the user pressed Cancel.
//   google-server.js <port>
const crypto = require("node:crypto");
const http = require("node:http");

const port = Number(process.argv[2] || 9190);
const DEFAULT_ACCOUNT = "tavro.tester@example.com";
const CODE_LIFETIME_MS = 10 * 60 * 1000;
const MAX_BODY = 64 * 1024;
const codes = new Map(); // code -> what the consent page was asked

const base64Url = (bytes) => Buffer.from(bytes).toString("base64url");

function answer(res, status, type, text, headers = {}) {
  res.writeHead(status, { "Content-Type": type, "Content-Length": Buffer.byteLength(text), "Cache-Control": "no-store", ...headers });
  res.end(text);
}

// Only loopback redirect URIs, as Google allows for installed applications on the desktop.
function loopbackRedirect(text) {
  try {
    const url = new URL(text);
    return url.protocol === "http:" && ["127.0.0.1", "[::1]", "localhost"].includes(url.hostname) ? url : null;
  } catch {
    return null;
  }
}

function consent(query, res) {
  const clientId = query.get("client_id") || "";
  const redirect = loopbackRedirect(query.get("redirect_uri") || "");
  if (!/^[0-9]{12}-[a-z0-9]+\.apps\.googleusercontent\.com$/.test(clientId) || !redirect) {
    return answer(res, 400, "text/plain", "Error 400: invalid_request (client_id or redirect_uri)\n");
  }
  const back = (params) => {
    for (const [key, value] of Object.entries(params)) redirect.searchParams.append(key, value);
    if (query.has("state")) redirect.searchParams.append("state", query.get("state"));
    answer(res, 302, "text/plain", "Redirecting\n", { Location: redirect.toString() });
  };
  const challenge = query.get("code_challenge") || "";
  if (query.get("response_type") !== "code" || query.get("code_challenge_method") !== "S256" ||
      !/^[A-Za-z0-9._~-]{43,128}$/.test(challenge) || !(query.get("scope") || "").split(" ").includes("openid")) {
    return back({ error: "invalid_request" });
  }
  if (query.get("deny") === "1") return back({ error: "access_denied" });

  const code = "4/" + base64Url(crypto.randomBytes(32));
  codes.set(code, {
    clientId, redirectUri: query.get("redirect_uri"), challenge,
    email: query.get("login_hint") || DEFAULT_ACCOUNT,
    emailVerified: query.get("email_verified") !== "false",
    expires: Date.now() + CODE_LIFETIME_MS,
  });
  back({ code, scope: "email profile openid" });
}

function idToken(grant) {
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    iss: "https://accounts.google.com", azp: grant.clientId, aud: grant.clientId,
    sub: "1" + BigInt("0x" + crypto.createHash("sha256").update(grant.email).digest("hex").slice(0, 16)).toString().padStart(20, "0"),
    email: grant.email, email_verified: grant.emailVerified, name: grant.email.split("@")[0], iat: now, exp: now + 3600,
  };
  const part = (object) => base64Url(JSON.stringify(object));
  return `${part({ alg: "none", typ: "JWT" })}.${part(claims)}.`;
}

function token(body, res) {
  const refuse = (description) =>
    answer(res, 400, "application/json", JSON.stringify({ error: "invalid_grant", error_description: description }));
  const form = new URLSearchParams(body);
  if (form.get("grant_type") !== "authorization_code") {
    return answer(res, 400, "application/json", JSON.stringify({ error: "unsupported_grant_type" }));
  }
  const grant = codes.get(form.get("code") || "");
  codes.delete(form.get("code") || ""); // a code is good once
  if (!grant || grant.expires < Date.now()) return refuse("Malformed auth code.");
  if (form.get("client_id") !== grant.clientId) return refuse("Unauthorized client.");
  if (form.get("redirect_uri") !== grant.redirectUri) return refuse("Bad Request: redirect_uri mismatch.");
  const verifier = form.get("code_verifier") || "";
  if (base64Url(crypto.createHash("sha256").update(verifier).digest()) !== grant.challenge) {
    return refuse("Invalid code verifier.");
  }
  answer(res, 200, "application/json", JSON.stringify({
    access_token: "ya29.fake-" + base64Url(crypto.randomBytes(24)), expires_in: 3599,
    scope: "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile",
    token_type: "Bearer", id_token: idToken(grant),
  }));
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  if (req.method === "GET" && url.pathname === "/o/oauth2/v2/auth") return consent(url.searchParams, res);
  if (req.method === "GET" && url.pathname === "/") return answer(res, 200, "text/plain", "fake Google sign-in\n");
  if (url.pathname !== "/token") return answer(res, 404, "text/plain", "not found\n");
  if (req.method !== "POST") return answer(res, 405, "text/plain", "POST only\n");
  let body = "";
  req.setEncoding("utf8");
  req.on("data", (chunk) => {
    body += chunk;
    if (body.length > MAX_BODY) req.destroy();
  });
  req.on("end", () => token(body, res));
});

// Forget codes nobody exchanged.
setInterval(() => {
  for (const [code, grant] of codes) if (grant.expires < Date.now()) codes.delete(code);
}, 60 * 1000).unref();

server.listen(port, "127.0.0.1", () => console.log(`fake Google sign-in on http://127.0.0.1:${port}`));
