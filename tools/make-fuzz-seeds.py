#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus (committed; rerun only to
change the seeds). Needs Debian's fontTools, sqlite3 and the minisign files given as arguments:
  tools/make-fuzz-seeds.py SIGNATURE_FILE PUBLIC_KEY_FILE"""
import json, os, shutil, sqlite3, struct, subprocess, sys, tempfile

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus")
shutil.rmtree(root, ignore_errors=True)

def put(target, name, data):
    os.makedirs(os.path.join(root, target), exist_ok=True)
    with open(os.path.join(root, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

def compact(v):
    return json.dumps(v, ensure_ascii=False, separators=(",", ":"))

design_id = "67e55044-10b1-426f-9247-bb680e5fe0c8"
project_id = "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b"
design = {"kind": "maker", "id": design_id, "revision": 3, "name": "Móc khóa", "updatedAt": "2024-05-01T08:30:00Z",
          "document": {"schemaVersion": 1, "id": design_id, "revision": 3}}
project = {"schemaVersion": 1, "id": project_id, "revision": 3, "name": "Móc khóa tên",
           "updatedAt": "2024-05-01T08:30:00Z", "unit": "mm", "product": "text-keychain",
           "parameters": {"text": "Xin chào", "fontId": "be-vietnam-pro-bold", "widthMm": 50, "baseThicknessMm": 3,
                          "textHeightMm": 1.2, "baseColor": "#FFFFFF", "textColor": "#1a2b3c"}}
square = {"name": "A", "regions": [{"outer": [[-2, -2], [2, -2], [2, 2], [-2, 2]], "holes": [[[-1, -1], [-1, 1], [1, 1], [1, -1]]]}]}
keycap_parameters = {"mode": "noi", "height": 1, "bed": 180, "gap": 4, "baseColor": "#e8784c", "textColor": "#ffffff"}
job = "5b0c8d4e-1f2a-4b3c-9d8e-7f6a5b4c3d2e"

# The Maker request with a small picture: two colours on a transparent ground, in three modes.
import base64
def picture(w, h):
    px = bytearray()
    for y in range(h):
        for x in range(w):
            inside = (x - w / 2) ** 2 + (y - h / 2) ** 2 < (w / 3) ** 2
            px += bytes([230, 30, 30, 255]) if inside and x < w / 2 else bytes([20, 60, 200, 255]) if inside else bytes(4)
    return {"width": w, "height": h, "rgba": base64.b64encode(bytes(px)).decode()}
put("maker-request", "keychain", compact({"mode": "keychain", "image": picture(16, 16)}))
put("maker-request", "lego", compact({"mode": "lego", "values": {"legoOn": True, "k": 3}, "image": picture(24, 20)}))
put("maker-request", "charm-edits", compact({"mode": "charm", "values": {"smooth": 1}, "image": picture(12, 12),
                                             "edits": [], "layers": {}}))

# The command arguments: the first byte picks the command in the fuzz target's list.
commands = ["local_timetable_available", "load_service_connection", "save_service_connection", "open_project",
            "accept_open_project", "save_project", "checkpoint_project", "recover_projects", "checkpoint_design",
            "list_designs", "load_design", "read_resource_cache", "write_resource_cache", "save_artifact",
            "save_artifact_binary", "export_local_stl", "build_local_maker", "export_local_maker",
            "release_local_maker", "cancel_local_maker", "build_local_keycaps", "build_local_charms",
            "cancel_local_keycaps"]
args = {
    "save_service_connection": {"connection": {"url": "https://example.invalid", "token": "t" * 30}},
    "accept_open_project": {"project": project},
    "save_project": {"project": project, "saveAs": False},
    "checkpoint_project": {"project": project},
    "checkpoint_design": {"record": design},
    "load_design": {"kind": "maker", "id": design_id},
    "read_resource_cache": {"hash": "a" * 64},
    "save_artifact": {"name": "a.stl", "bytes": [1, 2, 3]},
    "build_local_keycaps": {"input": {"parameters": keycap_parameters, "glyphs": [square]}, "jobId": job},
    "build_local_charms": {"input": {"parameters": dict(keycap_parameters, size=14), "glyphs": [square]}, "jobId": job},
    "cancel_local_keycaps": {"jobId": job},
}
for name, value in args.items():
    put("args", name, bytes([commands.index(name)]) + compact(value).encode())
put("args", "write_resource_cache-raw", bytes([0x80 | commands.index("write_resource_cache")]) + b"blob")
put("args", "list_designs", bytes([commands.index("list_designs")]) + b"{}")

put("project", "project.kvrproj", json.dumps(project, ensure_ascii=False, indent=2) + "\n")
put("project", "compact.kvrproj", compact(project))
put("design", "design.json", compact(design))

with tempfile.TemporaryDirectory() as tmp:
    db = os.path.join(tmp, "recent.sqlite")
    con = sqlite3.connect(db)
    con.execute("CREATE TABLE projects(project_id TEXT PRIMARY KEY,path TEXT NOT NULL,revision INTEGER NOT NULL,updated_at TEXT NOT NULL)")
    con.execute("INSERT INTO projects VALUES(?,?,?,?)", (project_id, "/home/an/a.kvrproj", 2, "2024-01-01T00:00:00Z"))
    con.commit()
    con.close()
    put("recent", "recent.sqlite", open(db, "rb").read())

    font = os.path.join(tmp, "a.ttf")
    subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                    "--text=Aá@ệ", "--output-file=" + font], check=True)
    font_bytes = open(font, "rb").read()
    put("font", "a.ttf", font_bytes)
    put("font-scan", "a.ttf", font_bytes)
    index = compact([{"name": "a.ttf", "offset": 0, "length": len(font_bytes)}]).encode()
    put("font-pack", "pack.kvrpack", b"KVRFONT1" + struct.pack("<I", len(index)) + index + font_bytes)

put("manifest", "manifest.json", compact({"version": "0.2.0", "notes": "Sửa lỗi", "pub_date": "2025-01-31T10:00:00Z",
                                          "platforms": {"linux-x86_64": {"url": "https://example.invalid/varnok",
                                                                         "signature": open(sys.argv[1]).read()}}}))
put("signature", "message.sig", open(sys.argv[1], "rb").read())
put("signature", "public.key", open(sys.argv[2], "rb").read())
