#!/usr/bin/env python3
"""Writes a formatted workbook of ROWS rows x 10 columns laid out the way Excel saves one:
shared strings, a theme, a style sheet with custom number formats, fonts, fills and thin
borders, column widths, page margins and document properties. A bold filled header row,
then text, grouped numbers, currency, dates and percentages. Seeded, so the same bytes
every time."""
import random
import sys
import zipfile

rows = int(sys.argv[1])
out = sys.argv[2]
rng = random.Random(37)
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
LETTERS = "ABCDEFGHIJ"
HEADERS = ["Item", "Region", "Quantity", "Unit price", "Amount", "Ordered", "Shipped", "Share", "Status", "Note"]
REGIONS = ["North", "South", "East", "West", "Central"]
STATUSES = ["Open", "Shipped", "Closed", "On hold"]

# xf 0 plain, 1 header (bold, fill, all borders), 2 text with borders, 3 #,##0 with borders,
# 4 currency, 5 date, 6 percent, 7 plain number with borders.
STYLES = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet {NS}><numFmts count="2"><numFmt numFmtId="164" formatCode="&quot;$&quot;#,##0.00"/><numFmt numFmtId="165" formatCode="yyyy\\-mm\\-dd"/></numFmts>
<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor theme="4" tint="0.79998168889431442"/><bgColor indexed="64"/></patternFill></fill></fills>
<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border><border><left style="thin"><color indexed="64"/></left><right style="thin"><color indexed="64"/></right><top style="thin"><color indexed="64"/></top><bottom style="thin"><color indexed="64"/></bottom><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="8"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center"/></xf><xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/><xf numFmtId="3" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="165" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="10" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="14" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>"""

THEME = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4><a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light" panose="020F0302020204030204"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri" panose="020F0502020204030204"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>"""

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>"""


class Strings:
    def __init__(self):
        self.index = {}
        self.count = 0

    def ref(self, text):
        self.count += 1
        return self.index.setdefault(text, len(self.index))

    def xml(self):
        items = "".join(f"<si><t>{t}</t></si>" for t in self.index)
        return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst {NS[:NS.index(" xmlns:r")]} count="{self.count}" uniqueCount="{len(self.index)}">{items}</sst>'


def sheet(strings):
    yield '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    yield (f'<worksheet {NS}><dimension ref="A1:J{rows}"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
           '<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"/>'
           '<cols><col min="1" max="1" width="12.7109375" customWidth="1"/><col min="2" max="2" width="10.7109375" customWidth="1"/>'
           '<col min="3" max="5" width="11.7109375" customWidth="1"/><col min="6" max="7" width="10.7109375" customWidth="1"/>'
           '<col min="8" max="9" width="9.140625" customWidth="1"/><col min="10" max="10" width="18.7109375" customWidth="1"/></cols><sheetData>')
    yield '<row r="1" spans="1:10">' + "".join(
        f'<c r="{c}1" s="1" t="s"><v>{strings.ref(h)}</v></c>' for c, h in zip(LETTERS, HEADERS)) + "</row>"
    for r in range(2, rows + 1):
        qty = rng.randrange(1, 500)
        price = rng.uniform(1, 2000)
        ordered = rng.randrange(43000, 46000)
        cells = [
            f'<c r="A{r}" s="2" t="s"><v>{strings.ref(f"Item {r}")}</v></c>',
            f'<c r="B{r}" s="2" t="s"><v>{strings.ref(rng.choice(REGIONS))}</v></c>',
            f'<c r="C{r}" s="3"><v>{qty}</v></c>',
            f'<c r="D{r}" s="4"><v>{price:.2f}</v></c>',
            f'<c r="E{r}" s="4"><f>C{r}*D{r}</f><v>{qty * round(price, 2):.2f}</v></c>',
            f'<c r="F{r}" s="5"><v>{ordered}</v></c>',
            f'<c r="G{r}" s="7"><v>{ordered + rng.randrange(1, 30)}</v></c>',
            f'<c r="H{r}" s="6"><v>{rng.random():.4f}</v></c>',
            f'<c r="I{r}" s="2" t="s"><v>{strings.ref(rng.choice(STATUSES))}</v></c>',
        ]
        if r % 4 == 0:
            cells.append(f'<c r="J{r}" s="2" t="s"><v>{strings.ref(f"Follow up on order {r}")}</v></c>')
        yield f'<row r="{r}" spans="1:10">' + "".join(cells) + "</row>"
    yield ('</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
           '<pageSetup orientation="portrait"/></worksheet>')


strings = Strings()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", CONTENT_TYPES)
    z.writestr("_rels/.rels",
               f'<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
               f'<Relationship Id="rId2" Type="{PKG_REL}/metadata/core-properties" Target="docProps/core.xml"/></Relationships>')
    z.writestr("docProps/core.xml",
               '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
               'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Orders</dc:title><dc:creator>Bench</dc:creator></cp:coreProperties>')
    z.writestr("xl/workbook.xml",
               f'<workbook {NS}><workbookPr defaultThemeVersion="166925"/><bookViews><workbookView activeTab="0"/></bookViews>'
               '<sheets><sheet name="Orders" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               f'<Relationships xmlns="{PKG_REL}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{REL}/theme" Target="theme/theme1.xml"/>'
               f'<Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/>'
               f'<Relationship Id="rId4" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    z.writestr("xl/theme/theme1.xml", THEME)
    z.writestr("xl/styles.xml", STYLES)
    with z.open("xl/worksheets/sheet1.xml", "w") as part:
        for piece in sheet(strings):
            part.write(piece.encode())
    z.writestr("xl/sharedStrings.xml", strings.xml())
