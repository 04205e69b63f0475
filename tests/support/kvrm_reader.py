#!/usr/bin/python3
"""An independent reader of the Maker preview message, for the native writer's tests.

    kvrm_reader.py FILE

Checks everything a well-formed message promises and prints one JSON line describing it:
{"headerLength", "dataOffset", "padding", "triangleCounts", "floats", "hasPreview",
"previewHash", "header"}. Any fault prints a line starting with "bad: " and exits 1.
"""
import hashlib
import json
import math
import struct
import sys

MAX_MESSAGE = 41_943_040
MAX_HEADER = 16_777_216
MAX_FLOATS = 4_500_000


def fail(why):
    print("bad: " + why)
    sys.exit(1)


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        fail("a key repeated in one object")
    return dict(pairs)


def compact(text):
    """No white space outside string literals."""
    inside = escaped = False
    for c in text:
        if inside:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                inside = False
        elif c == '"':
            inside = True
        elif c in " \t\r\n":
            return False
    return True


def check_sorted(value, where="header"):
    """Every object of the header, at any depth, lists its keys in ascending byte order."""
    if isinstance(value, dict):
        keys = [k.encode("utf-8") for k in value]
        if keys != sorted(keys):
            fail("keys not in byte order in " + where)
        for k, v in value.items():
            check_sorted(v, where + "." + k)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            check_sorted(v, "%s[%d]" % (where, i))


def read(data):
    if not 8 <= len(data) <= MAX_MESSAGE:
        fail("message length %d" % len(data))
    if data[:4] != b"KVRM":
        fail("magic")
    (length,) = struct.unpack_from("<I", data, 4)
    if length > MAX_HEADER:
        fail("header length %d" % length)
    offset = (8 + length + 3) // 4 * 4
    if offset > len(data):
        fail("data offset beyond the end")
    text = data[8 : 8 + length]
    padding = data[8 + length : offset]
    if padding != b"\0" * len(padding):
        fail("padding not zero")
    try:
        decoded = text.decode("utf-8")
    except UnicodeDecodeError:
        fail("header not UTF-8")
    header = json.loads(decoded, object_pairs_hook=no_duplicates)
    if not isinstance(header, dict):
        fail("header not an object")
    if not compact(decoded):
        fail("white space outside the strings of the header")
    check_sorted(header)
    for key in ("assembly", "check", "measurements", "palette", "parts", "previewHash", "triangleCounts", "warnings"):
        if key not in header:
            fail("header lacks " + key)
    parts, counts = header["parts"], header["triangleCounts"]
    if not isinstance(parts, list) or not isinstance(counts, list) or len(parts) != len(counts):
        fail("parts and triangleCounts")
    for count in counts:
        if not isinstance(count, int) or isinstance(count, bool) or count <= 0 or count % 9 != 0:
            fail("count %r" % (count,))
    floats = sum(counts)
    if floats > MAX_FLOATS:
        fail("too many floats")
    if len(data) != offset + 4 * floats:
        fail("message is %d bytes, expected %d" % (len(data), offset + 4 * floats))
    for part in parts:
        if not isinstance(part.get("name"), str) or not isinstance(part.get("color"), str):
            fail("part name or color")
        if not (part.get("role") is None or isinstance(part["role"], str)):
            fail("part role")
    for x in struct.unpack_from("<%df" % floats, data, offset):
        if not math.isfinite(x):
            fail("a float that is not finite")
    m = header["measurements"]
    if sorted(m) != ["cao", "day", "rong"] or not all(isinstance(m[k], (int, float)) and math.isfinite(m[k]) for k in m):
        fail("measurements")
    digest = header["previewHash"]
    if not isinstance(digest, str) or len(digest) != 64 or any(c not in "0123456789abcdef" for c in digest):
        fail("previewHash form")
    preview = header.get("preview")
    if preview is not None:
        if sorted(preview) != ["height", "rgba", "width"]:
            fail("preview keys")
        expected = hashlib.sha256(
            struct.pack("<QQ", preview["width"], preview["height"]) + preview["rgba"].encode("utf-8")
        ).hexdigest()
        if expected != digest:
            fail("previewHash does not match the preview")
    return {
        "headerLength": length,
        "dataOffset": offset,
        "padding": len(padding),
        "triangleCounts": counts,
        "floats": floats,
        "hasPreview": preview is not None,
        "previewHash": digest,
        "header": header,
    }


def main():
    if len(sys.argv) != 2:
        print("usage: kvrm_reader.py FILE")
        sys.exit(2)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    print(json.dumps(read(data), ensure_ascii=False, sort_keys=True))


if __name__ == "__main__":
    main()
