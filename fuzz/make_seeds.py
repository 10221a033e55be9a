#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the demo world and the test fixtures.

Usage: make_seeds.py BASE_URL   (a running mivo-demo-site on loopback, e.g. http://127.0.0.1:17890)

Playlists, live lists, catalogue pages, source lists and play addresses are fetched from the demo
site; the deployment files come from assets/ and tests/. Files are named by their content's hash,
so running it again adds only what changed. Fetches only loopback addresses.
"""
import hashlib
import json
import pathlib
import sys
import urllib.parse
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAX_SEED = 16 * 1024


def fetch(url):
    host = urllib.parse.urlsplit(url).hostname
    if not host or not host.startswith("127."):
        raise SystemExit(f"refusing a non-loopback address: {url}")
    with urllib.request.urlopen(url, timeout=10) as r:
        return r.read()


def seed(target, data):
    if isinstance(data, str):
        data = data.encode()
    if not data or len(data) > MAX_SEED:
        return
    d = CORPUS / target
    d.mkdir(parents=True, exist_ok=True)
    (d / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def main():
    base = sys.argv[1].rstrip("/")
    catalog = json.loads(fetch(base + "/hls/catalog.json"))

    # Playlists: every program's playlist and its media playlists, the live channels' playlists.
    playlists = []
    for p in catalog["programs"]:
        urls = [p["url"]] + [m["url"] for m in p["media"]]
        for u in urls:
            try:
                playlists.append((u, fetch(u)))
            except Exception:
                pass
    for c in catalog["live"]["channels"]:
        try:
            playlists.append((c["url"], fetch(c["url"])))
        except Exception:
            pass
    for url, text in playlists:
        seed("hls_playlist", text)
        seed("hls_rewrite", url.encode() + b"\n" + text)

    # Live lists.
    for u in catalog["live"]["lists"]:
        seed("live_list", fetch(u))

    # Catalogue pages of every plain source (categories, a category page, search, details) and
    # the answers of the broken sources.
    sources = json.loads(fetch(base + "/sources/list.json"))
    play_urls = set()
    for s in sources:
        api = s["api"]
        if "/vod/" not in api:
            continue
        for query in ["", "?ac=videolist&t=1&pg=1", "?ac=videolist&wd=%E6%BC%94&pg=1", "?ac=videolist&ids=1001"]:
            try:
                body = fetch(api + query)
            except Exception:
                continue
            seed("catalogue_json", body)
            seed("json", body)
            try:
                page = json.loads(body)
            except ValueError:
                continue
            for v in page.get("list") or []:
                if isinstance(v, dict):
                    seed("catalogue_json", json.dumps(v, ensure_ascii=False))
                    if isinstance(v.get("vod_play_url"), str):
                        play_urls.add(v["vod_play_url"])
    for name in ["wrongkinds", "nocat", "badjson", "paged"]:
        for query in ["", "?ac=videolist&ids=1", "?ac=videolist&wd=x", "?ac=videolist&t=1"]:
            try:
                seed("catalogue_json", fetch(f"{base}/vod/{name}/api.php/provide/vod{query}"))
            except Exception:
                pass
    seed("catalogue_json", fetch(base + "/suggest?key=%E6%BC%94"))

    # Play addresses: plain ("0") and script ("1") sources.
    for i, u in enumerate(sorted(play_urls)[:24]):
        seed("play_url", ("0" if i % 2 == 0 else "1") + u)

    # Source import lists.
    for name in ["list.json", "scripts.json", "bad.json"]:
        body = fetch(f"{base}/sources/{name}")
        seed("source_import", body)
        seed("json", body)

    # Deployment files: the built-in one and the tests' own.
    for path in [ROOT / "assets" / "deployment.json", *sorted((ROOT / "tests").rglob("*deployment*.json"))]:
        seed("deployment", path.read_bytes())
        seed("json", path.read_bytes())

    # Forms the demo site does not serve, from the readers' tests.
    for text in ["0第1集$a#第2集$b$$$第1集$c.m3u8#第2集$d.m3u8$$$第1集$e.m3u8",
                 "1x$a$$$m3u8$b", "0 立即播放（第 02 集） $http://127.0.0.1/v.m3u8#bad#a$b$c"]:
        seed("play_url", text)
    seed("live_list", "\ufeff#EXTM3U\r\n#EXTINF:-1 tvg-name=\"\" group-title=\"组\",名字\r\nhttp://127.0.0.1/a.m3u8\r\n"
                      "组二,#genre#\r\n\u3000频道 ,\u00a0http://127.0.0.1/b\r\n")
    # Update manifests as the demo site serves them, and version pairs (installed, published) from
    # the update check's tests.
    for name in ["manifest.json", "same.json", "bad.json", "notjson.json", "noversion.json", "array.json",
                 "short.json", "wide.json", "number.json", "local-apk.json"]:
        try:
            seed("update_manifest", fetch(f"{base}/update/{name}"))
        except Exception:
            pass
    for local, remote in [("1.2.3", "1.2.4"), ("1.9.9", "1.10"), ("1.0.0", "1.0.0.1"), ("1.2.3", " 01.2.4 "),
                          ("1.2.3", "1..4"), ("1.2.3", "99999999999999999999.0"), ("", "0.0.1"), ("1.0", "v1.3")]:
        seed("update_manifest", f"{local}\n{remote}")

    # Casting: URLBase, device type, UDN, description address, transport state, fault code, media
    # address, title (the rest), as the casting tests' renderer, gateway and faults give them.
    for fields in [["", "urn:schemas-upnp-org:device:MediaRenderer:1", "uuid:6d1a0001-7777-4c00-8000-000000000001",
                    "http://127.0.0.1:49152/description.xml", "PLAYING", "714", f"{base}/hls/vod/index.m3u8",
                    "客厅电视 第01集"],
                   ["http://127.0.0.1:5000/", "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
                    "uuid:6d1a0002-7777-4c00-8000-000000000002", "http://127.0.0.1:5000/rootDesc.xml", "STOPPED",
                    "401", "http://127.0.0.1:8080/seg000.ts?a=1&b=2", "Invalid Action"],
                   ["http://127.0.0.1/MediaServer/", "", "uuid:x", "", "TRANSITIONING", "-1",
                    "http://127.0.0.1/v.mp4", "<b>\"A & B\"</b>\n第二行"]]:
        seed("dlna", "\n".join(fields))

    deployment = json.loads((ROOT / "assets" / "deployment.json").read_text())
    for when in [None, "2024-10-27T00:00:00", "2024-10-27T00:00:00Z"]:
        deployment["forceUpdateAfter"] = when
        seed("deployment", json.dumps(deployment, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
