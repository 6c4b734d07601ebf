// Field checks for request records: each returns the value or throws a 400.
const { badRequest } = require("./request");

// Ids become document ids: the application's own loop-id rule (letters, marks, digits, "-", "_"),
// less the names the database reserves ("__…__").
const ID_PATTERN = /^[\p{L}\p{M}\p{N}_-]{1,256}$/u;
const RESERVED_ID = /^__.*__$/;

function present(body, key) {
  return Object.prototype.hasOwnProperty.call(body, key) && body[key] !== null;
}

function text(body, key, { optional = false } = {}) {
  if (!present(body, key)) {
    if (optional) return undefined;
    throw badRequest(`"${key}" is required`);
  }
  if (typeof body[key] !== "string") throw badRequest(`"${key}" must be a string`);
  return body[key];
}

function id(body, key) {
  const value = text(body, key);
  if (!ID_PATTERN.test(value) || RESERVED_ID.test(value)) throw badRequest(`"${key}" is not a valid id`);
  return value;
}

function number(body, key, { optional = false, integer = false } = {}) {
  if (!present(body, key)) {
    if (optional) return undefined;
    throw badRequest(`"${key}" is required`);
  }
  const value = body[key];
  if (typeof value !== "number" || !Number.isFinite(value)) throw badRequest(`"${key}" must be a number`);
  if (integer && !Number.isInteger(value)) throw badRequest(`"${key}" must be an integer`);
  return value;
}

function object(body, key) {
  const value = body[key];
  if (value === null || typeof value !== "object" || Array.isArray(value)) {
    throw badRequest(`"${key}" must be an object`);
  }
  return value;
}

// Drops keys whose value is undefined, so absent optionals stay absent in the stored document.
function compact(record) {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

module.exports = { text, id, number, object, compact };
