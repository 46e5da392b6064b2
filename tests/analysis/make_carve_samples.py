#!/usr/bin/env python3
"""Writes one sample file of every carved kind and an image holding them.

usage: make_carve_samples.py OUTDIR [--image NAME] [--size BYTES] [--copies K]
                             [--keep-filler] [--seed N]

OUTDIR/samples/ gets the files, OUTDIR/NAME (default carve.img) the image:
random filler with each sample at a 4096-aligned offset, and OUTDIR/truth.json
lists (name, offset, length, ext) for each. With --size the image is that
long and the samples (K copies of the set) are spread evenly over it. With
--keep-filler an existing image of that size (say, filled from /dev/urandom)
keeps its contents and only gets the samples written into it. Only the
standard library and Debian tools (cjpeg, cwebp, 7zz) are used.
"""
import argparse
import io
import json
import os
import random
import sqlite3
import struct
import subprocess
import wave
import zipfile
import zlib


def png_bytes(rng):
    w, h = 40, 30
    raw = b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(w * 3)) for _ in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"tEXt", b"Comment\x00IEND inside text") + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ppm_bytes(rng, w=96, h=64):
    pix = bytearray()
    for y in range(h):
        for x in range(w):
            pix += bytes(((x * 3 + y) & 255, (y * 5) & 255, rng.randrange(256)))
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(pix)


def run_tool(argv, stdin=None):
    return subprocess.run(argv, input=stdin, stdout=subprocess.PIPE, check=True, timeout=60).stdout


def jpeg_bytes(rng, progressive, work):
    ppm = os.path.join(work, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(ppm_bytes(rng))
    argv = ["cjpeg", "-quality", "85"] + (["-progressive"] if progressive else []) + [ppm]
    return run_tool(argv)


def gif_bytes():
    # GIF87a: header, no global table, one image with a local colour table.
    out = b"GIF87a" + struct.pack("<HHBBB", 4, 4, 0x00, 0, 0)
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 4, 4, 0x81)  # local table of 2^(1+1) entries
    out += bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0])
    out += b"\x02" + b"\x05" + bytes([0x84, 0x8f, 0xa9, 0xcb, 0x0d]) + b"\x02\x11\x22" + b"\x00"
    return out + b"\x3b"


def gif89_bytes():
    out = b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0x80, 0, 0) + bytes(6)  # global table of 2 entries
    out += b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # graphic control extension
    out += b"\x21\xfe" + b"\x0bhello world" + b"\x00"  # comment extension
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 2, 2, 0) + b"\x02\x02\x44\x01\x00"
    return out + b"\x3b"


def bmp_bytes(rng):
    w, h = 32, 24
    row = (w * 3 + 3) & ~3
    data = bytes(rng.randrange(256) for _ in range(row * h))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + info + data


def wav_bytes(rng):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(bytes(rng.randrange(256) for _ in range(6000)))
    return buf.getvalue()


def riff(form, body):
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + form + body


def avi_bytes(rng):
    def chunk(fourcc, data):
        return fourcc + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")

    def lst(kind, data):
        return b"LIST" + struct.pack("<I", 4 + len(data)) + kind + data

    avih = chunk(b"avih", struct.pack("<14I", 40000, 0, 0, 0x10, 1, 0, 1, 0, 16, 16, 0, 0, 0, 0))
    strh = chunk(b"strh", b"vids" + b"DIB " + bytes(48))
    strf = chunk(b"strf", struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 24, 0, 768, 0, 0, 0, 0))
    frame = chunk(b"00db", bytes(rng.randrange(256) for _ in range(768)))
    return riff(b"AVI ", lst(b"hdrl", avih + lst(b"strl", strh + strf)) + lst(b"movi", frame * 3))


def webp_bytes(rng, work):
    ppm = os.path.join(work, "in.ppm")
    with open(ppm, "wb") as f:
        f.write(ppm_bytes(rng, 64, 48))
    out = os.path.join(work, "out.webp")
    run_tool(["cwebp", "-quiet", "-q", "80", ppm, "-o", out])
    with open(out, "rb") as f:
        return f.read()


def box(kind, data):
    return struct.pack(">I", 8 + len(data)) + kind + data


def iso_bytes(rng, brand, media_order):
    ftyp = box(b"ftyp", brand + b"\x00\x00\x02\x00" + brand + b"isom")
    parts = {
        "moov": box(b"moov", box(b"mvhd", bytes(100)) + box(b"trak", box(b"tkhd", bytes(84)))),
        "mdat": box(b"mdat", bytes(rng.randrange(256) for _ in range(3000))),
        "meta": box(b"meta", bytes(4) + box(b"hdlr", bytes(4) + b"pict" + bytes(13))),
        "free": box(b"free", bytes(16)),
    }
    return ftyp + b"".join(parts[k] for k in media_order)


def pdf_bytes():
    body = (b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n")
    first = body + b"xref\n0 3\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n9\n%%EOF\r\n"
    update = (b"3 0 obj\n<< /Producer (update) >>\nendobj\nxref\n0 1\n0000000000 65535 f \n"
              b"trailer\n<< /Size 4 /Root 1 0 R /Prev 9 >>\nstartxref\n200\n%%EOF\n")
    return first + update


def zip_with_fake_end(rng):
    buf = io.BytesIO()
    fake = b"not the end: PK\x05\x06" + bytes(18) + b" trailing text"
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("fake-end.bin"), fake, compress_type=zipfile.ZIP_STORED)
        z.writestr("data.bin", bytes(rng.randrange(256) for _ in range(2000)), compress_type=zipfile.ZIP_DEFLATED)
        z.comment = b"archive comment"
    return buf.getvalue()


def docx_bytes():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<?xml version='1.0'?><Types/>" * 5)
        z.writestr("_rels/.rels", "<Relationships/>")
        z.writestr("word/document.xml", "<w:document><w:body>Hello</w:body></w:document>" * 20)
    return buf.getvalue()


def epub_bytes():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        z.writestr("META-INF/container.xml", "<container/>" * 10, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("OEBPS/chapter1.xhtml", "<html><body>Chapter</body></html>" * 30, compress_type=zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def rtf_bytes():
    return (b"{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\n"
            b"{\\pard Braces \\{ and \\} and a backslash \\\\ inside.\\par}\n"
            b"{\\pard Second paragraph.\\par}\n}")


def sqlite_bytes(work):
    path = os.path.join(work, "db.sqlite")
    if os.path.exists(path):
        os.remove(path)
    con = sqlite3.connect(path)
    con.execute("PRAGMA journal_mode=DELETE")
    con.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT)")
    con.executemany("INSERT INTO t (text) VALUES (?)", [("row %d " % i * 10,) for i in range(200)])
    con.commit()
    con.close()
    with open(path, "rb") as f:
        return f.read()


def sevenzip_bytes(rng, work):
    src = os.path.join(work, "payload.txt")
    with open(src, "wb") as f:
        f.write(b"".join(b"line %d of the payload\n" % i for i in range(300)))
    out = os.path.join(work, "a.7z")
    if os.path.exists(out):
        os.remove(out)
    run_tool(["7zz", "a", "-bd", "-y", out, src])
    with open(out, "rb") as f:
        return f.read()


def samples(rng, work):
    """(name, bytes, ext) for every carved kind."""
    return [
        ("image.png", png_bytes(rng), "png"),
        ("baseline.jpg", jpeg_bytes(rng, False, work), "jpg"),
        ("progressive.jpg", jpeg_bytes(rng, True, work), "jpg"),
        ("small87.gif", gif_bytes(), "gif"),
        ("anim89.gif", gif89_bytes(), "gif"),
        ("picture.bmp", bmp_bytes(rng), "bmp"),
        ("sound.wav", wav_bytes(rng), "wav"),
        ("clip.avi", avi_bytes(rng), "avi"),
        ("photo.webp", webp_bytes(rng, work), "webp"),
        ("movie.mp4", iso_bytes(rng, b"isom", ["moov", "mdat"]), "mp4"),
        ("movie.mov", iso_bytes(rng, b"qt  ", ["free", "mdat", "moov"]), "mov"),
        ("photo.heic", iso_bytes(rng, b"heic", ["meta", "mdat"]), "heic"),
        ("updated.pdf", pdf_bytes(), "pdf"),
        ("fake-end.zip", zip_with_fake_end(rng), "zip"),
        ("letter.docx", docx_bytes(), "docx"),
        ("book.epub", epub_bytes(), "epub"),
        ("escaped.rtf", rtf_bytes(), "rtf"),
        ("table.sqlite", sqlite_bytes(work), "sqlite"),
        ("archive.7z", sevenzip_bytes(rng, work), "7z"),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--image", default="carve.img")
    ap.add_argument("--size", type=int, default=0)
    ap.add_argument("--copies", type=int, default=1)
    ap.add_argument("--keep-filler", action="store_true")
    ap.add_argument("--seed", type=int, default=1234)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    sample_dir = os.path.join(args.outdir, "samples")
    os.makedirs(sample_dir, exist_ok=True)
    items = samples(rng, sample_dir)
    for name, data, _ in items:
        with open(os.path.join(sample_dir, name), "wb") as f:
            f.write(data)

    align = 4096
    gap = 3 * align
    placed = [(f"{k}-{name}" if args.copies > 1 else name, name, data, ext)
              for k in range(args.copies) for name, data, ext in items]
    packed = sum((len(d) + gap + align - 1) // align * align for _, _, d, _ in placed) + gap
    size = max(args.size, packed)
    stride = size // (len(placed) + 1) // align * align
    truth = []
    image = os.path.join(args.outdir, args.image)
    keep = args.keep_filler and os.path.exists(image) and os.path.getsize(image) == size
    with open(image, "r+b" if keep else "wb") as f:
        if not keep:
            f.truncate(size)
            # Random filler everywhere: no zero runs that a finder might lean on.
            block = rng.randbytes(1 << 20)
            for off in range(0, size, len(block)):
                f.seek(off)
                f.write(block[: min(len(block), size - off)])
        pos = gap
        for label, name, data, ext in placed:
            if args.size:
                pos = max(pos, (len(truth) + 1) * stride)
            f.seek(pos)
            f.write(data)
            truth.append({"name": name, "label": label, "offset": pos, "length": len(data), "ext": ext})
            pos = (pos + len(data) + gap + align - 1) // align * align
    with open(os.path.join(args.outdir, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)


if __name__ == "__main__":
    main()
