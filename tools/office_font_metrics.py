#!/usr/bin/env python3
"""Writes assets/fonts/office-font-metrics.txt from the per-face JSON tables of Office
advance widths and vertical metrics (one FACE-STYLE.json each).

    tools/office_font_metrics.py JSON_DIR > assets/fonts/office-font-metrics.txt

Two lines per face and style: a header
    F face|style|units per em|hhea ascender descender line gap|win ascent descent|typo ascender descender line gap|use typo
and the advances in font units, "A hex-code-point:units ...", ascending.
"""
import glob
import json
import os
import sys


def main():
    folder = sys.argv[1]
    out = ["# Advance widths and vertical metrics of Office faces, in each face's own units.",
           "# Written by tools/office_font_metrics.py; measured from Office-exported PDFs (numbers only)."]
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
        v = table["vertical"]
        h, o = v["hhea"], v["os2"]
        header = "|".join([
            table["face"], table["style"], str(table["units_per_em_font"]),
            f'{h["ascender"]} {h["descender"]} {h["lineGap"]}',
            f'{o["usWinAscent"]} {o["usWinDescent"]}',
            f'{o["sTypoAscender"]} {o["sTypoDescender"]} {o["sTypoLineGap"]}',
            "1" if o["useTypoMetrics"] else "0"])
        advances = sorted((int(k[2:], 16), units) for k, units in table["advances_font_units"].items())
        out.append("F " + header)
        out.append("A " + " ".join(f"{cp:X}:{units}" for cp, units in advances))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
