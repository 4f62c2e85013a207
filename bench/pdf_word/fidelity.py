#!/usr/bin/env python3
"""Word fidelity of a PDF → DOCX conversion.

Prints one line, "matched total share bag": the share of the PDF's words (from
`pdftotext`, in its reading order) found in the same order in the DOCX's text, share in
percent; the order-keeping match is the longest common subsequence of the two word lists.
bag is the share found when order is ignored (a multiset intersection), which tells
words lost from words reordered.

DOCX text is the w:t text of word/document.xml (and of headers, footers, footnotes and
text boxes inside it, in document order); runs inside one paragraph join with no space,
since converters split words across runs; paragraphs, tabs and breaks part words.
Words compare after NFKC (ligatures), with surrounding punctuation stripped and case kept.

Usage: fidelity.py SOURCE.pdf OUT.docx
"""
import re
import subprocess
import sys
import unicodedata
import zipfile
import xml.etree.ElementTree as ET
from collections import Counter

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
PUNCT = "\"'“”‘’.,;:!?()[]{}«»•·–—-…"


def normalise(text):
    words = []
    for raw in unicodedata.normalize("NFKC", text).split():
        word = raw.strip(PUNCT)
        if word:
            words.append(word)
    return words


def pdf_words(path):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], check=True,
                          capture_output=True).stdout.decode("utf-8", "replace")
    return normalise(text)


def docx_text(path):
    parts = []
    with zipfile.ZipFile(path) as z:
        names = ["word/document.xml"] + sorted(
            n for n in z.namelist() if re.fullmatch(r"word/(header|footer)\d*\.xml|word/footnotes\.xml", n))
        for name in names:
            if name not in z.namelist():
                continue
            for el in ET.fromstring(z.read(name)).iter():
                if el.tag == W + "t" and el.text:
                    parts.append(el.text)
                elif el.tag in (W + "p", W + "tab", W + "br", W + "cr"):
                    parts.append(" ")
    return "".join(parts)


def lcs_length(a, b):
    """Bit-parallel LCS length (one big-int word per symbol of a)."""
    if not a or not b:
        return 0
    masks = {}
    for i, word in enumerate(a):
        masks[word] = masks.get(word, 0) | (1 << i)
    full = (1 << len(a)) - 1
    v = full
    for word in b:
        m = masks.get(word)
        if m is None:
            continue
        u = v & m
        v = ((v + u) | (v - u)) & full
    return len(a) - bin(v).count("1")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source = pdf_words(sys.argv[1])
    out = normalise(docx_text(sys.argv[2]))
    matched = lcs_length(source, out)
    found = sum((Counter(source) & Counter(out)).values())
    share = 100.0 * matched / len(source) if source else 0.0
    bag = 100.0 * found / len(source) if source else 0.0
    print(f"{matched} {len(source)} {share:.2f} {bag:.2f}")


if __name__ == "__main__":
    main()
