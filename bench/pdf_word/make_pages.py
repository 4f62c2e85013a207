#!/usr/bin/env python3
"""Hand-written PDFs for the PDF to Word benchmark, of kinds the Typst sources can't make.

cells.pdf  a two-page statement whose table cells are drawn the way report generators
           write them: dates one glyph per operator under character spacing, amounts one
           glyph at a time (each placed with its own text matrix, a little apart),
           invoice numbers as one TJ with an offset after every glyph under character
           spacing, descriptions letter-spaced with Tc and Tw; the title in
           Helvetica-Bold.
cmyk.pdf   one Letter page holding a 1,731 x 1,331 CMYK JPEG photograph (made with
           ImageMagick's `convert` from a seeded plasma) with a caption and a paragraph.

Text comes from a seeded generator, so the files are the same every run.

Usage: make_pages.py OUTDIR
"""
import os
import random
import subprocess
import sys

# Helvetica's advance widths, thousandths of an em, for the codes 32..126.
HELVETICA = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
]
WORDS = ("service", "freight", "consulting", "licence", "support", "hardware", "storage",
         "renewal", "travel", "office", "supplies", "monthly", "annual", "network", "repair",
         "training", "delivery", "printing", "hosting", "audit")


def width(text, size, tc=0.0, tw=0.0):
    w = 0.0
    for ch in text:
        w += HELVETICA[ord(ch) - 32] * size / 1000 + tc + (tw if ch == " " else 0)
    return w


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def write_pdf(path, pages, extra_objects=()):
    """pages: list of (content bytes, resources text); fonts are objects 3 and 4."""
    widths = " ".join(str(w) for w in HELVETICA)
    objects = [
        None,  # catalog, filled below
        None,  # pages
        f"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
        f"/FirstChar 32 /LastChar 126 /Widths [{widths}] >>".encode(),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    ]
    objects.extend(extra_objects)
    kids = []
    for content, resources in pages:
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        content_id = len(objects)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {content_id} 0 R "
                       f"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> {resources} >> >>".encode())
        kids.append(f"{len(objects)} 0 R")
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {len(kids)} >>".encode()
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def glyph_by_glyph(text, x, y, size, tracking):
    """Every glyph placed with its own text matrix, as report generators write cells."""
    ops = []
    for ch in text:
        ops.append(f"1 0 0 1 {x:.2f} {y:.2f} Tm ({esc(ch)}) Tj")
        x += HELVETICA[ord(ch) - 32] * size / 1000 + tracking
    return " ".join(ops)


def spaced_glyphs(text, x, y, tc):
    """Every glyph shown by its own operator under character spacing."""
    return f"{tc} Tc 1 0 0 1 {x:.2f} {y:.2f} Tm " + " ".join(f"({esc(ch)}) Tj" for ch in text) + " 0 Tc"


def cells(path):
    rng = random.Random(19)
    pages = []
    for page in range(2):
        ops = ["BT /F2 16 Tf 1 0 0 1 54 740 Tm (Statement of account, page %d) Tj ET" % (page + 1)]
        ops.append("BT /F1 9 Tf 1 0 0 1 54 720 Tm (Date) Tj 1 0 0 1 124 720 Tm (Invoice) Tj "
                   "1 0 0 1 204 720 Tm (Description) Tj 1 0 0 1 430 720 Tm (Amount) Tj "
                   "1 0 0 1 500 720 Tm (Balance) Tj ET")
        ops.append("0.5 w 54 714 m 558 714 l S")
        balance = rng.randint(1000, 9000) * 100
        for row in range(36):
            y = 700 - row * 18
            date = f"{rng.randint(1, 12):02d}/{rng.randint(1, 28):02d}/{rng.randint(2014, 2019)}"
            invoice = f"INV-{rng.randint(1000, 99999):06d}"
            description = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 4)))
            amount = rng.randint(100, 900000)
            balance += amount
            money = lambda cents: f"{cents // 100:,}.{cents % 100:02d}"
            ops.append("BT /F1 9 Tf " + spaced_glyphs(date, 54, y, 2) + " ET")
            tj = " ".join(f"({esc(ch)}) -40" for ch in invoice)
            ops.append(f"BT /F1 9 Tf 1.5 Tc 1 0 0 1 124 {y} Tm [{tj}] TJ 0 Tc ET")
            ops.append(f"BT /F1 9 Tf 1.8 Tc 0.5 Tw 1 0 0 1 204 {y} Tm ({esc(description)}) Tj 0 Tc 0 Tw ET")
            for text, right in ((money(amount), 480), (money(balance), 558)):
                ops.append("BT /F1 9 Tf " + glyph_by_glyph(text, right - width(text, 9, 0.4), y, 9, 0.4) + " ET")
            ops.append(f"0.9 g 54 {y - 5} 504 0.4 re f 0 g")
        pages.append(("\n".join(ops).encode(), ""))
    write_pdf(path, pages)


def cmyk(path, work):
    jpeg = os.path.join(work, "photo.jpg")
    subprocess.run(["convert", "-seed", "7", "-size", "1731x1331", "plasma:fractal", "-blur", "0x1",
                    "-colorspace", "CMYK", "-quality", "85", jpeg], check=True)
    data = open(jpeg, "rb").read()
    image = (b"<< /Type /XObject /Subtype /Image /Width 1731 /Height 1331 /ColorSpace /DeviceCMYK "
             b"/BitsPerComponent 8 /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0] /Length %d >>\nstream\n"
             % len(data) + data + b"\nendstream")
    rng = random.Random(7)
    words = [rng.choice(WORDS) for _ in range(60)]
    lines = [" ".join(words[i:i + 12]) for i in range(0, len(words), 12)]
    ops = ["q 504 0 0 387.5 54 330 cm /Im0 Do Q",
           "BT /F2 18 Tf 54 740 Td (Site photograph, north elevation) Tj ET",
           "BT /F1 10 Tf 54 312 Td (Figure 1. The building as surveyed in March 2016.) Tj ET"]
    for i, line in enumerate(lines):
        ops.append(f"BT /F1 11 Tf 54 {280 - 15 * i} Td ({esc(line.capitalize())}.) Tj ET")
    # The image is object 5, the first after the two fonts.
    write_pdf(path, [("\n".join(ops).encode(), "/XObject << /Im0 5 0 R >>")], [image])
    os.remove(jpeg)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    cells(os.path.join(out, "cells.pdf"))
    cmyk(os.path.join(out, "cmyk.pdf"), out)


if __name__ == "__main__":
    main()
