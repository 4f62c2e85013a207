#!/usr/bin/env python3
"""Writes the hostile office, picture and CSV inputs of RESULTS-hostile.md into a folder.

Usage: make_hostile.py OUT_DIR [NAME ...]   (no names: every input)
Each file is built the way Word, PowerPoint and Excel write their packages, reduced to
the parts that matter for the case.
"""
import io
import os
import random
import struct
import sys
import zipfile
import zlib

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
C = ('xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rels(items):
    body = "".join(f'<Relationship Id="{i}" Type="{REL}/{t}" Target="{tg}"/>' for i, t, tg in items)
    return f'{HEAD}<Relationships xmlns="{PKG}">{body}</Relationships>'


def types(overrides, defaults=()):
    d = "".join(f'<Default Extension="{e}" ContentType="{c}"/>' for e, c in defaults)
    o = "".join(f'<Override PartName="{p}" ContentType="{c}"/>' for p, c in overrides)
    return (f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            f'<Default Extension="xml" ContentType="application/xml"/>{d}{o}</Types>')


def write_zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


# ---------------------------------------------------------------- Word

WML = "application/vnd.openxmlformats-officedocument.wordprocessingml"


def docx(path, body, styles=None, numbering=None, extra=None, doc_rels=(), defaults=()):
    styles = styles or (f'{HEAD}<w:styles {W}><w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr>'
                        '</w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
                        '<w:name w:val="Normal"/></w:style></w:styles>')
    overrides = [("/word/document.xml", f"{WML}.document.main+xml"), ("/word/styles.xml", f"{WML}.styles+xml")]
    rel_items = [("rIdS", "styles", "styles.xml")] + list(doc_rels)
    parts = {"word/styles.xml": styles}
    if numbering:
        overrides.append(("/word/numbering.xml", f"{WML}.numbering+xml"))
        rel_items.append(("rIdN", "numbering", "numbering.xml"))
        parts["word/numbering.xml"] = numbering
    for name, (ctype, data) in (extra or {}).items():
        overrides.append(("/" + name, ctype))
        parts[name] = data
    parts["[Content_Types].xml"] = types(overrides, defaults)
    parts["_rels/.rels"] = rels([("rId1", "officeDocument", "word/document.xml")])
    parts["word/_rels/document.xml.rels"] = rels(rel_items)
    sect = '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>'
    parts["word/document.xml"] = f'{HEAD}<w:document {W} {R}><w:body>{body}{sect}</w:body></w:document>'
    write_zip(path, parts)


def para(text):
    return f'<w:p><w:r><w:t xml:space="preserve">{text}</w:t></w:r></w:p>'


def png_header(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b"")


def jpeg_header(width, height):
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + sof + b"\xff\xd9"


def gif_header(width, height):
    return b"GIF89a" + struct.pack("<HH", width, height) + b"\x00\x00\x00,\x00\x00\x00\x00" + \
        struct.pack("<HH", width, height) + b"\x00\x02\x02\x44\x01\x00;"


def picture_docx(path, ext, data, emu=914400):
    drawing = ('<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
               f'<wp:extent cx="{emu}" cy="{emu}"/><wp:docPr id="1" name="Picture 1"/>'
               '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
               '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
               '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
               '<pic:nvPicPr><pic:cNvPr id="1" name="p"/><pic:cNvPicPr/></pic:nvPicPr>'
               '<pic:blipFill><a:blip r:embed="rIdP"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
               f'<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{emu}" cy="{emu}"/></a:xfrm>'
               '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
               '</wp:inline></w:drawing></w:r></w:p>')
    mime = {"png": "image/png", "jpeg": "image/jpeg", "gif": "image/gif", "svg": "image/svg+xml"}[ext]
    docx(path, para("Picture") + drawing, doc_rels=[("rIdP", "image", f"media/image1.{ext}")],
         defaults=[(ext, mime)], extra={})
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr(f"word/media/image1.{ext}", data)


# A 16 x 16 baseline JPEG (this program's encoder, quality 75).
JPEG_16 = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f"
    "141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffdb0043010909090c0b0c"
    "180d0d1832211c21323232323232323232323232323232323232323232323232323232323232323232323232323232323232"
    "3232323232323232ffc00011080010001003012200021101031101ffc4001f00000105010101010101000000000000000001"
    "02030405060708090a0bffc400b5100002010303020403050504040000017d01020300041105122131410613516107227114"
    "328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a53545556"
    "5758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5"
    "b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffc4001f010003"
    "0101010101010101010000000000000102030405060708090a0bffc400b51100020102040403040705040400010277000102"
    "031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a35"
    "363738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495"
    "969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9ea"
    "f2f3f4f5f6f7f8f9faffda000c03010002110311003f00f3fb1d0ba7c95d358685d3e4ae96c342e9f2574f63a174f92b4c5e"
    "6be62e1fcef6d4ffd9")


def jpeg_frame_claiming(width, height, jpeg=JPEG_16):
    """`jpeg` with its SOF0 frame size replaced: the data still codes 16 x 16."""
    at = jpeg.index(b"\xff\xc0")
    return jpeg[:at + 5] + struct.pack(">HH", height, width) + jpeg[at + 9:]


def picture_pptx(path, ext, data):
    pic = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture 1"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
           '<p:blipFill><a:blip r:embed="rIdP"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
           '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
           '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    pptx(path, pic, slide_rels=[("rIdP", "image", f"../media/image1.{ext}")],
         extra={f"ppt/media/image1.{ext}": (f"image/{ext}", data)})


def table_docx(path, rows):
    row = '<w:tr><w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr>'
    docx(path, '<w:tbl><w:tblPr><w:tblW w:w="4000" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>'
         + row * rows + '</w:tbl>')


def roman_docx(path, start, items=3):
    numbering = (f'{HEAD}<w:numbering {W}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">'
                 f'<w:start w:val="{start}"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/>'
                 '</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>')
    item = '<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>'
    docx(path, item * items, numbering=numbering)


def styles_docx(path, count):
    styles = "".join(f'<w:style w:type="paragraph" w:customStyle="1" w:styleId="S{i}"><w:name w:val="S{i}"/>'
                     f'<w:basedOn w:val="S{i - 1 if i else "Normal"}"/><w:rPr><w:b/></w:rPr></w:style>'
                     for i in range(count))
    docx(path, '<w:p><w:pPr><w:pStyle w:val="S' + str(count - 1) + '"/></w:pPr><w:r><w:t>styled</w:t></w:r></w:p>',
         styles=f'{HEAD}<w:styles {W}><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
                f'<w:name w:val="Normal"/></w:style>{styles}</w:styles>')


# ---------------------------------------------------------------- charts

def chart_xml(series, points, categories=None, plot="barChart"):
    """A clustered column chart (or another `plot` group around the same series): `series`
    series of `points` cached values each; the category cache holds `categories` labels
    (default: `points`)."""
    categories = points if categories is None else categories
    cat = ('<c:cat><c:strRef><c:f>Sheet1!$A$2</c:f><c:strCache>'
           f'<c:ptCount val="{categories}"/>' + "".join(f'<c:pt idx="{i}"><c:v>c{i}</c:v></c:pt>' for i in range(categories))
           + '</c:strCache></c:strRef></c:cat>')
    vals = (f'<c:ptCount val="{points}"/>' + "".join(f'<c:pt idx="{i}"><c:v>{i % 97}</c:v></c:pt>' for i in range(points)))
    ser = "".join(f'<c:ser><c:idx val="{s}"/><c:order val="{s}"/><c:tx><c:v>S{s}</c:v></c:tx>{cat}'
                  f'<c:val><c:numRef><c:f>Sheet1!$B$2</c:f><c:numCache><c:formatCode>General</c:formatCode>{vals}'
                  '</c:numCache></c:numRef></c:val></c:ser>' for s in range(series))
    return (f'{HEAD}<c:chartSpace {C} {R}><c:chart><c:autoTitleDeleted val="1"/><c:plotArea><c:layout/>'
            + (f'<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>{ser}'
               '<c:axId val="1"/><c:axId val="2"/></c:barChart>' if plot == "barChart" else
               f'<c:{plot}>{ser}<c:axId val="1"/><c:axId val="2"/></c:{plot}>') +
            '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
            '<c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
            '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
            '<c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea><c:legend><c:legendPos val="r"/></c:legend>'
            '<c:plotVisOnly val="1"/></c:chart></c:chartSpace>')


CHART_CT = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"
CHART_URI = "http://schemas.openxmlformats.org/drawingml/2006/chart"


def chart_docx(path, chart):
    emu_w, emu_h = 5486400, 3200400
    drawing = ('<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
               f'<wp:extent cx="{emu_w}" cy="{emu_h}"/><wp:docPr id="1" name="Chart 1"/>'
               '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
               f'<a:graphicData uri="{CHART_URI}"><c:chart xmlns:c="{CHART_URI}" r:id="rIdC"/></a:graphicData>'
               '</a:graphic></wp:inline></w:drawing></w:r></w:p>')
    docx(path, para("Chart") + drawing, doc_rels=[("rIdC", "chart", "charts/chart1.xml")],
         extra={"word/charts/chart1.xml": (CHART_CT, chart)})


PML = "application/vnd.openxmlformats-officedocument.presentationml"
P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'


def pptx(path, slide_tree, slide_rels=(), extra=None):
    empty_tree = ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                  '<p:grpSpPr/>{}</p:spTree></p:cSld>')
    theme = (f'{HEAD}<a:theme {A} name="T"><a:themeElements><a:clrScheme name="C">'
             + "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in [
                 ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"), ("accent1", "4472C4"),
                 ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"), ("accent5", "5B9BD5"),
                 ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")])
             + '</a:clrScheme><a:fontScheme name="F"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="M"><a:fillStyleLst/><a:lnStyleLst/>'
             '<a:effectStyleLst/><a:bgFillStyleLst/></a:fmtScheme></a:themeElements></a:theme>')
    parts = {
        "[Content_Types].xml": types([
            ("/ppt/presentation.xml", f"{PML}.presentation.main+xml"),
            ("/ppt/slides/slide1.xml", f"{PML}.slide+xml"),
            ("/ppt/slideLayouts/slideLayout1.xml", f"{PML}.slideLayout+xml"),
            ("/ppt/slideMasters/slideMaster1.xml", f"{PML}.slideMaster+xml"),
            ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
        ] + [("/" + n, ct) for n, (ct, _) in (extra or {}).items()]),
        "_rels/.rels": rels([("rId1", "officeDocument", "ppt/presentation.xml")]),
        "ppt/presentation.xml": (f'{HEAD}<p:presentation {A} {R} {P}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                                 '</p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
                                 '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>'),
        "ppt/_rels/presentation.xml.rels": rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml"),
                                                  ("rId2", "slide", "slides/slide1.xml"),
                                                  ("rId3", "theme", "theme/theme1.xml")]),
        "ppt/slideMasters/slideMaster1.xml": (f'{HEAD}<p:sldMaster {A} {R} {P}>' + empty_tree.format("") +
                                              '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
                                              'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
                                              'folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
                                              '</p:sldLayoutIdLst></p:sldMaster>'),
        "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                                                                ("rId2", "theme", "../theme/theme1.xml")]),
        "ppt/slideLayouts/slideLayout1.xml": f'{HEAD}<p:sldLayout {A} {R} {P} type="blank">' + empty_tree.format("") + '</p:sldLayout>',
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels": rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")]),
        "ppt/theme/theme1.xml": theme,
        "ppt/slides/slide1.xml": f'{HEAD}<p:sld {A} {R} {P}>' + empty_tree.format(slide_tree) + '</p:sld>',
        "ppt/slides/_rels/slide1.xml.rels": rels([("rIdL", "slideLayout", "../slideLayouts/slideLayout1.xml")] + list(slide_rels)),
    }
    for n, (_, data) in (extra or {}).items():
        parts[n] = data
    write_zip(path, parts)


def chart_pptx(path, chart):
    frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="Chart 1"/><p:cNvGraphicFramePr/><p:nvPr/>'
             '</p:nvGraphicFramePr><p:xfrm><a:off x="914400" y="914400"/><a:ext cx="8000000" cy="4500000"/></p:xfrm>'
             f'<a:graphic><a:graphicData uri="{CHART_URI}"><c:chart xmlns:c="{CHART_URI}" r:id="rIdC"/></a:graphicData>'
             '</a:graphic></p:graphicFrame>')
    pptx(path, frame, slide_rels=[("rIdC", "chart", "../charts/chart1.xml")],
         extra={"ppt/charts/chart1.xml": (CHART_CT, chart)})


# ---------------------------------------------------------------- Excel

SML = "application/vnd.openxmlformats-officedocument.spreadsheetml"
XSTYLES = (f'{HEAD}<styleSheet {S}><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
           '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
           '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
           '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
           '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>')


def xlsx(path, sheets, listing=None, shared=None, sheet_extra=None, extra=None, styles=XSTYLES):
    """`sheets`: list of sheet XML bodies (sheetData onward). `listing`: (name, sheet index)
    pairs for workbook.xml, default one per sheet."""
    listing = listing or [(f"Sheet{i + 1}", i) for i in range(len(sheets))]
    overrides = [("/xl/workbook.xml", f"{SML}.sheet.main+xml"), ("/xl/styles.xml", f"{SML}.styles+xml")]
    overrides += [(f"/xl/worksheets/sheet{i + 1}.xml", f"{SML}.worksheet+xml") for i in range(len(sheets))]
    wb_rels = [(f"rId{i + 1}", "worksheet", f"worksheets/sheet{i + 1}.xml") for i in range(len(sheets))]
    wb_rels.append(("rIdS", "styles", "styles.xml"))
    parts = {"xl/styles.xml": styles}
    if shared is not None:
        overrides.append(("/xl/sharedStrings.xml", f"{SML}.sharedStrings+xml"))
        wb_rels.append(("rIdT", "sharedStrings", "sharedStrings.xml"))
        body = "".join(f'<si><t xml:space="preserve">{s}</t></si>' for s in shared)
        parts["xl/sharedStrings.xml"] = f'{HEAD}<sst {S} count="{len(shared)}" uniqueCount="{len(shared)}">{body}</sst>'
    for n, (ct, data) in (extra or {}).items():
        overrides.append(("/" + n, ct))
        parts[n] = data
    parts["[Content_Types].xml"] = types(overrides)
    parts["_rels/.rels"] = rels([("rId1", "officeDocument", "xl/workbook.xml")])
    parts["xl/_rels/workbook.xml.rels"] = rels(wb_rels)
    entries = "".join(f'<sheet name="{n}" sheetId="{k + 1}" r:id="rId{i + 1}"/>' for k, (n, i) in enumerate(listing))
    parts["xl/workbook.xml"] = f'{HEAD}<workbook {S} {R}><sheets>{entries}</sheets></workbook>'
    for i, body in enumerate(sheets):
        parts[f"xl/worksheets/sheet{i + 1}.xml"] = f'{HEAD}<worksheet {S} {R}>{body}</worksheet>'
    for n, data in (sheet_extra or {}).items():
        parts[n] = data
    write_zip(path, parts)


def rows_xml(count, step=1):
    return "".join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, count * step + 1, step))


def col_name(c):
    s = ""
    c += 1
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return s


def wrapped_merges_xlsx(path, count):
    # 100,000 disjoint 2 x 1 merges, each anchor holding wrapped text.
    styles = XSTYLES.replace('<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>',
                             '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                             '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1">'
                             '<alignment wrapText="1"/></xf></cellXfs>')
    rows, merges = {}, []
    for k in range(count):
        r, c = k // 2 + 1, (k % 2) * 2
        merges.append(f'<mergeCell ref="{col_name(c)}{r}:{col_name(c + 1)}{r}"/>')
        rows.setdefault(r, []).append(f'<c r="{col_name(c)}{r}" s="1" t="inlineStr"><is><t>text {k}</t></is></c>')
    data = "".join(f'<row r="{r}">{"".join(cells)}</row>' for r, cells in sorted(rows.items()))
    xlsx(path, [f'<sheetData>{data}</sheetData><mergeCells count="{count}">{"".join(merges)}</mergeCells>'],
         styles=styles)


def merges_xlsx(path, count):
    # 100,000 disjoint 2 x 1 merges over 50,000 rows of four columns.
    merges = []
    for k in range(count):
        r, c = k // 2 + 1, (k % 2) * 2
        merges.append(f'<mergeCell ref="{col_name(c)}{r}:{col_name(c + 1)}{r}"/>')
    body = (f'<dimension ref="A1:D{count // 2}"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
            f'<mergeCells count="{count}">{"".join(merges)}</mergeCells>')
    xlsx(path, [body])


def chart_xlsx(path, chart):
    drawing = (f'{HEAD}<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" {A}>'
               '<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
               '<xdr:to><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>20</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
               '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>'
               '</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
               f'<a:graphicData uri="{CHART_URI}"><c:chart xmlns:c="{CHART_URI}" {R} r:id="rId1"/></a:graphicData>'
               '</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>')
    body = '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><drawing r:id="rIdD"/>'
    xlsx(path, [body],
         sheet_extra={"xl/worksheets/_rels/sheet1.xml.rels": rels([("rIdD", "drawing", "../drawings/drawing1.xml")]),
                      "xl/drawings/_rels/drawing1.xml.rels": rels([("rId1", "chart", "../charts/chart1.xml")])},
         extra={"xl/drawings/drawing1.xml": ("application/vnd.openxmlformats-officedocument.drawing+xml", drawing),
                "xl/charts/chart1.xml": (CHART_CT, chart)})


def picture_xlsx(path, ext, data):
    drawing = (f'{HEAD}<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" {A} {R}>'
               '<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
               '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="914400" cy="914400"/><xdr:pic><xdr:nvPicPr>'
               '<xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/>'
               '<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/>'
               '<a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr>'
               '</xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>')
    body = '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><drawing r:id="rIdD"/>'
    xlsx(path, [body],
         sheet_extra={"xl/worksheets/_rels/sheet1.xml.rels": rels([("rIdD", "drawing", "../drawings/drawing1.xml")]),
                      "xl/drawings/_rels/drawing1.xml.rels": rels([("rId1", "image", f"../media/image1.{ext}")])},
         extra={"xl/drawings/drawing1.xml": ("application/vnd.openxmlformats-officedocument.drawing+xml", drawing),
                f"xl/media/image1.{ext}": (f"image/{ext}", data)})


# ---------------------------------------------------------------- issue-70 cases

def long_font_docx(path, size):
    name = "F" * size
    styles = (f'{HEAD}<w:styles {W}><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="{name}" w:hAnsi="{name}"/>'
              '<w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" '
              'w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>')
    docx(path, "".join(para(f"Paragraph {i} in a font of a long name.") for i in range(20)), styles=styles)


def text_box(i, text, extra="", x=914400, y=914400):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{i + 2}" name="S{i}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr><a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="3000000" cy="1000000"/></a:xfrm>'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>{extra}</p:spPr>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')


def long_font_pptx(path, size):
    name = "F" * size
    shape = text_box(0, "A title in a font of a long name").replace(
        '<a:rPr lang="en-US"/>', f'<a:rPr lang="en-US"><a:latin typeface="{name}"/></a:rPr>')
    pptx(path, shape)


def long_font_xlsx(path, size):
    styles = XSTYLES.replace('<name val="Calibri"/>', f'<name val="{"F" * size}"/>')
    xlsx(path, [f"<sheetData>{rows_xml(50)}</sheetData>"], styles=styles)


def shadow_copies_pptx(path, count):
    shadow = ('<a:solidFill><a:srgbClr val="4472C4"/></a:solidFill><a:effectLst><a:outerShdw blurRad="508000" '
              'dist="38100" dir="2700000" algn="tl" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="40000"/>'
              '</a:srgbClr></a:outerShdw></a:effectLst>')
    pptx(path, "".join(text_box(i, f"copy {i}", shadow) for i in range(count)))


def real_png(width, height):
    raw = b"".join(b"\0" + bytes(((x * 7 + y * 3) & 255, (x * y) & 255, (x + y) & 255) * 1)
                   for y in range(height) for x in [0] for _ in [0])
    rows = []
    for y in range(height):
        rows.append(b"\0" + b"".join(bytes(((x * 7 + y * 3) & 255, (x ^ y) & 255, (x + y) & 255)) for x in range(width)))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")


def cropped_copies_pptx(path, count):
    pics = "".join(
        f'<p:pic><p:nvPicPr><p:cNvPr id="{i + 2}" name="Picture {i}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
        '<p:blipFill><a:blip r:embed="rIdP"/><a:srcRect l="10000" t="10000" r="10000" b="10000"/>'
        '<a:stretch><a:fillRect/></a:stretch></p:blipFill>'
        f'<p:spPr><a:xfrm><a:off x="{(i % 40) * 250000}" y="{(i // 40) * 250000}"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>' for i in range(count))
    pptx(path, pics, slide_rels=[("rIdP", "image", "../media/image1.png")],
         extra={"ppt/media/image1.png": ("image/png", real_png(1200, 900))})


WORDS = " ".join(f"word{i}" for i in range(235))


def section_docx(path, sect):
    docx(path, para(WORDS) * 3)
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    doc = parts["word/document.xml"].decode()
    start = doc.index("<w:sectPr>")
    parts["word/document.xml"] = doc[:start] + sect + doc[doc.index("</w:sectPr>") + len("</w:sectPr>"):]
    write_zip(path, parts)


def slide_size_pptx(path, cx, cy):
    pptx(path, text_box(0, WORDS))
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["ppt/presentation.xml"] = parts["ppt/presentation.xml"].decode().replace(
        '<p:sldSz cx="12192000" cy="6858000"/>', f'<p:sldSz cx="{cx}" cy="{cy}"/>')
    write_zip(path, parts)


def font_size_docx(path, size):
    docx(path, f'<w:p><w:r><w:rPr><w:sz w:val="{size}"/></w:rPr><w:t>{WORDS}</w:t></w:r></w:p>')


def font_size_pptx(path, size):
    pptx(path, text_box(0, WORDS).replace('<a:rPr lang="en-US"/>', f'<a:rPr lang="en-US" sz="{size}"/>'))


def font_size_xlsx(path, size):
    styles = XSTYLES.replace('<sz val="11"/>', f'<sz val="{size}"/>')
    words = WORDS.split()
    cells = "".join(f'<row r="{r + 1}"><c r="A{r + 1}" t="inlineStr"><is><t>{w}</t></is></c></row>' for r, w in enumerate(words))
    xlsx(path, [f"<sheetData>{cells}</sheetData>"], styles=styles)


def row_height_xlsx(path, height):
    words = WORDS.split()
    cells = "".join(f'<row r="{r + 1}"><c r="A{r + 1}" t="inlineStr"><is><t>{w}</t></is></c></row>' for r, w in enumerate(words))
    xlsx(path, [f'<sheetFormatPr defaultRowHeight="{height}"/><sheetData>{cells}</sheetData>'])


def patch_declared_size(path, entry, extra):
    """Makes the ZIP entry `entry` declare `extra` more uncompressed bytes than it holds."""
    data = bytearray(open(path, "rb").read())
    name = entry.encode()
    at = 0
    while True:
        at = data.find(name, at)
        if at < 0:
            break
        if data[at - 30:at - 26] == b"PK\x03\x04":  # local header: size at +22
            off = at - 30 + 22
        elif data[at - 46:at - 42] == b"PK\x01\x02":  # central header: size at +24
            off = at - 46 + 24
        else:
            at += 1
            continue
        size = struct.unpack_from("<I", data, off)[0]
        struct.pack_into("<I", data, off, size + extra)
        at += 1
    open(path, "wb").write(bytes(data))


def two_slides_pptx(path):
    pptx(path, text_box(0, "Slide one"))
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["ppt/slides/slide2.xml"] = parts["ppt/slides/slide1.xml"].replace(b"Slide one", b"Slide two")
    parts["ppt/slides/_rels/slide2.xml.rels"] = parts["ppt/slides/_rels/slide1.xml.rels"]
    parts["ppt/presentation.xml"] = parts["ppt/presentation.xml"].replace(
        b'<p:sldId id="256" r:id="rId2"/>', b'<p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId4"/>')
    parts["ppt/_rels/presentation.xml.rels"] = parts["ppt/_rels/presentation.xml.rels"].replace(
        b"</Relationships>", f'<Relationship Id="rId4" Type="{REL}/slide" Target="slides/slide2.xml"/></Relationships>'.encode())
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].replace(
        b"</Types>", f'<Override PartName="/ppt/slides/slide2.xml" ContentType="{PML}.slide+xml"/></Types>'.encode())
    write_zip(path, parts)


def short_entry(make, entry):
    def build(path):
        make(path)
        patch_declared_size(path, entry, 1000)
    return build


BLURRED_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000" viewBox="0 0 20000 20000">'
               '<filter id="b"><feGaussianBlur stdDeviation="2000"/></filter>'
               '<rect width="20000" height="20000" fill="#4472C4" filter="url(#b)"/></svg>')


def svg_docx(path, svg):
    picture_docx(path, "svg", svg, emu=5486400)


def roman_page_numbers_docx(path, start):
    footer = (f'{HEAD}<w:ftr {W} {R}><w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE '
              '</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r>'
              '<w:fldChar w:fldCharType="end"/></w:r></w:p></w:ftr>')
    docx(path, para("Body") * 3, doc_rels=[("rIdF", "footer", "footer1.xml")],
         extra={"word/footer1.xml": (f"{WML}.footer+xml", footer)})
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["word/document.xml"] = parts["word/document.xml"].replace(
        b"<w:sectPr>", f'<w:sectPr><w:footerReference w:type="default" r:id="rIdF"/>'
        f'<w:pgNumType w:fmt="upperRoman" w:start="{start}"/>'.encode())
    write_zip(path, parts)


def duplicate_sheet_xlsx(path):
    xlsx(path, [f"<sheetData>{rows_xml(80_000)}</sheetData>"])
    import warnings
    warnings.simplefilter("ignore")
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/worksheets/sheet1.xml",
                   f'{HEAD}<worksheet {S} {R}><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>')


def inline_cell_xlsx(path, text):
    xlsx(path, [f'<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">{text}</t></is></c></row></sheetData>'])


def same_merges_xlsx(path, count):
    rows = "".join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(1, 41))
    body = (f'<sheetData>{rows}</sheetData><mergeCells count="{count}">'
            + '<mergeCell ref="A1:D20"/>' * count + '</mergeCells>')
    xlsx(path, [body])


def nested_tables(depth):
    out = "<w:p><w:r><w:t>deep</w:t></w:r></w:p>"
    for _ in range(depth):
        out = ('<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/></w:tblGrid>'
               f'<w:tr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>{out}<w:p/></w:tc></w:tr></w:tbl>')
    return out


def nested_footer_docx(path, depth):
    footer = f'{HEAD}<w:ftr {W} {R}>{nested_tables(depth)}<w:p/></w:ftr>'
    docx(path, para("Body"), doc_rels=[("rIdF", "footer", "footer1.xml")],
         extra={"word/footer1.xml": (f"{WML}.footer+xml", footer)})
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["word/document.xml"] = parts["word/document.xml"].replace(
        b"<w:sectPr>", b'<w:sectPr><w:footerReference w:type="default" r:id="rIdF"/>')
    write_zip(path, parts)


# ---------------------------------------------------------------- the list

# ---------------------------------------------------------------- issue-88 cases

def placeholder_pptx(path, text, autofit):
    """A title placeholder whose text autofits (`autofit`) or not."""
    fit = '<a:normAutofit fontScale="25000" lnSpcReduction="20000"/>' if autofit else ''
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
             '<p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="914400" y="914400"/>'
             '<a:ext cx="8000000" cy="1500000"/></a:xfrm></p:spPr>'
             f'<p:txBody><a:bodyPr>{fit}</a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>{text}</a:t></a:r>'
             '</a:p></p:txBody></p:sp>')
    pptx(path, shape)


def many_runs_box(i, pieces, x=914400, y=914400):
    runs = "".join(f'<a:r><a:rPr lang="ar-SA"/><a:t>{t}</a:t></a:r>' for t in pieces)
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{i + 2}" name="S{i}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr><a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="3000000" cy="1000000"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p>{runs}</a:p></p:txBody></p:sp>')


def table_cell_pptx(path, text):
    frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="Table 1"/><p:cNvGraphicFramePr>'
             '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
             '<p:xfrm><a:off x="914400" y="914400"/><a:ext cx="6000000" cy="740000"/></p:xfrm><a:graphic>'
             '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1"/>'
             '<a:tblGrid><a:gridCol w="3000000"/><a:gridCol w="3000000"/></a:tblGrid><a:tr h="370000">'
             f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>{text}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>'
             '<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>b</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>'
             '</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>')
    pptx(path, frame)


def whitespace_xlsx(path, size):
    """A sheet of three cells with `size` bytes of white space between its rows."""
    gap = " \n\t" * (size // 3)
    body = f'<sheetData><row r="1"><c r="A1"><v>1</v></c></row>{gap}<row r="2"><c r="A2"><v>2</v></c></row></sheetData>'
    xlsx(path, [body])


def cases():
    big = 60000
    yield "docx-png-60000px.docx", lambda p: picture_docx(p, "png", png_header(big, big))
    yield "docx-jpeg-60000px.docx", lambda p: picture_docx(p, "jpeg", jpeg_header(big, big))
    yield "docx-gif-60000px.docx", lambda p: picture_docx(p, "gif", gif_header(big, big))
    claims = jpeg_frame_claiming(10_000, 10_000)
    yield "jpeg-sof-10000-data-16.jpg", lambda p: open(p, "wb").write(claims)
    yield "docx-jpeg-sof-10000-data-16.docx", lambda p: picture_docx(p, "jpeg", claims)
    yield "pptx-jpeg-sof-10000-data-16.pptx", lambda p: picture_pptx(p, "jpeg", claims)
    yield "xlsx-jpeg-sof-10000-data-16.xlsx", lambda p: picture_xlsx(p, "jpeg", claims)
    yield "docx-table-200000-rows.docx", lambda p: table_docx(p, 200_000)
    yield "docx-1000000-tabs.docx", lambda p: docx(p, '<w:p><w:r>' + '<w:tab/>' * 1_000_000 + '</w:r></w:p>')
    yield "docx-10M-hash.docx", lambda p: docx(p, para("#" * 10_000_000))
    yield "docx-roman-2147483600.docx", lambda p: roman_docx(p, 2_147_483_600)
    yield "docx-200000-styles.docx", lambda p: styles_docx(p, 200_000)
    yield "docx-50000-runs.docx", lambda p: docx(p, "<w:p>" + "".join(
        f'<w:r><w:rPr>{"<w:b/>" if i % 2 else "<w:i/>"}</w:rPr><w:t xml:space="preserve">r{i} </w:t></w:r>'
        for i in range(50_000)) + "</w:p>")
    yield "docx-50000-plain-runs.docx", lambda p: docx(p, "<w:p>" + '<w:r><w:t xml:space="preserve">word </w:t></w:r>' * 50_000 + "</w:p>")
    yield "docx-100000-paragraphs.docx", lambda p: docx(p, "".join(para(f"Paragraph {i} of the body.") for i in range(100_000)))
    yield "docx-250000-empty-paragraphs.docx", lambda p: docx(p, "<w:p/>" * 250_000)
    yield "docx-1000000-empty-paragraphs.docx", lambda p: docx(p, "<w:p/>" * 1_000_000)
    yield "docx-nul-reference.docx", lambda p: docx(p, para("before &#0; after"))
    yield "docx-chart-200000-points.docx", lambda p: chart_docx(p, chart_xml(1, 200_000))
    yield "pptx-chart-200000-points.pptx", lambda p: chart_pptx(p, chart_xml(1, 200_000))
    yield "xlsx-chart-200000-points.xlsx", lambda p: chart_xlsx(p, chart_xml(1, 200_000))
    yield "docx-scatter-200000-points.docx", lambda p: chart_docx(p, chart_xml(1, 200_000, plot="scatterChart"))
    yield "pptx-scatter-200000-points.pptx", lambda p: chart_pptx(p, chart_xml(1, 200_000, plot="scatterChart"))
    yield "xlsx-scatter-200000-points.xlsx", lambda p: chart_xlsx(p, chart_xml(1, 200_000, plot="scatterChart"))
    yield "docx-chart-10000-series.docx", lambda p: chart_docx(p, chart_xml(10_000, 3))
    yield "pptx-chart-10000-series.pptx", lambda p: chart_pptx(p, chart_xml(10_000, 3))
    yield "xlsx-chart-10000-series.xlsx", lambda p: chart_xlsx(p, chart_xml(10_000, 3))
    yield "xlsx-100000-merges.xlsx", lambda p: merges_xlsx(p, 100_000)
    yield "xlsx-100000-wrapped-merges.xlsx", lambda p: wrapped_merges_xlsx(p, 100_000)
    yield "xlsx-sheet-listed-2000.xlsx", lambda p: xlsx(p, [f"<sheetData>{rows_xml(60)}</sheetData>"],
                                                        listing=[(f"S{k}", 0) for k in range(2000)])
    yield "xlsx-cell-10M-chars.xlsx", lambda p: xlsx(p, ['<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'],
                                                     shared=["x" * 10_000_000])
    yield "xlsx-cell-1M-lines.xlsx", lambda p: xlsx(p, ['<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'],
                                                    shared=["a\n" * 1_000_000])
    yield "xlsx-60000-rows.xlsx", lambda p: xlsx(p, [f"<sheetData>{rows_xml(60_000)}</sheetData>"])
    yield "xlsx-rows-199999-apart.xlsx", lambda p: xlsx(p, ['<sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
                                                            '<row r="200000"><c r="A200000"><v>2</v></c></row></sheetData>'])
    yield "xlsx-1000-sheets.xlsx", lambda p: xlsx(p, [f"<sheetData>{rows_xml(3)}</sheetData>"] * 1000)
    rnd = random.Random(49)
    yield "csv-1MB-binary.csv", lambda p: open(p, "wb").write(bytes(rnd.getrandbits(8) for _ in range(1 << 20)))
    yield "csv-1MB-random-text.csv", lambda p: open(p, "w").write(
        "".join(rnd.choice('abc,;"\n\t 0123456789') for _ in range(1 << 20)))
    yield "csv-10MB-long-lines.csv", lambda p: open(p, "w").write(("x" * 1_000_000 + "," + "y" * 999_998 + "\n") * 5)
    for ext, make in (("docx", long_font_docx), ("pptx", long_font_pptx), ("xlsx", long_font_xlsx)):
        yield f"{ext}-font-name-5MB.{ext}", lambda p, make=make: make(p, 5_000_000)
    yield "pptx-shadow-1000-copies.pptx", lambda p: shadow_copies_pptx(p, 1000)
    yield "pptx-cropped-picture-1000-copies.pptx", lambda p: cropped_copies_pptx(p, 1000)
    yield "docx-negative-page-size.docx", lambda p: section_docx(
        p, '<w:sectPr><w:pgSz w:w="-11906" w:h="-16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>')
    yield "docx-margins-over-page.docx", lambda p: section_docx(
        p, '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="20000" w:right="9000" w:bottom="20000" w:left="9000"/></w:sectPr>')
    yield "pptx-slide-2147483647x1.pptx", lambda p: slide_size_pptx(p, 2147483647, 1)
    big = 9223372036854775808
    yield "docx-font-size-2e63.docx", lambda p: font_size_docx(p, big)
    yield "pptx-font-size-2e63.pptx", lambda p: font_size_pptx(p, big)
    yield "xlsx-font-size-2e63.xlsx", lambda p: font_size_xlsx(p, big)
    yield "xlsx-default-row-height-1e308.xlsx", lambda p: row_height_xlsx(p, "1e308")
    yield "pptx-slide-entry-short.pptx", short_entry(two_slides_pptx, "ppt/slides/slide2.xml")
    yield "docx-document-entry-short.docx", short_entry(lambda p: docx(p, para("Body")), "word/document.xml")
    yield "xlsx-sheet-entry-short.xlsx", short_entry(lambda p: xlsx(p, [f"<sheetData>{rows_xml(3)}</sheetData>"]),
                                                     "xl/worksheets/sheet1.xml")
    yield "docx-svg-blur.docx", lambda p: svg_docx(p, BLURRED_SVG)
    yield "docx-roman-2147483000.docx", lambda p: roman_docx(p, 2_147_483_000, 1000)
    yield "docx-roman-page-numbers-2147483000.docx", lambda p: roman_page_numbers_docx(p, 2_147_483_000)
    yield "docx-svg-200-blurs.docx", lambda p: svg_docx(
        p, '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100"><filter id="b">'
           '<feGaussianBlur stdDeviation="5"/></filter>'
           + '<rect width="100" height="100" fill="#4472C4" filter="url(#b)"/>' * 200 + '</svg>')
    yield "docx-svg-blur-region-21x.docx", lambda p: svg_docx(
        p, '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100"><filter id="b" '
           'x="-1000" y="-1000" width="2100" height="2100" filterUnits="userSpaceOnUse"><feGaussianBlur '
           'stdDeviation="50"/></filter><rect width="100" height="100" fill="#4472C4" filter="url(#b)"/></svg>')
    yield "xlsx-sheet1-twice.xlsx", duplicate_sheet_xlsx
    yield "xlsx-inline-1M-line-feeds.xlsx", lambda p: inline_cell_xlsx(p, "\n" * 1_000_000)
    yield "xlsx-inline-10M-word.xlsx", lambda p: inline_cell_xlsx(p, "x" * 10_000_000)
    yield "xlsx-100000-same-merges.xlsx", lambda p: same_merges_xlsx(p, 100_000)
    yield "docx-footer-tables-200-deep.docx", lambda p: nested_footer_docx(p, 200)
    yield "docx-body-tables-200-deep.docx", lambda p: docx(p, nested_tables(200))
    rlo = "\u202e"
    yield "pptx-word-5MB.pptx", lambda p: pptx(p, text_box(0, "x" * 5_000_000))
    yield "pptx-bidi-100000-one-run.pptx", lambda p: pptx(p, text_box(0, rlo * 100_000))
    yield "pptx-bidi-100000-mixed.pptx", lambda p: pptx(p, text_box(0, (rlo + "abc \u202d\u05d0\u05d1 ") * 12_500))
    yield "pptx-bidi-100000-many-runs.pptx", lambda p: pptx(p, many_runs_box(0, [rlo * 10 + "x"] * 10_000))
    yield "pptx-bidi-100000-table-cell.pptx", lambda p: table_cell_pptx(p, rlo * 100_000)
    yield "pptx-bidi-100000-placeholder.pptx", lambda p: placeholder_pptx(p, rlo * 100_000, False)
    yield "pptx-bidi-100000-autofit.pptx", lambda p: placeholder_pptx(p, rlo * 100_000, True)
    yield "pptx-bidi-100000-autofit-mixed.pptx", lambda p: placeholder_pptx(p, (rlo + "abc \u202d\u05d0\u05d1 ") * 12_500, True)
    yield "docx-chart-1000000-points.docx", lambda p: chart_docx(p, chart_xml(1, 1_000_000))
    yield "pptx-chart-1000000-points.pptx", lambda p: chart_pptx(p, chart_xml(1, 1_000_000))
    yield "xlsx-chart-1000000-points.xlsx", lambda p: chart_xlsx(p, chart_xml(1, 1_000_000))
    yield "xlsx-line-100000-points.xlsx", lambda p: chart_xlsx(p, chart_xml(1, 100_000, plot="lineChart"))
    yield "xlsx-scatter-100000-points.xlsx", lambda p: chart_xlsx(p, chart_xml(1, 100_000, plot="scatterChart"))
    yield "xlsx-90MB-whitespace.xlsx", lambda p: whitespace_xlsx(p, 90_000_000)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    wanted = set(sys.argv[2:])
    os.makedirs(out, exist_ok=True)
    for name, make in cases():
        if wanted and name not in wanted:
            continue
        make(os.path.join(out, name))
        print(name, os.path.getsize(os.path.join(out, name)))


if __name__ == "__main__":
    main()
