#!/usr/bin/env python3
"""The local backend as the application meets it: identity, catalog query, cloud functions,
security rules and the catalog's files. Needs the peers running (scripts/peers start)."""
import base64
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import uuid

PROJECT = "demo-tavro"
AUTH = os.environ.get("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099")
FIRESTORE = os.environ.get("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080")
FUNCTIONS = os.environ.get("TAVRO_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001")
FILES = os.environ.get("TAVRO_CATALOG_FILES_URL", "http://127.0.0.1:9180").rstrip("/")
DOCUMENTS = f"http://{FIRESTORE}/v1/projects/{PROJECT}/databases/(default)/documents"
DOCUMENT_ROOT = f"projects/{PROJECT}/databases/(default)/documents"

USER_FUNCTIONS = ["downloadToken", "saveLoopEdit", "listLoopEdits", "deleteLoopEdit",
                  "recordLoopPlay", "tavroMailchimp", "feedback"]


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


def call(method, url, body=None, token=None, raw=None, headers=None):
    """One HTTP request; every status comes back as a Reply, never as an exception."""
    data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
    request = urllib.request.Request(url, data=data, method=method)
    if data is not None:
        request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", f"Bearer {token}")
    for name, value in (headers or {}).items():
        request.add_header(name, value)
    try:
        with urllib.request.urlopen(request, timeout=30) as reply:
            return Reply(reply.status, reply.headers, reply.read())
    except urllib.error.HTTPError as error:
        return Reply(error.code, error.headers, error.read())


def function(name, body=None, token=None, raw=None):
    return call("POST", f"http://{FUNCTIONS}/{PROJECT}/us-central1/{name}",
                body=body if raw is not None or body is not None else {}, token=token, raw=raw)


def sign_up():
    """A fresh account; returns (uid, idToken)."""
    reply = call("POST", f"http://{AUTH}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=any",
                 {"email": f"peer-{uuid.uuid4().hex}@example.test", "password": "correct-horse",
                  "returnSecureToken": True})
    assert reply.status == 200, reply.text
    account = reply.json()
    return account["localId"], account["idToken"]


def unsigned_token(uid):
    """A well-formed emulator-style token for an account the identity service never issued."""
    def part(obj):
        return base64.urlsafe_b64encode(json.dumps(obj).encode()).rstrip(b"=").decode()
    now = int(time.time())
    claims = {"iss": f"https://securetoken.google.com/{PROJECT}", "aud": PROJECT, "auth_time": now,
              "user_id": uid, "sub": uid, "iat": now, "exp": now + 3600,
              "firebase": {"identities": {}, "sign_in_provider": "password"}}
    return f"{part({'alg': 'none', 'typ': 'JWT'})}.{part(claims)}."


def run_query(collection, where=None, order_by=None, token=None):
    query = {"from": [{"collectionId": collection}]}
    if where:
        field, value = where
        query["where"] = {"fieldFilter": {"field": {"fieldPath": field}, "op": "EQUAL", "value": value}}
    if order_by:
        query["orderBy"] = [{"field": {"fieldPath": order_by}, "direction": "ASCENDING"}]
    reply = call("POST", f"{DOCUMENTS}:runQuery", {"structuredQuery": query}, token=token)
    assert reply.status == 200, reply.text
    return [row["document"] for row in reply.json() if "document" in row]


def doc_id(document):
    return document["name"].rsplit("/", 1)[1]


def crash_report(install_id):
    return {"installId": install_id, "platform": "linux", "appVersion": "0.1.0", "build": "0",
            "os": "Linux", "osVersion": "Debian 12", "hwModel": "x86_64", "signature": "ab" * 32,
            "exceptionType": "SIG(11)", "displayCount": 2, "callStack": "0 tavro 0x0\n1 libc 0x0",
            "crashedAt": 1797400000000.5}


def check_peers_running():
    for name, address in (("auth emulator", AUTH), ("Firestore emulator", FIRESTORE),
                          ("functions emulator", FUNCTIONS),
                          ("catalog file server", urllib.parse.urlsplit(FILES).netloc)):
        host, port = address.rsplit(":", 1)
        try:
            http.client.HTTPConnection(host, int(port), timeout=3).connect()
        except OSError as error:
            sys.exit(f"the local backend is not running ({name} at {address}: {error}); "
                     "start it with scripts/peers start")


def probe_frames(body):
    """(height, frame count) of an mp4's video stream."""
    with tempfile.NamedTemporaryFile(suffix=".mp4") as file:
        file.write(body)
        file.flush()
        out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=height,nb_read_frames", "-of", "json", file.name],
                             check=True, capture_output=True, text=True).stdout
    stream = json.loads(out)["streams"][0]
    return stream["height"], int(stream["nb_read_frames"])


class CatalogTest(unittest.TestCase):
    """The catalog query the application runs before anyone signs in."""

    @classmethod
    def setUpClass(cls):
        cls.loops = run_query("loops", where=("active", {"booleanValue": True}), order_by="sortOrder")
        cls.by_id = {doc_id(d): d["fields"] for d in cls.loops}

    def test_active_loops_come_ordered_by_sort_order_then_id(self):
        self.assertEqual([doc_id(d) for d in self.loops], [
            "ocean-calm", "city-lights", "amber-fields", "aurora-drift", "winter-pines",
            "nameless-file", "forest-rain", "broken-file", "streaming-loop", "winter-frost",
            "desert-wind"])  # numbers (integer and double alike) first, then the string "3"

    def test_documents_carry_the_type_cases(self):
        f = self.by_id
        self.assertEqual(f["forest-rain"]["sortOrder"], {"doubleValue": 7})
        self.assertEqual(f["desert-wind"]["sortOrder"], {"stringValue": "3"})
        self.assertIn({"integerValue": "3"}, f["ocean-calm"]["tags"]["arrayValue"]["values"])
        self.assertNotIn("filename", f["nameless-file"])
        self.assertNotIn("version", f["city-lights"])
        self.assertEqual(f["ocean-calm"]["season"], {"stringValue": ""})
        self.assertEqual(f["city-lights"]["season"], {"stringValue": "Other"})
        self.assertEqual(f["winter-frost"]["free"], {"booleanValue": True})
        self.assertNotIn("permanentVideoUrl", f["winter-frost"])
        self.assertIn("permanentVideoUrl", f["aurora-drift"])
        variants = lambda loop: set(f[loop]["videoUrls"]["mapValue"]["fields"])
        self.assertEqual(variants("winter-frost"), {"1080", "2160"})
        self.assertEqual(variants("amber-fields"), {"2160-30"})
        self.assertEqual(variants("aurora-drift"), {"1080", "1080-30", "1440", "1440-30", "2160", "2160-30"})

    def test_every_playable_loop_has_moving_previews_over_http(self):
        # A card plays its loop's preview video; without one it plays the thumbnail, a still.
        for loop, fields in self.by_id.items():
            if loop in ("nameless-file", "broken-file"):
                continue  # skipped by the application / its files answer 404
            for name, height in (("previewUrl", 360), ("previewHdUrl", 720)):
                if loop == "winter-pines" and name == "previewHdUrl":
                    continue  # its SD preview only
                with self.subTest(loop=loop, field=name):
                    self.assertIn(name, fields)
                    url = fields[name]["stringValue"]
                    self.assertTrue(url.startswith(FILES + "/"), url)
                    reply = call("GET", url)
                    self.assertEqual(reply.status, 200, url)
                    self.assertEqual(reply.headers["Content-Type"], "video/mp4")
                    self.assertEqual(probe_frames(reply.body), (height, 30))
        self.assertNotIn("previewHdUrl", self.by_id["winter-pines"])

    def test_nobody_but_the_owner_writes_the_catalog(self):
        _, token = sign_up()
        patch = {"fields": {"title": {"stringValue": "Hijacked"}}}
        for who in (token, None):
            reply = call("PATCH", f"{DOCUMENTS}/loops/aurora-drift?updateMask.fieldPaths=title", patch, token=who)
            self.assertEqual(reply.status, 403, reply.text)

    def test_download_locations_stay_server_side(self):
        _, token = sign_up()
        self.assertEqual(call("GET", f"{DOCUMENTS}/loopFiles/aurora-drift", token=token).status, 403)


class DownloadTest(unittest.TestCase):
    """"downloadToken" and the files it points at."""

    @classmethod
    def setUpClass(cls):
        _, cls.token = sign_up()
        cls.scratch = tempfile.mkdtemp(prefix="tavro-peers-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def link(self, loop_id, variant=None):
        body = {"loopId": loop_id} if variant is None else {"loopId": loop_id, "variant": variant}
        return function("downloadToken", body, token=self.token)

    def download(self, url):
        reply = call("GET", url)
        self.assertEqual(reply.status, 200, url)
        path = os.path.join(self.scratch, uuid.uuid4().hex + ".mp4")
        with open(path, "wb") as file:
            file.write(reply.body)
        return reply, path

    def probe(self, path):
        out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=height,r_frame_rate", "-of", "json", path],
                             check=True, capture_output=True, text=True).stdout
        stream = json.loads(out)["streams"][0]
        return stream["height"], stream["r_frame_rate"]

    def test_variants_are_the_renditions_they_name(self):
        for variant, height, rate in (("1080", 1080, "60/1"), ("1080-30", 1080, "30/1"),
                                      ("1440", 1440, "60/1"), ("1440-30", 1440, "30/1"),
                                      ("2160", 2160, "60/1"), ("2160-30", 2160, "30/1"),
                                      (None, 2160, "60/1")):
            with self.subTest(variant=variant):
                reply = self.link("winter-pines", variant)
                self.assertEqual(reply.status, 200, reply.text)
                self.assertEqual(list(reply.json()), ["url"])
                file_reply, path = self.download(reply.json()["url"])
                self.assertEqual(int(file_reply.headers["Content-Length"]), len(file_reply.body))
                self.assertEqual(self.probe(path), (height, rate))

    def test_default_file_exists_for_partial_variant_sets(self):
        for loop in ("amber-fields", "winter-frost"):
            with self.subTest(loop=loop):
                reply = self.link(loop)
                self.assertEqual(reply.status, 200, reply.text)
                self.download(reply.json()["url"])

    def test_unknown_variant_or_loop_answers_404(self):
        for loop, variant in (("winter-frost", "1440"), ("amber-fields", "2160"),
                              ("no-such-loop", None), ("aurora-drift", "__proto__")):
            with self.subTest(loop=loop, variant=variant):
                self.assertEqual(self.link(loop, variant).status, 404)

    def test_broken_loop_links_to_a_file_that_answers_404(self):
        reply = self.link("broken-file", "1080")
        self.assertEqual(reply.status, 200, reply.text)
        self.assertEqual(call("GET", reply.json()["url"]).status, 404)

    def test_stream_path_sends_the_same_bytes_without_a_length(self):
        loop = call("GET", f"{DOCUMENTS}/loops/streaming-loop").json()["fields"]
        url = loop["permanentVideoUrl"]["stringValue"]
        self.assertTrue(url.startswith(f"{FILES}/stream/"), url)
        streamed = call("GET", url)
        plain = call("GET", f"{FILES}/loops/streaming-loop/default.mp4")
        self.assertEqual(streamed.status, 200)
        self.assertIsNone(streamed.headers["Content-Length"])
        self.assertEqual(streamed.headers["Transfer-Encoding"], "chunked")
        self.assertEqual(streamed.body, plain.body)

    def test_file_server_stays_inside_its_folder(self):
        host, port = urllib.parse.urlsplit(FILES).netloc.rsplit(":", 1)
        for path in ("/../../etc/passwd", "/loops/../../media/2160.mp4", "/%2e%2e/%2e%2e/etc/passwd"):
            with self.subTest(path=path):
                connection = http.client.HTTPConnection(host, int(port), timeout=5)
                connection.request("GET", path)
                self.assertEqual(connection.getresponse().status, 404)
                connection.close()


class FunctionContractTest(unittest.TestCase):
    """Identity checks and malformed requests."""

    @classmethod
    def setUpClass(cls):
        _, cls.token = sign_up()

    def test_functions_that_need_a_user_answer_401_without_a_valid_token(self):
        tokens = {"none": None, "garbage": "not-a-token",
                  "never issued": unsigned_token(uuid.uuid4().hex[:28])}
        for name in USER_FUNCTIONS:
            for kind, token in tokens.items():
                with self.subTest(function=name, token=kind):
                    self.assertEqual(function(name, {"loopId": "aurora-drift"}, token=token).status, 401)

    def test_token_of_a_deleted_account_answers_401(self):
        _, token = sign_up()
        reply = call("POST", f"http://{AUTH}/identitytoolkit.googleapis.com/v1/accounts:delete?key=any",
                     {"idToken": token})
        self.assertEqual(reply.status, 200, reply.text)
        self.assertEqual(function("listLoopEdits", token=token).status, 401)

    def test_malformed_bodies_answer_400(self):
        edit = {"editId": str(uuid.uuid4()).upper(), "sourceLoopId": "aurora-drift", "speed": 1.0,
                "lookId": "ash", "strength": 0.5, "name": "Ash"}
        cases = [
            ("downloadToken", b'{"loopId":'),
            ("downloadToken", b'["aurora-drift"]'),
            ("downloadToken", b'{"loopId": 7}'),
            ("downloadToken", b'{"loopId": "../users/x"}'),
            ("downloadToken", b'{"loopId": "__loops__"}'),
            ("downloadToken", b'{"loopId": "aurora-drift", "variant": 1080}'),
            ("saveLoopEdit", json.dumps({k: v for k, v in edit.items() if k != "name"}).encode()),
            ("saveLoopEdit", json.dumps({**edit, "speed": "fast"}).encode()),
            ("saveLoopEdit", json.dumps({**edit, "editId": "a/b"}).encode()),
            ("deleteLoopEdit", b"{}"),
            ("recordLoopPlay", b'{"loopId": "aurora-drift"}'),
            ("feedback", b'{"product": "tavro", "message": "hi", "meta": "none"}'),
            ("submitCrash", b"{}"),
            ("submitCrash", json.dumps({**crash_report("x"), "displayCount": "2"}).encode()),
            ("submitCrash", json.dumps({**crash_report("x"), "displayCount": 2.5}).encode()),
        ]
        for name, raw in cases:
            with self.subTest(function=name, body=raw):
                self.assertEqual(function(name, raw=raw, token=self.token).status, 400)

    def test_only_post_is_served(self):
        reply = call("GET", f"http://{FUNCTIONS}/{PROJECT}/us-central1/submitCrash")
        self.assertEqual(reply.status, 405)


class FunctionStoreTest(unittest.TestCase):
    """What the functions store, read back as the owner."""

    def owner_query(self, collection, field, value):
        return run_query(collection, where=(field, {"stringValue": value}), token="owner")

    def test_submit_crash_without_a_token_is_stored(self):
        install_id = str(uuid.uuid4())
        report = {**crash_report(install_id), "loopId": "aurora-drift"}
        reply = function("submitCrash", report)
        self.assertEqual(reply.status, 200, reply.text)
        stored = self.owner_query("crashReports", "installId", install_id)
        self.assertEqual(len(stored), 1)
        fields = stored[0]["fields"]
        self.assertEqual(fields["loopId"], {"stringValue": "aurora-drift"})
        self.assertNotIn("terminationReason", fields)
        self.assertEqual(fields["displayCount"], {"integerValue": "2"})

    def test_saved_versions_round_trip_with_kind_and_creation_time(self):
        uid, token = sign_up()
        versions = [("original", 1.0, 0.8, "speed"), ("ash", 0.0, 1.0, "speed"),
                    ("ash", 0.4, 1.0, "color"), ("ash", 0.4, 1.25, "speedColor"),
                    ("ash", 0.4, 1.02, "speedColor")]
        ids = []
        before = int(time.time() * 1000)
        for look, strength, speed, _ in versions:
            ids.append(str(uuid.uuid4()).upper())
            reply = function("saveLoopEdit", {"editId": ids[-1], "sourceLoopId": "aurora-drift",
                                              "speed": speed, "lookId": look, "strength": strength,
                                              "name": f"{look} {speed}"}, token=token)
            self.assertEqual(reply.status, 200, reply.text)
        after = int(time.time() * 1000)

        # Newest first, as the application lists them.
        edits = function("listLoopEdits", token=token).json()["edits"]
        self.assertEqual([e["id"] for e in edits], ids[::-1])
        self.assertEqual([e["kind"] for e in edits], [v[3] for v in versions][::-1])
        for edit in edits:
            self.assertIsInstance(edit["createdAt"], int)
            self.assertTrue(before <= edit["createdAt"] <= after)
        self.assertEqual(edits[-1]["speed"], 0.8)
        self.assertEqual(edits[-1]["name"], "original 0.8")

        self.assertEqual(function("deleteLoopEdit", {"editId": ids[1]}, token=token).status, 200)
        self.assertEqual([e["id"] for e in function("listLoopEdits", token=token).json()["edits"]],
                         (ids[:1] + ids[2:])[::-1])
        _, stranger = sign_up()
        self.assertEqual(function("listLoopEdits", token=stranger).json(), {"edits": []})

    def test_plays_newsletter_and_feedback_are_recorded(self):
        uid, token = sign_up()
        loop_id = "ocean-calm"

        def count():
            reply = call("GET", f"{DOCUMENTS}/loopStats/{loop_id}", token="owner")
            return int(reply.json()["fields"]["playCount"]["integerValue"]) if reply.status == 200 else 0

        start = count()
        for _ in range(2):
            reply = function("recordLoopPlay", {"loopId": loop_id, "platform": "linux"}, token=token)
            self.assertEqual(reply.json(), {"ok": True})
        self.assertGreaterEqual(count(), start + 2)
        self.assertEqual(len(self.owner_query("loopPlays", "uid", uid)), 2)

        self.assertEqual(function("tavroMailchimp", raw=b"{}", token=token).json(), {"ok": True})
        self.assertEqual(call("GET", f"{DOCUMENTS}/newsletter/{uid}", token="owner").status, 200)

        meta = {"appVersion": "0.1.0", "buildNumber": "unknown", "os": "Linux", "osVersion": "Debian 12"}
        reply = function("feedback", {"product": "tavro", "message": "Lovely", "meta": meta}, token=token)
        self.assertEqual(reply.json(), {"ok": True})
        self.assertEqual(len(self.owner_query("feedback", "uid", uid)), 1)


class UserDocumentRulesTest(unittest.TestCase):
    """The user's own document, written the ways the application writes it."""

    @classmethod
    def setUpClass(cls):
        cls.uid, cls.token = sign_up()
        cls.other_uid, cls.other_token = sign_up()

    def wallpaper_sync(self, uid, token):
        mask = "&".join(f"updateMask.fieldPaths={f}" for f in
                        ("currentLoopId", "currentLoopTitle", "email", "platform", "appVersion", "updatedAtMs"))
        fields = {"currentLoopId": {"stringValue": "aurora-drift"}, "currentLoopTitle": {"stringValue": "Aurora Drift"},
                  "email": {"stringValue": ""}, "platform": {"stringValue": "linux"},
                  "appVersion": {"stringValue": "0.1.0"}, "updatedAtMs": {"integerValue": str(int(time.time() * 1000))}}
        return call("PATCH", f"{DOCUMENTS}/users/{uid}?{mask}", {"fields": fields}, token=token)

    def add_play_seconds(self, uid, token, day, seconds):
        transforms = [{"fieldPath": f"playSecondsByDay.`{day}`", "increment": {"integerValue": str(seconds)}},
                      {"fieldPath": "lastPlayingAt", "setToServerValue": "REQUEST_TIME"}]
        body = {"writes": [{"transform": {"document": f"{DOCUMENT_ROOT}/users/{uid}", "fieldTransforms": transforms}}]}
        return call("POST", f"{DOCUMENTS}:commit", body, token=token)

    def play_days(self):
        reply = call("GET", f"{DOCUMENTS}/users/{self.uid}?mask.fieldPaths=playSecondsByDay", token=self.token)
        self.assertEqual(reply.status, 200, reply.text)
        return reply.json()["fields"]["playSecondsByDay"]["mapValue"].get("fields", {})

    def test_owner_syncs_wallpaper_and_adds_play_time(self):
        self.assertEqual(self.wallpaper_sync(self.uid, self.token).status, 200)
        for seconds in (120, 30):
            self.assertEqual(self.add_play_seconds(self.uid, self.token, "2026-12-15", seconds).status, 200)
        self.assertEqual(self.add_play_seconds(self.uid, self.token, "2026-11-10", 5).status, 200)
        days = self.play_days()
        self.assertEqual(days["2026-12-15"], {"integerValue": "150"})

        path = urllib.parse.quote("playSecondsByDay.`2026-11-10`")
        reply = call("PATCH", f"{DOCUMENTS}/users/{self.uid}?updateMask.fieldPaths={path}", {"fields": {}}, token=self.token)
        self.assertEqual(reply.status, 200, reply.text)
        self.assertEqual(set(self.play_days()), {"2026-12-15"})
        fields = call("GET", f"{DOCUMENTS}/users/{self.uid}", token=self.token).json()["fields"]
        self.assertEqual(fields["currentLoopId"], {"stringValue": "aurora-drift"})
        self.assertIn("timestampValue", fields["lastPlayingAt"])

    def test_another_users_document_cannot_be_written_or_read(self):
        self.assertEqual(self.wallpaper_sync(self.other_uid, self.token).status, 403)
        self.assertEqual(self.add_play_seconds(self.other_uid, self.token, "2026-12-15", 60).status, 403)
        self.assertEqual(self.wallpaper_sync(self.other_uid, None).status, 403)
        self.assertEqual(call("GET", f"{DOCUMENTS}/users/{self.uid}", token=self.other_token).status, 403)
        self.assertEqual(call("GET", f"{DOCUMENTS}/users/{self.uid}/loopEdits", token=self.other_token).status, 403)


class CollectorTest(unittest.TestCase):
    """The analytics collector of the file server: batches in, events back out in order."""

    def events_of(self, install_id):
        reply = call("GET", f"{FILES}/analytics/events?installId={install_id}")
        self.assertEqual(reply.status, 200, reply.text)
        return reply.json()

    def test_batches_come_back_in_order_with_the_dropped_count(self):
        install_id = str(uuid.uuid4()).upper()
        def event(n):
            return {"name": "tavro_smoke", "parameters": {"n": n}, "installId": install_id}
        for dropped, numbers in ((2, [0, 1]), (0, [2])):
            reply = call("POST", f"{FILES}/analytics/collect",
                         {"dropped": dropped, "events": [event(n) for n in numbers]})
            self.assertEqual(reply.status, 200, reply.text)
        call("POST", f"{FILES}/analytics/collect", {"dropped": 0, "events": [{"name": "x", "installId": "other"}]})
        listed = self.events_of(install_id)
        self.assertEqual([e["parameters"]["n"] for e in listed["events"]], [0, 1, 2])
        self.assertEqual(listed["dropped"], 2)

    def test_malformed_or_oversized_batches_are_refused(self):
        install_id = str(uuid.uuid4()).upper()
        big = {"dropped": 0, "events": [{"name": "x", "installId": install_id, "pad": "p" * 1024}] * 1100}
        for body, status in ((b"not json", 400), (b'{"dropped":0}', 400), (b"[]", 400),
                             (json.dumps(big).encode(), 413)):
            with self.subTest(status=status, size=len(body)):
                try:
                    reply = call("POST", f"{FILES}/analytics/collect", raw=body)
                    self.assertEqual(reply.status, status, reply.text)
                except (ConnectionError, urllib.error.URLError):
                    self.assertEqual(status, 413)  # the server may close before the body is sent
        self.assertEqual(self.events_of(install_id)["events"], [])
        self.assertEqual(call("GET", f"{FILES}/analytics/collect").status, 405)
        self.assertEqual(call("POST", f"{FILES}/analytics/events", {}).status, 405)


if __name__ == "__main__":
    check_peers_running()
    unittest.main(verbosity=2)
