#!/usr/bin/env python3
"""Packs a folder into one file for the web page (scripts/pack-web-demo.py FOLDER OUT): a 4-byte
little-endian length, a JSON list of the files ({"path", "size", "mtime"}, mtime in ms since
1970, paths with /; a folder has "dir": true and no size), then the files' bytes in that order.
The page copies them into the module's file system with their times, as drive C:."""
import json
import os
import struct
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pack-web-demo.py FOLDER OUT")
    folder, out = sys.argv[1], sys.argv[2]
    # The folder itself first, as "": its time is that of the ".." entries below it.
    entries = [{"path": "", "dir": True, "mtime": int(os.stat(folder).st_mtime * 1000)}]
    blobs = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in dirs:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                entries.append({"path": os.path.relpath(path, folder).replace(os.sep, "/"), "dir": True,
                                "mtime": int(os.stat(path).st_mtime * 1000)})
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            entries.append({"path": os.path.relpath(path, folder).replace(os.sep, "/"), "size": len(data),
                            "mtime": int(os.stat(path).st_mtime * 1000)})
            blobs.append(data)
    header = json.dumps(entries, separators=(",", ":")).encode()
    temporary = out + ".part"
    with open(temporary, "wb") as f:
        f.write(struct.pack("<I", len(header)))
        f.write(header)
        for blob in blobs:
            f.write(blob)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
