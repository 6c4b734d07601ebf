// The seeded catalog: "loops" documents chosen to exercise the loop model's type rules and the
// catalog's ordering, and where each loop's files lie on the catalog file server.
//
// Values are written as the document database stores them: JS integers become integerValue,
// whole(x) a doubleValue, strings, booleans, arrays and maps as such.
const VARIANTS = ["1080", "1080-30", "1440", "1440-30", "2160", "2160-30"];

const whole = (value) => ({ doubleValue: value });

// Each entry: id, the document's fields, the variant keys it offers, and flags for its files.
// Every loop has an SD and an HD preview video unless its "previews" says otherwise: a loop
// without one has only its thumbnail to show on its card, a still.
const LOOPS = [
  {
    id: "aurora-drift",
    fields: { title: "Aurora Drift", season: "Aurora", free: true, sortOrder: 5, version: 2, tags: ["sky", "calm"] },
    variants: VARIANTS,
    permanent: true,
    hero: true,
  },
  {
    // Its SD preview only: the card plays it for both.
    id: "winter-pines",
    fields: { title: "Winter Pines", season: "Winter", free: false, sortOrder: 5, version: 1, tags: ["snow"] },
    variants: VARIANTS,
    previews: "sd",
    hero: true,
  },
  {
    // Free without a permanent address: downloaded through a download link without a variant.
    id: "winter-frost",
    fields: { title: "Winter Frost", season: "Winter", free: true, sortOrder: 50, tags: [] },
    variants: ["1080", "2160"],
  },
  {
    // Lower-case season: sorts after the capitalised ones of the same smallest sortOrder.
    id: "amber-fields",
    fields: { title: "Amber Fields", season: "autumn", free: false, sortOrder: 5, tags: ["warm"] },
    variants: ["2160-30"],
  },
  {
    // "tags" holding a number, no season.
    id: "ocean-calm",
    fields: { title: "Ocean Calm", season: "", free: false, sortOrder: 1, tags: ["sea", 3] },
    variants: VARIANTS,
    hero: true,
  },
  {
    // The literal season "Other" shares the group of loops without a season; no "version".
    id: "city-lights",
    fields: { title: "City Lights", season: "Other", free: false, sortOrder: 2 },
    variants: ["1080", "2160"],
  },
  {
    // "sortOrder" as a string: the database orders it after every number.
    id: "desert-wind",
    fields: { title: "Desert Wind", season: "Dunes", free: false, sortOrder: "3", tags: ["sand"] },
    variants: VARIANTS,
  },
  {
    // "sortOrder" as a whole double.
    id: "forest-rain",
    fields: { title: "Forest Rain", season: "Dunes", free: false, sortOrder: whole(7), tags: ["rain"] },
    variants: VARIANTS,
  },
  {
    id: "retired-glow",
    fields: { title: "Retired Glow", season: "Aurora", free: false, sortOrder: 4 },
    variants: VARIANTS,
    active: false,
  },
  {
    // No "filename": the application skips it.
    id: "nameless-file",
    fields: { title: "Nameless File", season: "Aurora", free: false, sortOrder: 6 },
    variants: ["1080"],
    filename: null,
  },
  {
    // Its files answer 404.
    id: "broken-file",
    fields: { title: "Broken File", season: "Dunes", free: false, sortOrder: 8 },
    variants: ["1080"],
    missingFiles: true,
  },
  {
    // Free, its permanent address streams without a Content-Length.
    id: "streaming-loop",
    fields: { title: "Streaming Loop", season: "Dunes", free: true, sortOrder: 9 },
    variants: ["1080"],
    permanent: "stream",
  },
];

// The files of one loop: URL path on the file server -> media file it serves.
function loopFiles(loop) {
  const files = { "thumb.jpg": "thumb.jpg", "hero.jpg": "hero.jpg", "preview.mp4": "preview.mp4",
    "preview-hd.mp4": "preview-hd.mp4", "default.mp4": "2160.mp4" };
  for (const key of loop.variants) files[`${key}.mp4`] = `${key}.mp4`;
  return files;
}

// The catalog document of a loop and its private download locations, given the files' base URL.
function describe(loop, baseUrl) {
  const dir = loop.missingFiles ? `${baseUrl}/missing/${loop.id}` : `${baseUrl}/loops/${loop.id}`;
  const videoUrls = Object.fromEntries(loop.variants.map((key) => [key, `${dir}/${key}.mp4`]));
  const document = {
    ...loop.fields,
    active: loop.active ?? true,
    thumbnailUrl: `${dir}/thumb.jpg`,
    videoUrls,
  };
  if (loop.filename !== null) document.filename = `${loop.id}.mp4`;
  const previews = loop.previews ?? "both";
  if (previews === "both" || previews === "sd") document.previewUrl = `${dir}/preview.mp4`;
  if (previews === "both") document.previewHdUrl = `${dir}/preview-hd.mp4`;
  if (loop.hero) document.heroStillUrl = `${dir}/hero.jpg`;
  if (loop.permanent === true) document.permanentVideoUrl = `${dir}/default.mp4`;
  if (loop.permanent === "stream") document.permanentVideoUrl = `${baseUrl}/stream/loops/${loop.id}/default.mp4`;
  return { document, downloads: { defaultUrl: `${dir}/default.mp4`, variantUrls: videoUrls } };
}

module.exports = { LOOPS, VARIANTS, loopFiles, describe };
