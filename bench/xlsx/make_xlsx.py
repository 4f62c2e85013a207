#!/usr/bin/env python3
"""Writes a formatted workbook of ROWS rows x 10 columns: text, numbers with grouping,
dates, percentages and a header row with a fill. Seeded, so the same bytes every time."""
import random
import sys
import zipfile

rows = int(sys.argv[1])
out = sys.argv[2]
rng = random.Random(37)
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
LETTERS = "ABCDEFGHIJ"
STYLES = f"""<styleSheet {NS}><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFDDEEFF"/></patternFill></fill></fills>
<borders count="1"><border/></borders><cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="0" fontId="1" fillId="2"/><xf numFmtId="4"/><xf numFmtId="14"/><xf numFmtId="10"/></cellXfs></styleSheet>"""


def sheet():
    yield f"<worksheet {NS}><sheetData>"
    yield '<row r="1">' + "".join(f'<c r="{c}1" s="1" t="inlineStr"><is><t>Column {c}</t></is></c>' for c in LETTERS) + "</row>"
    for r in range(2, rows + 1):
        cells = [f'<c r="A{r}" t="inlineStr"><is><t>Item {r}</t></is></c>']
        for c in LETTERS[1:]:
            kind = rng.randrange(3)
            if kind == 0:
                cells.append(f'<c r="{c}{r}" s="2"><v>{rng.uniform(-1e6, 1e6):.2f}</v></c>')
            elif kind == 1:
                cells.append(f'<c r="{c}{r}" s="3"><v>{rng.randrange(40000, 46000)}</v></c>')
            else:
                cells.append(f'<c r="{c}{r}" s="4"><v>{rng.random():.4f}</v></c>')
        yield f'<row r="{r}">' + "".join(cells) + "</row>"
    yield "</sheetData></worksheet>"


with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("xl/workbook.xml", f'<workbook {NS}><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
               'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr("xl/styles.xml", STYLES)
    with z.open("xl/worksheets/sheet1.xml", "w") as part:
        for piece in sheet():
            part.write(piece.encode())
