#!/usr/bin/env python3
"""A PPTX for run.sh: one slide per photo, each photo filling its slide.

  make_pptx.py OUT.pptx PHOTO.jpg [PHOTO.jpg ...]

The package has the parts a presentation needs (content types, relationships,
presentation, one master, one layout, a theme, the slides, core and app properties),
XML deflated and media stored deflated too, as office programs write them. Every entry
carries the same date, so the same photos always give the same bytes.
"""
import sys
import zipfile

DATE = (2024, 1, 2, 3, 4, 6)
EMU_W, EMU_H = 12192000, 6858000  # 16:9
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def rels(items):
    body = "".join(f'<Relationship Id="{rid}" Type="{REL}/{kind}" Target="{target}"/>'
                   for rid, kind, target in items)
    return f'{HEAD}<Relationships xmlns="{PKG_REL}">{body}</Relationships>'


def content_types(slides):
    ct = "application/vnd.openxmlformats-officedocument"
    over = [("/ppt/presentation.xml", f"{ct}.presentationml.presentation.main+xml"),
            ("/ppt/slideMasters/slideMaster1.xml", f"{ct}.presentationml.slideMaster+xml"),
            ("/ppt/slideLayouts/slideLayout1.xml", f"{ct}.presentationml.slideLayout+xml"),
            ("/ppt/theme/theme1.xml", f"{ct}.theme+xml"),
            ("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
            ("/docProps/app.xml", f"{ct}.extended-properties+xml")]
    over += [(f"/ppt/slides/slide{i}.xml", f"{ct}.presentationml.slide+xml") for i in range(1, slides + 1)]
    body = ('<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="jpeg" ContentType="image/jpeg"/>')
    body += "".join(f'<Override PartName="{name}" ContentType="{kind}"/>' for name, kind in over)
    return f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">{body}</Types>'


def presentation(slides):
    ids = "".join(f'<p:sldId id="{255 + i}" r:id="rId{i + 1}"/>' for i in range(1, slides + 1))
    return (f'{HEAD}<p:presentation xmlns:a="{NS_A}" xmlns:r="{NS_R}" xmlns:p="{NS_P}">'
            '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
            f'<p:sldIdLst>{ids}</p:sldIdLst>'
            f'<p:sldSz cx="{EMU_W}" cy="{EMU_H}"/><p:notesSz cx="6858000" cy="9144000"/>'
            '</p:presentation>')


def empty_tree():
    return ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr/></p:spTree></p:cSld>')


def master():
    return (f'{HEAD}<p:sldMaster xmlns:a="{NS_A}" xmlns:r="{NS_R}" xmlns:p="{NS_P}">{empty_tree()}'
            '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
            'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
            'folHlink="folHlink"/>'
            '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>')


def layout():
    return (f'{HEAD}<p:sldLayout xmlns:a="{NS_A}" xmlns:r="{NS_R}" xmlns:p="{NS_P}" type="blank">'
            f'{empty_tree()}<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def theme():
    colours = [("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"),
               ("accent1", "4472C4"), ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"),
               ("accent5", "5B9BD5"), ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")]
    scheme = "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in colours)
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    line = f'<a:ln w="6350">{fill}</a:ln>'
    effect = '<a:effectStyle><a:effectLst/></a:effectStyle>'
    return (f'{HEAD}<a:theme xmlns:a="{NS_A}" name="Bench"><a:themeElements>'
            f'<a:clrScheme name="Bench">{scheme}</a:clrScheme>'
            '<a:fontScheme name="Bench"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:minorFont></a:fontScheme>'
            f'<a:fmtScheme name="Bench"><a:fillStyleLst>{fill * 3}</a:fillStyleLst>'
            f'<a:lnStyleLst>{line * 3}</a:lnStyleLst><a:effectStyleLst>{effect * 3}</a:effectStyleLst>'
            f'<a:bgFillStyleLst>{fill * 3}</a:bgFillStyleLst></a:fmtScheme>'
            '</a:themeElements></a:theme>')


def slide(i):
    return (f'{HEAD}<p:sld xmlns:a="{NS_A}" xmlns:r="{NS_R}" xmlns:p="{NS_P}"><p:cSld><p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
            f'<p:pic><p:nvPicPr><p:cNvPr id="2" name="Photo {i}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            '<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{EMU_W}" cy="{EMU_H}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>'
            '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')


def core():
    return (f'{HEAD}<cp:coreProperties '
            'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<dc:title>Photos</dc:title><dc:creator>bench</dc:creator>'
            '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-02T03:04:05Z</dcterms:created>'
            '</cp:coreProperties>')


def app(slides):
    return (f'{HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
            f'<Application>bench</Application><Slides>{slides}</Slides></Properties>')


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make_pptx.py OUT.pptx PHOTO.jpg [PHOTO.jpg ...]")
    out, photos = argv[1], argv[2:]
    n = len(photos)
    parts = [("[Content_Types].xml", content_types(n)),
             ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
             ("docProps/core.xml", core()),
             ("docProps/app.xml", app(n)),
             ("ppt/presentation.xml", presentation(n)),
             ("ppt/_rels/presentation.xml.rels",
              rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml")] +
                   [(f"rId{i + 1}", "slide", f"slides/slide{i}.xml") for i in range(1, n + 1)] +
                   [(f"rId{n + 2}", "theme", "theme/theme1.xml")])),
             ("ppt/slideMasters/slideMaster1.xml", master()),
             ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                    ("rId2", "theme", "../theme/theme1.xml")])),
             ("ppt/slideLayouts/slideLayout1.xml", layout()),
             ("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
              rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])),
             ("ppt/theme/theme1.xml", theme())]
    for i in range(1, n + 1):
        parts.append((f"ppt/slides/slide{i}.xml", slide(i)))
        parts.append((f"ppt/slides/_rels/slide{i}.xml.rels",
                      rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                            ("rId2", "image", f"../media/image{i}.jpeg")])))
    with zipfile.ZipFile(out, "w") as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"), compresslevel=6)
        for i, photo in enumerate(photos, 1):
            info = zipfile.ZipInfo(f"ppt/media/image{i}.jpeg", DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(photo, "rb") as f:
                z.writestr(info, f.read(), compresslevel=6)


if __name__ == "__main__":
    main(sys.argv)
