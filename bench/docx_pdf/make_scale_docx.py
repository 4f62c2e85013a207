#!/usr/bin/env python3
"""Writes a Word-like DOCX that holds one kind of element N times, for checking that the
cost of a conversion grows in proportion to the element count. The package carries the
styles, settings and numbering parts of make_docx.py.
Usage: make_scale_docx.py KIND N OUT.docx [PER]
KIND: sections     N sections of one paragraph each, every other one landscape, a header
                   with a page field in each
      empty        N empty paragraphs
      runs         N runs, every sixteenth bold, PER to a paragraph (all in one by default)
      breaks       N words each followed by a line break, PER to a paragraph (all in one
                   by default)
      paragraphs   N paragraphs of one sentence each"""
import os
import random
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_docx import (CONTENT_TYPES, DOC_RELS, FOOTER, HEADER, NUMBERING, ROOT_RELS, SETTINGS,  # noqa: E402
                       STYLES, WORDS, W, sentence)

PORTRAIT = '<w:pgSz w:w="11906" w:h="16838"/>'
LANDSCAPE = '<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>'
MARGINS = ('<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" '
           'w:footer="708" w:gutter="0"/>')
REFERENCES = '<w:headerReference w:type="default" r:id="rId4"/><w:footerReference w:type="default" r:id="rId5"/>'


def sect(size):
    return f'<w:sectPr>{REFERENCES}{size}{MARGINS}</w:sectPr>'


def chunks(kind, n, per, rng):
    if kind == "sections":
        for i in range(n - 1):
            size = LANDSCAPE if i % 2 else PORTRAIT
            yield (f'<w:p><w:pPr>{sect(size)}</w:pPr><w:r><w:t>Section {i + 1}</w:t></w:r></w:p>')
        yield f'<w:p><w:r><w:t>Section {n}</w:t></w:r></w:p>'
    elif kind == "empty":
        for _ in range(n):
            yield '<w:p/>'
    elif kind == "runs":
        for start in range(0, n, per):
            yield '<w:p>'
            for i in range(start, min(n, start + per)):
                rpr = '<w:rPr><w:b/></w:rPr>' if i % 16 == 15 else ''
                yield f'<w:r>{rpr}<w:t xml:space="preserve">{rng.choice(WORDS)} </w:t></w:r>'
            yield '</w:p>'
    elif kind == "breaks":
        for start in range(0, n, per):
            yield '<w:p><w:r>'
            for _ in range(start, min(n, start + per)):
                yield f'<w:t>{rng.choice(WORDS)}</w:t><w:br/>'
            yield '</w:r></w:p>'
    elif kind == "paragraphs":
        for _ in range(n):
            yield f'<w:p><w:r><w:t>{sentence(rng, rng.randint(6, 14))}</w:t></w:r></w:p>'
    else:
        sys.exit(f"unknown kind {kind}")


def main():
    kind, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    per = int(sys.argv[4]) if len(sys.argv) > 4 else n
    rng = random.Random(7)
    last = sect(PORTRAIT)
    if kind == "sections":
        last = sect(LANDSCAPE if (n - 1) % 2 else PORTRAIT)
    body = "".join(chunks(kind, n, per, rng))
    document = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                f'<w:document {W}><w:body>{body}{last}</w:body></w:document>')
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("word/_rels/document.xml.rels", DOC_RELS), ("word/document.xml", document),
                           ("word/styles.xml", STYLES), ("word/settings.xml", SETTINGS),
                           ("word/numbering.xml", NUMBERING), ("word/header1.xml", HEADER),
                           ("word/footer1.xml", FOOTER)):
            z.writestr(name, data)


if __name__ == "__main__":
    main()
