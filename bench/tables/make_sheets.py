#!/usr/bin/env python3
"""Workbooks for bench/tables/sheet_routes.sh, written as Excel writes them (seeded, so the
same bytes every run):
  numbers.xlsx  ROWS rows x 10 numbers (whole and decimal, signed)
  numbers.ods   the same numbers as an OpenDocument spreadsheet
  merges.xlsx   100,000 overlapping merges A1:Z1000, A2:Z1001, ... over 2,000 rows of 26 cells
Usage: make_sheets.py OUT_DIR [ROWS]"""
import random
import sys
import zipfile

MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml"


def col_name(c):
    s = ""
    c += 1
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return s


def write_xlsx(path, sheet_body):
    parts = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        f'<Override PartName="/xl/workbook.xml" ContentType="{CT}.sheet.main+xml"/>'
        f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{CT}.worksheet+xml"/>'
        f'<Override PartName="/xl/styles.xml" ContentType="{CT}.styles+xml"/></Types>',
        "_rels/.rels": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="{PKG}">'
        f'<Relationship Id="rId1" Type="{DOC}/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook {MAIN} {REL}>'
        '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{DOC}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{DOC}/styles" Target="styles.xml"/></Relationships>',
        "xl/styles.xml": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet {MAIN}>'
        '<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>'
        '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>',
        "xl/worksheets/sheet1.xml": f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet {MAIN} {REL}>'
        f'<sheetFormatPr defaultRowHeight="15"/>{sheet_body}</worksheet>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def numbers(path, rows):
    rnd = random.Random(97)
    out = []
    for r in range(1, rows + 1):
        cells = []
        for c in range(10):
            v = rnd.randint(-10**6, 10**6) if c % 2 == 0 else round(rnd.uniform(-1e4, 1e4), 4)
            cells.append(f'<c r="{col_name(c)}{r}"><v>{v}</v></c>')
        out.append(f'<row r="{r}">{"".join(cells)}</row>')
    write_xlsx(path, f'<dimension ref="A1:J{rows}"/><sheetData>{"".join(out)}</sheetData>')


def numbers_ods(path, rows):
    rnd = random.Random(97)
    out = []
    for _ in range(rows):
        cells = []
        for c in range(10):
            v = rnd.randint(-10**6, 10**6) if c % 2 == 0 else round(rnd.uniform(-1e4, 1e4), 4)
            cells.append(f'<table:table-cell office:value-type="float" office:value="{v}" calcext:value-type="float">'
                         f'<text:p>{v}</text:p></table:table-cell>')
        out.append(f'<table:table-row table:style-name="ro1">{"".join(cells)}</table:table-row>')
    ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {ns} office:version="1.3">'
               '<office:body><office:spreadsheet><table:table table:name="Sheet1">'
               '<table:table-column table:number-columns-repeated="10"/>'
               f'{"".join(out)}</table:table></office:spreadsheet></office:body></office:document-content>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", manifest)
        z.writestr("content.xml", content)


def merges(path):
    rows = "".join(f'<row r="{r}">' + "".join(f'<c r="{col_name(c)}{r}"><v>{r * 26 + c}</v></c>' for c in range(26)) +
                   "</row>" for r in range(1, 2001))
    ranges = "".join(f'<mergeCell ref="A{r}:Z{r + 999}"/>' for r in range(1, 100001))
    write_xlsx(path, f'<sheetData>{rows}</sheetData><mergeCells count="100000">{ranges}</mergeCells>')


if __name__ == "__main__":
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 60000
    numbers(f"{out}/numbers.xlsx", count)
    numbers_ods(f"{out}/numbers.ods", count)
    merges(f"{out}/merges.xlsx")
