#!/usr/bin/env python3
"""A deck of N slides laid out as PowerPoint saves one (theme, master text styles, layouts):
each slide has a title, bullets at two levels beside a picture, and a styled table below.

  make_slides.py SLIDES OUT.pptx

The bytes depend only on the arguments.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_office_deck as office  # noqa: E402

WORDS = ("revenue grew in every region while costs stayed within the budget we agreed for the "
         "second half of the year and hiring moved ahead with two senior roles still open across "
         "north south east west teams").split()


def bullets(n):
    def line(k, count):
        start = (n * 7 + k * 5) % len(WORDS)
        words = [WORDS[(start + j) % len(WORDS)] for j in range(count)]
        return " ".join(words).capitalize() + f", step {n}-{k}"
    return (office.para(line(0, 7)) + office.para(line(1, 9), 1) + office.para(line(2, 6), 1) +
            office.para(line(3, 11)) + office.para(line(4, 5), 1) + office.para(line(5, 8)))


def table(n):
    rows = [("Region", "Q1", "Q2", "Q3")] + [
        (name, f"{900 + 37 * ((n + i) % 19):,}", f"{950 + 41 * ((n + 2 * i) % 17):,}", f"{990 + 29 * ((n + 3 * i) % 23):,}")
        for i, name in enumerate(("North", "South", "East"))]

    def cell(t):
        return (f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1400" dirty="0"/><a:t>{t}</a:t>'
                '</a:r><a:endParaRPr lang="en-US" dirty="0"/></a:p></a:txBody><a:tcPr/></a:tc>')
    body = "".join('<a:tr h="320040">' + "".join(cell(t) for t in r) + '</a:tr>' for r in rows)
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 3"/><p:cNvGraphicFramePr>'
            '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr><p:extLst/></p:nvPr></p:nvGraphicFramePr>'
            '<p:xfrm><a:off x="838200" y="4900000"/><a:ext cx="10515600" cy="1280160"/></p:xfrm><a:graphic>'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" '
            'bandRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid>'
            + '<a:gridCol w="2628900"/>' * 4 + f'</a:tblGrid>{body}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


def picture():
    return ('<p:pic><p:nvPicPr><p:cNvPr id="5" name="Picture 4" descr="A gradient"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/>'
            '</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch>'
            '</p:blipFill><p:spPr><a:xfrm><a:off x="8382000" y="1825625"/><a:ext cx="2971800" cy="2228850"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def slide(n):
    return office.slide(office.slide_ph(2, "Title 1", '<p:ph type="title"/>', office.para(f"Review {n}: regions and costs")) +
                        office.slide_ph(3, "Content Placeholder 2", '<p:ph idx="1"/>', bullets(n),
                                        (838200, 1825625, 7315200, 2971800)) + picture() + table(n))


def main(count, out):
    ct = office.CT
    ids = "".join(f'<p:sldId id="{256 + i}" r:id="rId{i + 2}"/>' for i in range(count))
    default_style = ('<p:defaultTextStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>' +
                     "".join(office.other_lvl(i) for i in range(1, 10)) + '</p:defaultTextStyle>')
    presentation = (f'{office.HEAD}<p:presentation {office.NS} saveSubsetFonts="1"><p:sldMasterIdLst>'
                    f'<p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst>{ids}</p:sldIdLst>'
                    f'<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>{default_style}</p:presentation>')
    overrides = [("/ppt/presentation.xml", f"{ct}.presentationml.presentation.main+xml"),
                 ("/ppt/slideMasters/slideMaster1.xml", f"{ct}.presentationml.slideMaster+xml"),
                 ("/ppt/theme/theme1.xml", f"{ct}.theme+xml")]
    overrides += [(f"/ppt/slideLayouts/slideLayout{i}.xml", f"{ct}.presentationml.slideLayout+xml") for i in (1, 2, 3)]
    overrides += [(f"/ppt/slides/slide{i}.xml", f"{ct}.presentationml.slide+xml") for i in range(1, count + 1)]
    types = (f'{office.HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
             "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides) + '</Types>')
    rels = office.rels
    parts = [("[Content_Types].xml", types),
             ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")])),
             ("ppt/presentation.xml", presentation),
             ("ppt/_rels/presentation.xml.rels",
              rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml")] +
                   [(f"rId{i + 2}", "slide", f"slides/slide{i + 1}.xml") for i in range(count)] +
                   [(f"rId{count + 2}", "theme", "theme/theme1.xml")])),
             ("ppt/theme/theme1.xml", office.THEME),
             ("ppt/slideMasters/slideMaster1.xml", office.master()),
             ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                    ("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml"),
                    ("rId3", "slideLayout", "../slideLayouts/slideLayout3.xml"),
                    ("rId4", "theme", "../theme/theme1.xml")])),
             ("ppt/slideLayouts/slideLayout1.xml", office.layout_title()),
             ("ppt/slideLayouts/slideLayout2.xml", office.layout_content()),
             ("ppt/slideLayouts/slideLayout3.xml", office.layout_title_only())]
    for i in (1, 2, 3):
        parts.append((f"ppt/slideLayouts/_rels/slideLayout{i}.xml.rels",
                      rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])))
    for i in range(1, count + 1):
        parts.append((f"ppt/slides/slide{i}.xml", slide(i)))
        parts.append((f"ppt/slides/_rels/slide{i}.xml.rels",
                      rels([("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"),
                            ("rId2", "image", "../media/image1.png")])))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            zi = zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6))
            zi.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(zi, text.encode("utf-8"))
        zi = zipfile.ZipInfo("ppt/media/image1.png", (2024, 1, 2, 3, 4, 6))
        z.writestr(zi, office.png(320, 240))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
