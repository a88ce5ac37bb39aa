#!/usr/bin/env python3
"""Says where two runs' outputs first differ, for scripts/behaviour-check.sh.

    behaviour_diff.py OLD_RUN_DIR NEW_RUN_DIR

One line a differing file: the first differing line of a text, trace or script listing, the first
differing field of a JSON state, the first differing pixel of a PNG or of a GIF frame (or its
delay), the first differing sample of a WAV, else the first differing byte. Only the standard
library: the check runs wherever python3 does.
"""
import itertools
import json
import os
import struct
import sys
import zlib

MAX_FILES = 8
TEXT_SUFFIXES = (".txt", ".jsonl", ".tsv")


def clip(text, width=160):
    text = repr(text)
    return text if len(text) <= width else text[: width - 3] + "..."


# ---- PNG

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, height, stride, bpp):
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, row = data[pos], bytearray(data[pos + 1 : pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up, corner = prev[i], prev[i - bpp] if i >= bpp else 0
            add = (0, left, up, (left + up) >> 1, paeth(left, up, corner))[kind]
            row[i] = (row[i] + add) & 0xFF
        rows.append(row)
        prev = row
    return rows


def read_png(blob):
    """(width, height, rows of RGB(A) tuples); raises ValueError on what it does not read."""
    if blob[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette = 8, b"", None
    while pos + 8 <= len(blob):
        length, kind = struct.unpack(">I4s", blob[pos : pos + 8])
        body = blob[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if interlace or depth == 16:
        raise ValueError("interlaced or 16-bit PNG")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride, bpp = (width * bits + 7) // 8, max(1, bits // 8)
    rows = unfilter(zlib.decompress(idat), height, stride, bpp)
    picture = []
    for row in rows:
        if bits < 8:
            per, mask = 8 // depth, (1 << depth) - 1
            values = [(row[x // per] >> (8 - depth * (x % per + 1))) & mask for x in range(width)]
            picture.append([palette[v] if colour == 3 else (v,) for v in values])
        elif colour == 3:
            picture.append([palette[v] for v in row[:width]])
        else:
            picture.append([tuple(row[x * bpp : x * bpp + bpp]) for x in range(width)])
    return width, height, picture


def first_pixel(a, b):
    for y, (row_a, row_b) in enumerate(zip(a, b)):
        if row_a == row_b:
            continue
        for x, (pa, pb) in enumerate(zip(row_a, row_b)):
            if pa != pb:
                return f"pixel ({x}, {y}): {pa} against {pb}"
    return None


def compare_png(old, new):
    wa, ha, pa = read_png(old)
    wb, hb, pb = read_png(new)
    if (wa, ha) != (wb, hb):
        return f"picture {wa} x {ha} against {wb} x {hb}"
    return first_pixel(pa, pb)


# ---- GIF

def lzw(data, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, table, prev = bytearray(), None, None
    size, bits, acc, pos = min_size + 1, 0, 0, 0
    while True:
        while bits < size and pos < len(data):
            acc |= data[pos] << bits
            bits, pos = bits + 8, pos + 1
        if bits < size:
            return out
        code, acc, bits = acc & ((1 << size) - 1), acc >> size, bits - size
        if code == clear:
            table = [bytes([i]) for i in range(clear)] + [b"", b""]
            size, prev = min_size + 1, None
            continue
        if code == end:
            return out
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out += entry
        prev = entry
        if len(table) == (1 << size) and size < 12:
            size += 1


def sub_blocks(blob, pos):
    data = bytearray()
    while blob[pos]:
        data += blob[pos + 1 : pos + 1 + blob[pos]]
        pos += 1 + blob[pos]
    return bytes(data), pos + 1


def colour_table(blob, pos, flags):
    if not flags & 0x80:
        return None, pos
    count = 2 << (flags & 7)
    return [tuple(blob[pos + 3 * i : pos + 3 * i + 3]) for i in range(count)], pos + 3 * count


def read_gif(blob):
    """(width, height, frames): frames yields (delay, rows of RGB) of each frame as shown, over
    the last, one at a time, so that a comparison stops decoding at the first difference."""
    if blob[:3] != b"GIF":
        raise ValueError("not a GIF")
    width, height, flags = struct.unpack("<HHB", blob[6:11])
    global_table, pos = colour_table(blob, 13, flags)
    return width, height, gif_frames(blob, pos, width, height, global_table)


def gif_frames(blob, pos, width, height, global_table):
    canvas = [[None] * width for _ in range(height)]
    delay, disposal, transparent = 0, 0, None
    while pos < len(blob) and blob[pos] != 0x3B:
        if blob[pos] == 0x21:
            label = blob[pos + 1]
            data, pos = sub_blocks(blob, pos + 2)
            if label == 0xF9:
                disposal = (data[0] >> 2) & 7
                delay = struct.unpack("<H", data[1:3])[0]
                transparent = data[3] if data[0] & 1 else None
            continue
        if blob[pos] != 0x2C:
            raise ValueError(f"unknown block {blob[pos]:#x} at byte {pos}")
        left, top, w, h, flags = struct.unpack("<HHHHB", blob[pos + 1 : pos + 10])
        table, pos = colour_table(blob, pos + 10, flags)
        table = table or global_table
        min_size = blob[pos]
        data, pos = sub_blocks(blob, pos + 1)
        indices = lzw(data, min_size)
        before = [row[:] for row in canvas] if disposal == 3 else None
        order = list(range(h))
        if flags & 0x40:
            order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        for n, y in enumerate(order):
            if not 0 <= top + y < height:
                continue
            row = canvas[top + y]
            for x in range(min(w, width - left)):
                i = n * w + x
                if i < len(indices) and indices[i] != transparent:
                    row[left + x] = table[indices[i]]
        yield delay, canvas
        if disposal == 2:
            for y in range(top, min(top + h, height)):
                canvas[y][left : left + w] = [None] * len(canvas[y][left : left + w])
        elif disposal == 3:
            canvas = before
        delay, disposal, transparent = 0, 0, None


def compare_gif(old, new):
    wa, ha, fa = read_gif(old)
    wb, hb, fb = read_gif(new)
    if (wa, ha) != (wb, hb):
        return f"GIF {wa} x {ha} against {wb} x {hb}"
    for count, (frame_a, frame_b) in enumerate(itertools.zip_longest(fa, fb), 1):
        if frame_a is None or frame_b is None:
            more_a, more_b = sum(1 for _ in fa), sum(1 for _ in fb)
            return f"{count - 1 + (frame_a is not None) + more_a} frames against " \
                   f"{count - 1 + (frame_b is not None) + more_b}"
        (da, pa), (db, pb) = frame_a, frame_b
        if da != db:
            return f"frame {count}: delay {da}/100 s against {db}/100 s"
        where = first_pixel(pa, pb)
        if where:
            return f"frame {count}: {where}"
    return None


# ---- WAV

def read_wav(blob):
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a WAV")
    pos, fmt, data = 12, None, b""
    while pos + 8 <= len(blob):
        kind, length = struct.unpack("<4sI", blob[pos : pos + 8])
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", blob[pos + 8 : pos + 24])
        elif kind == b"data":
            data = blob[pos + 8 : pos + 8 + length]
        pos += 8 + length + (length & 1)
    return fmt, data


def compare_wav(old, new):
    fa, da = read_wav(old)
    fb, db = read_wav(new)
    if fa != fb:
        return f"format (kind, channels, rate, bytes/s, block, bits) {fa} against {fb}"
    block, rate = fa[4] or 1, fa[2] or 1
    for i in range(0, min(len(da), len(db)), block):
        if da[i : i + block] != db[i : i + block]:
            n = i // block
            return f"sample {n} ({n / rate:.4f} s): {da[i:i + block].hex()} against {db[i:i + block].hex()}"
    if len(da) != len(db):
        return f"{len(da) // block} samples against {len(db) // block}"
    return None


# ---- JSON and text

def first_field(a, b, path="$"):
    if type(a) is not type(b):
        return f"{path}: {clip(a)} against {clip(b)}"
    if isinstance(a, dict):
        for key in list(a) + [k for k in b if k not in a]:
            if key not in a or key not in b:
                return f"{path}.{key}: only in {'new' if key not in a else 'old'}"
            found = first_field(a[key], b[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(a, list):
        for n, (x, y) in enumerate(zip(a, b)):
            found = first_field(x, y, f"{path}[{n}]")
            if found:
                return found
        return None if len(a) == len(b) else f"{path}: {len(a)} items against {len(b)}"
    return None if a == b else f"{path}: {clip(a)} against {clip(b)}"


def compare_json(old, new):
    return first_field(json.loads(old), json.loads(new))


def compare_text(old, new):
    la, lb = old.decode("utf-8", "replace").split("\n"), new.decode("utf-8", "replace").split("\n")
    for n, (a, b) in enumerate(zip(la, lb), 1):
        if a != b:
            return f"line {n}: {clip(a)} against {clip(b)}"
    return f"{len(la)} lines against {len(lb)}" if len(la) != len(lb) else None


def compare_bytes(old, new):
    for i, (a, b) in enumerate(zip(old, new)):
        if a != b:
            return f"byte {i}: {a:#04x} against {b:#04x}"
    return f"{len(old)} bytes against {len(new)}"


def describe(name, old, new):
    suffix = os.path.splitext(name)[1].lower()
    compare = {".png": compare_png, ".gif": compare_gif, ".wav": compare_wav,
               ".json": compare_json}.get(suffix)
    if compare is None and (suffix in TEXT_SUFFIXES or b"\0" not in old + new):
        compare = compare_text
    if compare is not None:
        try:
            found = compare(old, new)
        except (ValueError, KeyError, IndexError, struct.error, zlib.error) as error:
            found = f"cannot read it ({error}); {compare_bytes(old, new)}"
        if found:
            return found
        return f"the same {suffix[1:] or 'content'}; the files differ at {compare_bytes(old, new)}"
    return compare_bytes(old, new)


def files_of(root):
    found = set()
    if os.path.isdir(root):
        for folder, _, names in os.walk(root):
            for name in names:
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main(old_root, new_root):
    old_files, new_files = files_of(old_root), files_of(new_root)
    first = ["status.txt", "stderr.txt", "stdout.txt", "trace.jsonl"]
    names = sorted(old_files | new_files, key=lambda n: (first.index(n) if n in first else len(first), n))
    shown = 0
    for name in names:
        if name not in old_files or name not in new_files:
            line = f"{name}: only in {'new' if name in new_files else 'old'}"
        else:
            with open(os.path.join(old_root, name), "rb") as a, open(os.path.join(new_root, name), "rb") as b:
                old, new = a.read(), b.read()
            if old == new:
                continue
            line = f"{name}: {describe(name, old, new)}"
        shown += 1
        if shown > MAX_FILES:
            print("... and more files")
            break
        print(line)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
