// The kind of a saved version: what it changes compared with its source loop.
function loopEditKind({ lookId, strength, speed }) {
  const colourChange = lookId !== "original" && strength > 0;
  if (!colourChange) return "speed";
  if (speed === undefined || speed === 1.0) return "color";
  return "speedColor";
}

module.exports = { loopEditKind };
