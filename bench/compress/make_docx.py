#!/usr/bin/env python3
"""A DOCX for run.sh: a short report with one picture per paragraph.

  make_docx.py OUT.docx PICTURE [PICTURE ...]

Pictures are JPEG or PNG files, placed inline at 6 inches wide in the order given.
The package has the parts Word writes for such a document (content types,
relationships, document, styles, settings, core and app properties); XML is
deflated and media stored, as Word leaves them. Every entry carries the same date.
"""
import os
import sys
import zipfile

DATE = (2024, 1, 2, 3, 4, 6)
NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
EMU_W = 5486400  # 6 inches


def rels(items):
    body = "".join(f'<Relationship Id="{rid}" Type="{kind}" Target="{target}"/>' for rid, kind, target in items)
    return f'{HEAD}<Relationships xmlns="{PKG_REL}">{body}</Relationships>'


def picture(n, rid, name, aspect):
    cy = int(EMU_W * aspect)
    return (f'<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0">'
            f'<wp:extent cx="{EMU_W}" cy="{cy}"/><wp:docPr id="{n}" name="Picture {n}"/>'
            f'<a:graphic><a:graphicData uri="{NS_PIC}"><pic:pic><pic:nvPicPr><pic:cNvPr id="{n}" name="{name}"/>'
            '<pic:cNvPicPr/></pic:nvPicPr>'
            f'<pic:blipFill><a:blip r:embed="{rid}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
            f'<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{EMU_W}" cy="{cy}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>'
            '</wp:inline></w:drawing></w:r></w:p>')


def text(words):
    return f'<w:p><w:r><w:t xml:space="preserve">{words}</w:t></w:r></w:p>'


def main():
    out, pictures = sys.argv[1], sys.argv[2:]
    media, body, doc_rels = [], [], [("rId1", f"{REL}/styles", "styles.xml"), ("rId2", f"{REL}/settings", "settings.xml")]
    for i, path in enumerate(pictures, 1):
        ext = "png" if path.lower().endswith(".png") else "jpeg"
        name = f"image{i}.{ext}"
        media.append((f"word/media/{name}", path))
        doc_rels.append((f"rId{i + 2}", f"{REL}/image", f"media/{name}"))
        body.append(text(f"Figure {i}. Measurements taken on site, as described in section {i}. " * 6))
        body.append(picture(i, f"rId{i + 2}", name, 0.75))
    document = (f'{HEAD}<w:document xmlns:w="{NS_W}" xmlns:r="{NS_R}" xmlns:wp="{NS_WP}" xmlns:a="{NS_A}" '
                f'xmlns:pic="{NS_PIC}"><w:body>{"".join(body)}'
                '<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>'
                '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr></w:body></w:document>')
    ct = "application/vnd.openxmlformats-officedocument.wordprocessingml"
    types = (f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Default Extension="jpeg" ContentType="image/jpeg"/><Default Extension="png" ContentType="image/png"/>'
             f'<Override PartName="/word/document.xml" ContentType="{ct}.document.main+xml"/>'
             f'<Override PartName="/word/styles.xml" ContentType="{ct}.styles+xml"/>'
             f'<Override PartName="/word/settings.xml" ContentType="{ct}.settings+xml"/>'
             '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
             '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
             '</Types>')
    styles = (f'{HEAD}<w:styles xmlns:w="{NS_W}"><w:docDefaults><w:rPrDefault><w:rPr>'
              '<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>'
              '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>')
    settings = f'{HEAD}<w:settings xmlns:w="{NS_W}"><w:defaultTabStop w:val="720"/></w:settings>'
    core = (f'{HEAD}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Site report</dc:title></cp:coreProperties>')
    app = (f'{HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
           '<Application>Microsoft Office Word</Application></Properties>')
    parts = [("[Content_Types].xml", types),
             ("_rels/.rels", rels([("rId1", f"{REL}/officeDocument", "word/document.xml"),
                                   ("rId2", f"{PKG_REL}/metadata/core-properties", "docProps/core.xml"),
                                   ("rId3", f"{REL}/extended-properties", "docProps/app.xml")])),
             ("word/document.xml", document), ("word/_rels/document.xml.rels", rels(doc_rels)),
             ("word/styles.xml", styles), ("word/settings.xml", settings),
             ("docProps/core.xml", core), ("docProps/app.xml", app)]
    with zipfile.ZipFile(out, "w") as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
        for name, path in media:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = zipfile.ZIP_STORED
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    return 0 if os.path.getsize(out) > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
