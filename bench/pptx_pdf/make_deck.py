#!/usr/bin/env python3
"""A deck for run.sh: N slides over one master whose background decoration is a large photo.

  make_deck.py SLIDES OUT.pptx [PHOTO_WIDTH PHOTO_HEIGHT]

Each slide has a title, a styled 4 x 3 table, a body text box, a rotated group of two
filled boxes and a small picture of its own; the master holds a full-slide picture
(a PNG of PHOTO_WIDTH x PHOTO_HEIGHT, default 4000 x 3000) and a footer text box. The
bytes depend only on the arguments.
"""
import struct
import sys
import zipfile
import zlib

DATE = (2024, 1, 2, 3, 4, 6)
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
W, H = 12192000, 6858000


def emu(pt):
    return str(int(pt * 12700))


def png(width, height, seed):
    """A gradient with a seeded pattern: compresses like a photo of skies, not like noise."""
    red = bytes((x * 7 + seed) & 0xFF for x in range(width))
    blue = bytes((x + seed) & 0xFF for x in range(width + 256))
    rows = []
    for y in range(height):
        row = bytearray(3 * width)
        row[0::3] = red
        row[1::3] = bytes([(y * 255 // max(height - 1, 1)) & 0xFF]) * width
        row[2::3] = blue[y % 256:y % 256 + width]
        rows.append(b"\x00" + bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def rels(items):
    body = "".join(f'<Relationship Id="{i}" Type="{REL}/{k}" Target="{t}"/>' for i, k, t in items)
    return f'{HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{body}</Relationships>'


def text_box(id_, text, x, y, w, h, size=1800, fill=None):
    fill_xml = f'<a:solidFill><a:srgbClr val="{fill}"/></a:solidFill>' if fill else ''
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{id_}" name="T{id_}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr><a:xfrm><a:off x="{emu(x)}" y="{emu(y)}"/><a:ext cx="{emu(w)}" cy="{emu(h)}"/></a:xfrm>'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>{fill_xml}</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
            f'<a:p><a:r><a:rPr lang="en-US" sz="{size}"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')


def picture(id_, rid, x, y, w, h):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{id_}" name="P{id_}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="{rid}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr><a:xfrm><a:off x="{emu(x)}" y="{emu(y)}"/><a:ext cx="{emu(w)}" cy="{emu(h)}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def tree(children):
    return ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            f'<p:grpSpPr/>{children}</p:spTree></p:cSld>')


def table(n):
    def cell(t):
        return (f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1400"/><a:t>{t}</a:t>'
                '</a:r></a:p></a:txBody><a:tcPr/></a:tc>')
    rows = "".join('<a:tr h="370840">' + "".join(cell(f"R{r}C{c} {n}") for c in range(3)) + '</a:tr>'
                   for r in range(4))
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
            f'</p:nvGraphicFramePr><p:xfrm><a:off x="{emu(60)}" y="{emu(140)}"/><a:ext cx="{emu(480)}" '
            f'cy="{emu(120)}"/></p:xfrm><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" bandRow="1">'
            '<a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid>' +
            f'<a:gridCol w="{emu(160)}"/>' * 3 + f'</a:tblGrid>{rows}</a:tbl></a:graphicData></a:graphic>'
            '</p:graphicFrame>')


def group():
    return ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="10" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
            f'<a:xfrm rot="1800000"><a:off x="{emu(600)}" y="{emu(300)}"/><a:ext cx="{emu(200)}" cy="{emu(120)}"/>'
            f'<a:chOff x="0" y="0"/><a:chExt cx="{emu(100)}" cy="{emu(60)}"/></a:xfrm></p:grpSpPr>' +
            text_box(11, "Left", 0, 0, 45, 25, 900, "ED7D31") + text_box(12, "Right", 55, 35, 45, 25, 900, "70AD47") +
            '</p:grpSp>')


def theme():
    colours = [("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"), ("accent1", "4472C4"),
               ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"), ("accent5", "5B9BD5"),
               ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")]
    scheme = "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in colours)
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    return (f'{HEAD}<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Bench">'
            f'<a:themeElements><a:clrScheme name="Bench">{scheme}</a:clrScheme><a:fontScheme name="Bench">'
            '<a:majorFont><a:latin typeface="Calibri Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/>'
            f'</a:minorFont></a:fontScheme><a:fmtScheme name="Bench"><a:fillStyleLst>{fill * 3}</a:fillStyleLst>'
            '<a:lnStyleLst><a:ln w="6350"/><a:ln w="12700"/><a:ln w="19050"/></a:lnStyleLst><a:effectStyleLst>'
            '<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>'
            f'<a:bgFillStyleLst>{fill * 3}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')


def main(argv):
    if len(argv) not in (3, 5):
        sys.exit("usage: make_deck.py SLIDES OUT.pptx [PHOTO_WIDTH PHOTO_HEIGHT]")
    n, out = int(argv[1]), argv[2]
    pw, ph = (int(argv[3]), int(argv[4])) if len(argv) == 5 else (4000, 3000)
    ids = "".join(f'<p:sldId id="{256 + i}" r:id="rId{i + 2}"/>' for i in range(n))
    presentation = (f'{HEAD}<p:presentation {NS}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                    f'</p:sldMasterIdLst><p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="{W}" cy="{H}"/>'
                    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>')
    master = (f'{HEAD}<p:sldMaster {NS}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
              + tree(picture(2, "rId3", 0, 0, 960, 540) + text_box(3, "Bench deck", 20, 500, 300, 30, 1200))[8:] +
              '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
              'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
              'folHlink="folHlink"/></p:sldMaster>')
    layout = f'{HEAD}<p:sldLayout {NS}>{tree("")}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>'
    parts = [("[Content_Types].xml",
              f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
              '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
              '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" '
              'ContentType="image/png"/></Types>'),
             ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
             ("ppt/presentation.xml", presentation),
             ("ppt/_rels/presentation.xml.rels",
              rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml")] +
                   [(f"rId{i + 2}", "slide", f"slides/slide{i + 1}.xml") for i in range(n)] +
                   [(f"rId{n + 2}", "theme", "theme/theme1.xml")])),
             ("ppt/theme/theme1.xml", theme()),
             ("ppt/slideMasters/slideMaster1.xml", master),
             ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml"),
                    ("rId3", "image", "../media/master.png")])),
             ("ppt/slideLayouts/slideLayout1.xml", layout),
             ("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
              rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")]))]
    for i in range(1, n + 1):
        body = (text_box(2, f"Slide {i}: quarterly figures", 60, 40, 700, 60, 3600) + table(i) +
                text_box(4, f"Notes for slide {i}: revenue grew in every region.", 60, 300, 480, 80) + group() +
                picture(6, "rId2", 600, 60, 160, 120))
        parts.append((f"ppt/slides/slide{i}.xml",
                      f'{HEAD}<p:sld {NS}>{tree(body)}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>'))
        parts.append((f"ppt/slides/_rels/slide{i}.xml.rels",
                      rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                            ("rId2", "image", f"../media/image{(i - 1) % 4 + 1}.png")])))
    with zipfile.ZipFile(out, "w") as z:
        def add(name, data):
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=6)
        for name, text in parts:
            add(name, text.encode("utf-8"))
        add("ppt/media/master.png", png(pw, ph, 0))
        for k in range(1, 5):
            add(f"ppt/media/image{k}.png", png(320, 240, k * 40))


if __name__ == "__main__":
    main(sys.argv)
