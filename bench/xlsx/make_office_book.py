#!/usr/bin/env python3
"""A workbook laid out the way Excel saves one, for looking at its pages: styles, number
formats, a merged title row, column widths, print titles, a header and footer, enough rows
for three pages, a chart right of the cells and a landscape sheet with a chart below them.
The theme is the one of make_office_deck.py.

  make_office_book.py OUT.xlsx
"""
import os
import sys
import zipfile

HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
CT = "application/vnd.openxmlformats-officedocument"

THEME = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pptx_pdf", "make_office_deck.py")).read().split("THEME = HEAD + '''")[1].split("'''")[0]

STRINGS = []


def s(text):
    if text not in STRINGS:
        STRINGS.append(text)
    return STRINGS.index(text)


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


STYLES = HEAD + f'''<styleSheet xmlns="{MAIN}" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><numFmts count="3"><numFmt numFmtId="164" formatCode="&quot;$&quot;#,##0.00"/><numFmt numFmtId="165" formatCode="yyyy\\-mm\\-dd"/><numFmt numFmtId="166" formatCode="0.0%"/></numFmts><fonts count="4" x14ac:knownFonts="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="16"/><color theme="4"/><name val="Calibri Light"/><family val="2"/><scheme val="major"/></font><font><b/><sz val="11"/><color theme="0"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><i/><sz val="11"/><color rgb="FFC00000"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts><fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor theme="4"/><bgColor indexed="64"/></patternFill></fill><fill><patternFill patternType="solid"><fgColor theme="4" tint="0.79998168889431442"/><bgColor indexed="64"/></patternFill></fill></fills><borders count="3"><border><left/><right/><top/><bottom/><diagonal/></border><border><left/><right/><top/><bottom style="thin"><color theme="4"/></bottom><diagonal/></border><border><left/><right/><top style="thin"><color auto="1"/></top><bottom style="double"><color auto="1"/></bottom><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="11"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf><xf numFmtId="0" fontId="2" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1" applyAlignment="1"><alignment horizontal="center"/></xf><xf numFmtId="165" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="3" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="166" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1"/><xf numFmtId="0" fontId="2" fillId="2" borderId="2" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/><xf numFmtId="164" fontId="2" fillId="2" borderId="2" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="1" applyBorder="1"/><xf numFmtId="0" fontId="3" fillId="3" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment wrapText="1" vertical="top"/></xf></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>'''


def col(i):
    out = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        out = chr(65 + r) + out
    return out


def cell(ref, value=None, style=0, kind="n"):
    st = f' s="{style}"' if style else ""
    if value is None:
        return f'<c r="{ref}"{st}/>'
    if kind == "s":
        return f'<c r="{ref}"{st} t="s"><v>{s(value)}</v></c>'
    if kind == "f":
        f, v = value
        return f'<c r="{ref}"{st}><f>{esc(f)}</f><v>{v}</v></c>'
    return f'<c r="{ref}"{st}><v>{value}</v></c>'


REGIONS = ["North", "South", "East", "West", "Central"]
PRODUCTS = ["Widgets", "Gadgets", "Sprockets", "Gizmos", "Doohickeys", "Thingamajigs"]


def sheet1():
    rows = []
    rows.append('<row r="1" spans="1:6" ht="30" customHeight="1">' + cell("A1", "Sales Report 2024 - All Regions", 1, "s") +
                "".join(cell(f"{col(i)}1", None, 1) for i in range(1, 6)) + "</row>")
    heads = ["Date", "Region", "Product", "Revenue", "Units", "Margin"]
    rows.append('<row r="2" spans="1:6">' + "".join(cell(f"{col(i)}2", h, 2, "s") for i, h in enumerate(heads)) + "</row>")
    n = 120
    for k in range(n):
        r = k + 3
        serial = 45292 + k * 3
        rev = round(1000 + (k * 7919) % 5000 + (k % 7) * 0.25, 2)
        units = 10 + (k * 37) % 900 + (1000 if k % 11 == 0 else 0)
        margin = ((k * 13) % 40) / 100 + 0.05
        cells = [cell(f"A{r}", serial, 3), cell(f"B{r}", REGIONS[k % 5], 4, "s"), cell(f"C{r}", PRODUCTS[k % 6], 4, "s"),
                 cell(f"D{r}", rev, 5), cell(f"E{r}", units, 6), cell(f"F{r}", margin, 7)]
        rows.append(f'<row r="{r}" spans="1:6">' + "".join(cells) + "</row>")
    last = n + 2
    t = last + 1
    rows.append(f'<row r="{t}" spans="1:6">' + cell(f"A{t}", "Total", 8, "s") + cell(f"B{t}", None, 8) + cell(f"C{t}", None, 8) +
                cell(f"D{t}", (f"SUM(D3:D{last})", 123456.78), 9, "f") + cell(f"E{t}", None, 8) + cell(f"F{t}", None, 8) + "</row>")
    note = t + 2
    rows.append(f'<row r="{note}" spans="1:6" ht="45" customHeight="1">' +
                cell(f"A{note}", "Note: figures are unaudited and may change after the year-end review of all regional accounts.", 10, "s") + "</row>")
    cols = ('<cols><col min="1" max="1" width="12.7109375" customWidth="1"/><col min="2" max="3" width="14.42578125" customWidth="1"/>'
            '<col min="4" max="4" width="13.85546875" customWidth="1"/><col min="5" max="5" width="9.140625" customWidth="1"/>'
            '<col min="6" max="6" width="10.7109375" customWidth="1"/></cols>')
    return (HEAD + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetPr><pageSetUpPr fitToPage="0"/></sheetPr><dimension ref="A1:F{note}"/>'
            '<sheetViews><sheetView tabSelected="1" workbookViewId="0"><pane ySplit="2" topLeftCell="A3" activePane="bottomLeft" state="frozen"/>'
            '</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>' + cols + '<sheetData>' + "".join(rows) +
            f'</sheetData><mergeCells count="2"><mergeCell ref="A1:F1"/><mergeCell ref="A{note}:F{note}"/></mergeCells>'
            '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
            '<pageSetup paperSize="9" orientation="portrait" r:id="rId2"/><headerFooter><oddHeader>&amp;L&amp;"Calibri,Bold"Quintet Ltd&amp;CSales Report&amp;R&amp;D</oddHeader>'
            '<oddFooter>&amp;LConfidential&amp;CPage &amp;P of &amp;N&amp;R&amp;F</oddFooter></headerFooter><drawing r:id="rId1"/></worksheet>')


def sheet2():
    rows = ['<row r="1" spans="1:5">' + "".join(cell(f"{col(i)}1", h, 2, "s") for i, h in enumerate(["Region"] + [f"Q{q}" for q in range(1, 5)])) + "</row>"]
    for k, reg in enumerate(REGIONS):
        r = k + 2
        rows.append(f'<row r="{r}" spans="1:5">' + cell(f"A{r}", reg, 4, "s") +
                    "".join(cell(f"{col(q)}{r}", 10000 + k * 1500 + q * 700 + (k * q * 311) % 900, 6) for q in range(1, 5)) + "</row>")
    return (HEAD + f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><dimension ref="A1:E6"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
            '<sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="1" width="14" customWidth="1"/><col min="2" max="5" width="11" customWidth="1"/></cols>'
            '<sheetData>' + "".join(rows) + '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
            '<pageSetup paperSize="9" orientation="landscape"/><drawing r:id="rId1"/></worksheet>')


def chart(sheet, ncat):
    cats = REGIONS
    sers = []
    for q in range(1, 5):
        c_ = col(q)
        vals = "".join(f'<c:pt idx="{k}"><c:v>{10000 + k * 1500 + q * 700 + (k * q * 311) % 900}</c:v></c:pt>' for k in range(5))
        catpts = "".join(f'<c:pt idx="{k}"><c:v>{v}</c:v></c:pt>' for k, v in enumerate(cats))
        sers.append(f'<c:ser><c:idx val="{q - 1}"/><c:order val="{q - 1}"/><c:tx><c:strRef><c:f>{sheet}!${c_}$1</c:f><c:strCache><c:ptCount val="1"/>'
                    f'<c:pt idx="0"><c:v>Q{q}</c:v></c:pt></c:strCache></c:strRef></c:tx><c:spPr><a:solidFill><a:schemeClr val="accent{q}"/></a:solidFill>'
                    '<a:ln><a:noFill/></a:ln></c:spPr><c:invertIfNegative val="0"/>'
                    f'<c:cat><c:strRef><c:f>{sheet}!$A$2:$A$6</c:f><c:strCache><c:ptCount val="5"/>{catpts}</c:strCache></c:strRef></c:cat>'
                    f'<c:val><c:numRef><c:f>{sheet}!${c_}$2:${c_}$6</c:f><c:numCache><c:formatCode>#,##0</c:formatCode><c:ptCount val="5"/>{vals}</c:numCache></c:numRef></c:val></c:ser>')
    return (HEAD + f'<c:chartSpace xmlns:c="{C}" xmlns:a="{A}" xmlns:r="{REL}"><c:date1904 val="0"/><c:lang val="en-US"/><c:roundedCorners val="0"/>'
            '<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz="1400" b="0"/></a:pPr><a:r><a:rPr lang="en-US"/><a:t>Quarterly revenue by region</a:t></a:r></a:p></c:rich></c:tx>'
            '<c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>'
            + "".join(sers) + '<c:gapWidth val="219"/><c:overlap val="-27"/><c:axId val="1"/><c:axId val="2"/></c:barChart>'
            '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="b"/><c:numFmt formatCode="General" sourceLinked="1"/>'
            '<c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="2"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/></c:catAx>'
            '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="l"/><c:majorGridlines><c:spPr><a:ln w="9525"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="15000"/><a:lumOff val="85000"/></a:schemeClr></a:solidFill></a:ln></c:spPr></c:majorGridlines>'
            '<c:numFmt formatCode="#,##0" sourceLinked="1"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="1"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx>'
            '</c:plotArea><c:legend><c:legendPos val="b"/><c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart>'
            '<c:spPr><a:solidFill><a:schemeClr val="bg1"/></a:solidFill><a:ln w="9525"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="15000"/><a:lumOff val="85000"/></a:schemeClr></a:solidFill></a:ln></c:spPr>'
            '</c:chartSpace>')


def marker(tag, c, r, co=0, ro=0):
    return f"<xdr:{tag}><xdr:col>{c}</xdr:col><xdr:colOff>{co}</xdr:colOff><xdr:row>{r}</xdr:row><xdr:rowOff>{ro}</xdr:rowOff></xdr:{tag}>"


def drawing(frm, to):
    return (HEAD + f'<xdr:wsDr xmlns:xdr="{XDR}" xmlns:a="{A}"><xdr:twoCellAnchor>{marker("from", *frm)}{marker("to", *to)}'
            '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>'
            '<xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
            f'<c:chart xmlns:c="{C}" xmlns:r="{REL}" r:id="rId1"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>')


def rels(items):
    return HEAD + f'<Relationships xmlns="{PKG}">' + "".join(f'<Relationship Id="{i}" Type="{t}" Target="{g}"/>' for i, t, g in items) + "</Relationships>"


def main(out):
    s1, s2 = sheet1(), sheet2()
    sst = (HEAD + f'<sst xmlns="{MAIN}" count="{len(STRINGS)}" uniqueCount="{len(STRINGS)}">' +
           "".join(f"<si><t>{esc(t)}</t></si>" for t in STRINGS) + "</sst>")
    workbook = (HEAD + f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><workbookPr defaultThemeVersion="164011"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="28800" windowHeight="12300"/></bookViews>'
                '<sheets><sheet name="Sales" sheetId="1" r:id="rId1"/><sheet name="Summary" sheetId="2" r:id="rId2"/></sheets>'
                '<definedNames><definedName name="_xlnm.Print_Titles" localSheetId="0">Sales!$1:$2</definedName></definedNames><calcPr calcId="162913"/></workbook>')
    types = (HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             f'<Override PartName="/xl/workbook.xml" ContentType="{CT}.spreadsheetml.sheet.main+xml"/>'
             f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{CT}.spreadsheetml.worksheet+xml"/>'
             f'<Override PartName="/xl/worksheets/sheet2.xml" ContentType="{CT}.spreadsheetml.worksheet+xml"/>'
             f'<Override PartName="/xl/theme/theme1.xml" ContentType="{CT}.theme+xml"/>'
             f'<Override PartName="/xl/styles.xml" ContentType="{CT}.spreadsheetml.styles+xml"/>'
             f'<Override PartName="/xl/sharedStrings.xml" ContentType="{CT}.spreadsheetml.sharedStrings+xml"/>'
             f'<Override PartName="/xl/drawings/drawing1.xml" ContentType="{CT}.drawing+xml"/>'
             f'<Override PartName="/xl/drawings/drawing2.xml" ContentType="{CT}.drawing+xml"/>'
             f'<Override PartName="/xl/charts/chart1.xml" ContentType="{CT}.drawingml.chart+xml"/>'
             f'<Override PartName="/xl/charts/chart2.xml" ContentType="{CT}.drawingml.chart+xml"/>'
             '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>')
    core = (HEAD + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>Sales Report 2024</dc:title><dc:creator>Finance</dc:creator></cp:coreProperties>')
    parts = {
        "[Content_Types].xml": types,
        "_rels/.rels": rels([("rId1", f"{REL}/officeDocument", "xl/workbook.xml"),
                             ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", "docProps/core.xml")]),
        "docProps/core.xml": core,
        "xl/workbook.xml": workbook,
        "xl/_rels/workbook.xml.rels": rels([("rId1", f"{REL}/worksheet", "worksheets/sheet1.xml"), ("rId2", f"{REL}/worksheet", "worksheets/sheet2.xml"),
                                            ("rId3", f"{REL}/theme", "theme/theme1.xml"), ("rId4", f"{REL}/styles", "styles.xml"),
                                            ("rId5", f"{REL}/sharedStrings", "sharedStrings.xml")]),
        "xl/theme/theme1.xml": THEME,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": sst,
        "xl/worksheets/sheet1.xml": s1,
        "xl/worksheets/_rels/sheet1.xml.rels": rels([("rId1", f"{REL}/drawing", "../drawings/drawing1.xml")]),
        "xl/worksheets/sheet2.xml": s2,
        "xl/worksheets/_rels/sheet2.xml.rels": rels([("rId1", f"{REL}/drawing", "../drawings/drawing2.xml")]),
        "xl/drawings/drawing1.xml": drawing((7, 2), (15, 20)),
        "xl/drawings/_rels/drawing1.xml.rels": rels([("rId1", f"{REL}/chart", "../charts/chart1.xml")]),
        "xl/drawings/drawing2.xml": drawing((0, 7, 0, 0), (6, 24, 0, 0)),
        "xl/drawings/_rels/drawing2.xml.rels": rels([("rId1", f"{REL}/chart", "../charts/chart2.xml")]),
        "xl/charts/chart1.xml": chart("Summary", 5),
        "xl/charts/chart2.xml": chart("Summary", 5),
    }
    # The Sales sheet's r:id="rId2" for pageSetup has no part: Excel writes printerSettings; keep it out.
    parts["xl/worksheets/sheet1.xml"] = parts["xl/worksheets/sheet1.xml"].replace(' r:id="rId2"', "")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
