#!/usr/bin/env python3
"""A deck laid out the way PowerPoint saves one, for looking at its pages: theme, master with
text styles, three layouts, and slides whose placeholders inherit their place: a title slide,
bullets at three levels, a picture beside text, a styled table, a column chart and a group
of shapes.

  make_office_deck.py OUT.pptx
"""
import struct
import sys
import zipfile
import zlib

HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"


def png(width, height):
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(((x * 255) // width, (y * 255) // height, 160))
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def rels(items):
    body = "".join(f'<Relationship Id="{i}" Type="{REL}/{k}" Target="{t}"/>' for i, k, t in items)
    return f'{HEAD}<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{body}</Relationships>'


THEME = HEAD + '''<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3><a:accent4><a:srgbClr val="FFC000"/></a:accent4><a:accent5><a:srgbClr val="5B9BD5"/></a:accent5><a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink><a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light" panose="020F0302020204030204"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri" panose="020F0502020204030204"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:lumMod val="110000"/><a:satMod val="105000"/><a:tint val="67000"/></a:schemeClr></a:gs><a:gs pos="50000"><a:schemeClr val="phClr"><a:lumMod val="105000"/><a:satMod val="103000"/><a:tint val="73000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:lumMod val="105000"/><a:satMod val="109000"/><a:tint val="81000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:satMod val="103000"/><a:lumMod val="102000"/><a:tint val="94000"/></a:schemeClr></a:gs><a:gs pos="50000"><a:schemeClr val="phClr"><a:satMod val="110000"/><a:lumMod val="100000"/><a:shade val="100000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:lumMod val="99000"/><a:satMod val="120000"/><a:shade val="78000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill></a:fillStyleLst><a:lnStyleLst><a:ln w="6350" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/><a:miter lim="800000"/></a:ln><a:ln w="12700" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/><a:miter lim="800000"/></a:ln><a:ln w="19050" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/><a:miter lim="800000"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst><a:outerShdw blurRad="57150" dist="19050" dir="5400000" algn="ctr" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="63000"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"><a:tint val="95000"/><a:satMod val="170000"/></a:schemeClr></a:solidFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="93000"/><a:satMod val="150000"/><a:shade val="98000"/><a:lumMod val="102000"/></a:schemeClr></a:gs><a:gs pos="50000"><a:schemeClr val="phClr"><a:tint val="98000"/><a:satMod val="130000"/><a:shade val="90000"/><a:lumMod val="103000"/></a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="63000"/><a:satMod val="120000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>'''


def lvl(n, mar, size, bullet=True):
    bu = ('<a:buFont typeface="Arial" panose="020B0604020202020204" pitchFamily="34" charset="0"/><a:buChar char="&#8226;"/>'
          if bullet else '<a:buNone/>')
    return (f'<a:lvl{n}pPr marL="{mar}" indent="-228600" algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" latinLnBrk="0" hangingPunct="1">'
            f'<a:lnSpc><a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPts val="{1000 if n == 1 else 500}"/></a:spcBef>{bu}'
            f'<a:defRPr sz="{size}" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/>'
            f'<a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/></a:defRPr></a:lvl{n}pPr>')


def other_lvl(n):
    return (f'<a:lvl{n}pPr marL="{(n - 1) * 457200}" algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" latinLnBrk="0" hangingPunct="1">'
            '<a:defRPr sz="1800" kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mn-lt"/>'
            f'<a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/></a:defRPr></a:lvl{n}pPr>')


EMPTY_P = '<a:p><a:endParaRPr lang="en-US"/></a:p>'


def ph_sp(id_, name, ph, xfrm=None, body="", lst="", body_pr="<a:bodyPr/>"):
    x = ''
    if xfrm:
        x = f'<a:xfrm><a:off x="{xfrm[0]}" y="{xfrm[1]}"/><a:ext cx="{xfrm[2]}" cy="{xfrm[3]}"/></a:xfrm>'
    geom = '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>' if xfrm else ''
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{id_}" name="{name}"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>'
            f'<p:nvPr>{ph}</p:nvPr></p:nvSpPr><p:spPr>{x}{geom}</p:spPr>'
            f'<p:txBody>{body_pr}<a:lstStyle>{lst}</a:lstStyle>{body or EMPTY_P}</p:txBody></p:sp>')


def tree(children):
    return ('<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/>'
            f'</a:xfrm></p:grpSpPr>{children}</p:spTree></p:cSld>')


def named_tree(name, children):
    return tree(children).replace('<p:cSld>', f'<p:cSld name="{name}">', 1)


CLRMAP = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
          'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>')


def fld(kind, text, id_):
    return f'<a:p><a:fld id="{id_}" type="{kind}"><a:rPr lang="en-US"/><a:t>{text}</a:t></a:fld><a:endParaRPr lang="en-US"/></a:p>'


def master():
    sizes = [2800, 2400, 2000, 1800, 1800, 1800, 1800, 1800, 1800]
    body_style = "".join(lvl(i + 1, 228600 + i * 457200, sizes[i]) for i in range(9))
    title_style = ('<a:lvl1pPr algn="l" defTabSz="914400" rtl="0" eaLnBrk="1" latinLnBrk="0" hangingPunct="1"><a:lnSpc>'
                   '<a:spcPct val="90000"/></a:lnSpc><a:spcBef><a:spcPct val="0"/></a:spcBef><a:buNone/><a:defRPr sz="4400" '
                   'kern="1200"><a:solidFill><a:schemeClr val="tx1"/></a:solidFill><a:latin typeface="+mj-lt"/><a:ea '
                   'typeface="+mj-ea"/><a:cs typeface="+mj-cs"/></a:defRPr></a:lvl1pPr>')
    other = '<a:defPPr><a:defRPr lang="en-US"/></a:defPPr>' + "".join(other_lvl(i) for i in range(1, 10))
    small = ('<a:lvl1pPr><a:defRPr sz="1200"><a:solidFill><a:schemeClr val="tx1"><a:tint val="75000"/></a:schemeClr>'
             '</a:solidFill></a:defRPr></a:lvl1pPr>')
    children = (
        ph_sp(2, "Title Placeholder 1", '<p:ph type="title"/>', (838200, 365125, 10515600, 1325563),
              '<a:p><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master title style</a:t></a:r><a:endParaRPr lang="en-US"/></a:p>',
              body_pr='<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" anchor="ctr"><a:normAutofit/></a:bodyPr>') +
        ph_sp(3, "Text Placeholder 2", '<p:ph type="body" idx="1"/>', (838200, 1825625, 10515600, 4351338),
              '<a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/><a:t>Edit Master text styles</a:t></a:r></a:p>',
              body_pr='<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0"><a:normAutofit/></a:bodyPr>') +
        ph_sp(4, "Date Placeholder 3", '<p:ph type="dt" sz="half" idx="2"/>', (838200, 6356350, 2743200, 365125),
              fld("datetimeFigureOut", "1/2/2024", "{B1A2C3D4-0000-0000-0000-000000000001}"), small.replace('<a:lvl1pPr>', '<a:lvl1pPr algn="l">'),
              body_pr='<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" anchor="ctr"/>') +
        ph_sp(5, "Footer Placeholder 4", '<p:ph type="ftr" sz="quarter" idx="3"/>', (4038600, 6356350, 4114800, 365125),
              '<a:p><a:endParaRPr lang="en-US"/></a:p>', small.replace('<a:lvl1pPr>', '<a:lvl1pPr algn="ctr">'),
              body_pr='<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" anchor="ctr"/>') +
        ph_sp(6, "Slide Number Placeholder 5", '<p:ph type="sldNum" sz="quarter" idx="4"/>', (8610600, 6356350, 2743200, 365125),
              fld("slidenum", "&#8249;#&#8250;", "{B1A2C3D4-0000-0000-0000-000000000002}"), small.replace('<a:lvl1pPr>', '<a:lvl1pPr algn="r">'),
              body_pr='<a:bodyPr vert="horz" lIns="91440" tIns="45720" rIns="91440" bIns="45720" rtlCol="0" anchor="ctr"/>'))
    return (f'{HEAD}<p:sldMaster {NS}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>'
            + tree(children)[len('<p:cSld>'):] + CLRMAP +
            '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/><p:sldLayoutId id="2147483650" r:id="rId2"/>'
            '<p:sldLayoutId id="2147483651" r:id="rId3"/></p:sldLayoutIdLst>'
            f'<p:txStyles><p:titleStyle>{title_style}</p:titleStyle><p:bodyStyle>{body_style}</p:bodyStyle>'
            f'<p:otherStyle>{other}</p:otherStyle></p:txStyles></p:sldMaster>')


def footer_phs(start):
    return (ph_sp(start, "Date Placeholder", '<p:ph type="dt" sz="half" idx="10"/>', None,
                  fld("datetimeFigureOut", "1/2/2024", "{B1A2C3D4-0000-0000-0000-000000000001}")) +
            ph_sp(start + 1, "Footer Placeholder", '<p:ph type="ftr" sz="quarter" idx="11"/>') +
            ph_sp(start + 2, "Slide Number Placeholder", '<p:ph type="sldNum" sz="quarter" idx="12"/>', None,
                  fld("slidenum", "&#8249;#&#8250;", "{B1A2C3D4-0000-0000-0000-000000000002}")))


def layout_title():
    title = ph_sp(2, "Title 1", '<p:ph type="ctrTitle"/>', (1524000, 1122363, 9144000, 2387600),
                  '<a:p><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master title style</a:t></a:r></a:p>',
                  '<a:lvl1pPr algn="ctr"><a:defRPr sz="6000"/></a:lvl1pPr>', '<a:bodyPr anchor="b"/>')
    sub_lst = ('<a:lvl1pPr marL="0" indent="0" algn="ctr"><a:buNone/><a:defRPr sz="2400"/></a:lvl1pPr>'
               '<a:lvl2pPr marL="457200" indent="0" algn="ctr"><a:buNone/><a:defRPr sz="2000"/></a:lvl2pPr>')
    sub = ph_sp(3, "Subtitle 2", '<p:ph type="subTitle" idx="1"/>', (1524000, 3602038, 9144000, 1655762),
                '<a:p><a:r><a:rPr lang="en-US"/><a:t>Click to edit Master subtitle style</a:t></a:r></a:p>', sub_lst)
    return (f'{HEAD}<p:sldLayout {NS} type="title" preserve="1">' + named_tree("Title Slide", title + sub + footer_phs(4)) +
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def layout_content():
    title = ph_sp(2, "Title 1", '<p:ph type="title"/>')
    body = ph_sp(3, "Content Placeholder 2", '<p:ph idx="1"/>', None,
                 '<a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/><a:t>Edit Master text styles</a:t></a:r></a:p>')
    return (f'{HEAD}<p:sldLayout {NS} type="obj" preserve="1">' + named_tree("Title and Content", title + body + footer_phs(4)) +
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def layout_title_only():
    title = ph_sp(2, "Title 1", '<p:ph type="title"/>')
    return (f'{HEAD}<p:sldLayout {NS} type="titleOnly" preserve="1">' + named_tree("Title Only", title + footer_phs(3)) +
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def para(text, level=0, extra=""):
    ppr = f'<a:pPr lvl="{level}"/>' if level else ''
    return f'<a:p>{ppr}<a:r><a:rPr lang="en-US" dirty="0"{extra}/><a:t>{text}</a:t></a:r></a:p>'


def slide(children, layout_type=""):
    return (f'{HEAD}<p:sld {NS}>' + tree(children) +
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')


def slide_ph(id_, name, ph, paras, xfrm=None):
    return ph_sp(id_, name, ph, xfrm, paras)


def table_frame():
    rows_data = [("Region", "Q1", "Q2", "Q3"), ("North", "1,200", "1,350", "1,410"),
                 ("South", "980", "1,020", "1,115"), ("East", "1,530", "1,490", "1,620"),
                 ("West", "870", "940", "1,005")]

    def cell(t):
        return (f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>{t}</a:t>'
                '</a:r><a:endParaRPr lang="en-US" dirty="0"/></a:p></a:txBody><a:tcPr/></a:tc>')
    rows = "".join('<a:tr h="370840">' + "".join(cell(t) for t in r) + '</a:tr>' for r in rows_data)
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 3"/><p:cNvGraphicFramePr>'
            '<a:graphicFrameLocks noGrp="1"/></p:cNvGraphicFramePr><p:nvPr><p:extLst/></p:nvPr></p:nvGraphicFramePr>'
            '<p:xfrm><a:off x="838200" y="1825625"/><a:ext cx="10515600" cy="1854200"/></p:xfrm><a:graphic>'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr firstRow="1" '
            'bandRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId></a:tblPr><a:tblGrid>'
            + '<a:gridCol w="2628900"/>' * 4 + f'</a:tblGrid>{rows}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


def chart_frame():
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Chart 3"/><p:cNvGraphicFramePr/>'
            '<p:nvPr><p:ph idx="1"/></p:nvPr></p:nvGraphicFramePr><p:xfrm><a:off x="838200" y="1825625"/>'
            '<a:ext cx="10515600" cy="4351338"/></p:xfrm><a:graphic><a:graphicData '
            f'uri="{C}"><c:chart xmlns:c="{C}" r:id="rId2"/></a:graphicData></a:graphic></p:graphicFrame>')


def chart_xml():
    cats = ["Q1", "Q2", "Q3", "Q4"]
    series = [("North", [1200, 1350, 1410, 1500]), ("South", [980, 1020, 1115, 1190]), ("East", [1530, 1490, 1620, 1700])]

    def ser(i, name, vals):
        cat = "".join(f'<c:pt idx="{k}"><c:v>{c}</c:v></c:pt>' for k, c in enumerate(cats))
        val = "".join(f'<c:pt idx="{k}"><c:v>{v}</c:v></c:pt>' for k, v in enumerate(vals))
        col = chr(ord("B") + i)
        return (f'<c:ser><c:idx val="{i}"/><c:order val="{i}"/><c:tx><c:strRef><c:f>Sheet1!${col}$1</c:f><c:strCache>'
                f'<c:ptCount val="1"/><c:pt idx="0"><c:v>{name}</c:v></c:pt></c:strCache></c:strRef></c:tx><c:spPr>'
                f'<a:solidFill><a:schemeClr val="accent{i + 1}"/></a:solidFill><a:ln><a:noFill/></a:ln></c:spPr>'
                '<c:invertIfNegative val="0"/><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f><c:strCache><c:ptCount val="4"/>'
                f'{cat}</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!${col}$2:${col}$5</c:f><c:numCache>'
                f'<c:formatCode>General</c:formatCode><c:ptCount val="4"/>{val}</c:numCache></c:numRef></c:val></c:ser>')
    txpr = ('<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr sz="1197" b="0"><a:solidFill><a:schemeClr val="tx1">'
            '<a:lumMod val="65000"/><a:lumOff val="35000"/></a:schemeClr></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr>'
            '</a:pPr><a:endParaRPr lang="en-US"/></a:p></c:txPr>')
    grid = ('<c:majorGridlines><c:spPr><a:ln w="9525" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="tx1">'
            '<a:lumMod val="15000"/><a:lumOff val="85000"/></a:schemeClr></a:solidFill><a:round/></a:ln></c:spPr></c:majorGridlines>')
    return (f'{HEAD}<c:chartSpace xmlns:c="{C}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            f'xmlns:r="{REL}"><c:date1904 val="0"/><c:lang val="en-US"/><c:roundedCorners val="0"/><c:chart>'
            '<c:title><c:overlay val="0"/><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr><c:txPr><a:bodyPr/><a:lstStyle/>'
            '<a:p><a:pPr><a:defRPr sz="1862" b="0"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="65000"/><a:lumOff val="35000"/>'
            '</a:schemeClr></a:solidFill><a:latin typeface="+mn-lt"/></a:defRPr></a:pPr><a:endParaRPr lang="en-US"/></a:p></c:txPr></c:title>'
            '<c:autoTitleDeleted val="0"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>'
            '<c:varyColors val="0"/>' + "".join(ser(i, n, v) for i, (n, v) in enumerate(series)) +
            '<c:gapWidth val="219"/><c:overlap val="-27"/><c:axId val="100"/><c:axId val="200"/></c:barChart>'
            '<c:catAx><c:axId val="100"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
            '<c:axPos val="b"/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/>'
            '<c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:spPr><a:noFill/><a:ln w="9525" cap="flat" '
            'cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="tx1"><a:lumMod val="15000"/><a:lumOff val="85000"/>'
            f'</a:schemeClr></a:solidFill><a:round/></a:ln></c:spPr>{txpr}<c:crossAx val="200"/><c:crosses val="autoZero"/>'
            '<c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/><c:noMultiLvlLbl val="0"/></c:catAx>'
            f'<c:valAx><c:axId val="200"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="l"/>{grid}'
            '<c:numFmt formatCode="#,##0" sourceLinked="0"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/>'
            f'<c:tickLblPos val="nextTo"/><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>{txpr}<c:crossAx val="100"/>'
            '<c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln>'
            f'</c:spPr></c:plotArea><c:legend><c:legendPos val="b"/><c:overlay val="0"/>{txpr}</c:legend>'
            '<c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/></c:chart><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr>'
            '</c:chartSpace>')


def shape(id_, name, prst, x, y, cx, cy, text, style_accent="accent1", rot=0):
    r = f' rot="{rot}"' if rot else ''
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{id_}" name="{name}"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
            f'<a:xfrm{r}><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm><a:prstGeom prst="{prst}"><a:avLst/>'
            '</a:prstGeom></p:spPr><p:style><a:lnRef idx="2"><a:schemeClr val="' + style_accent + '"><a:shade val="50000"/>'
            f'</a:schemeClr></a:lnRef><a:fillRef idx="1"><a:schemeClr val="{style_accent}"/></a:fillRef><a:effectRef idx="0">'
            f'<a:schemeClr val="{style_accent}"/></a:effectRef><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef>'
            '</p:style><p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r>'
            f'<a:rPr lang="en-US" dirty="0"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')


def group():
    inner = (shape(11, "Rectangle 10", "roundRect", 1000000, 2500000, 2400000, 1200000, "Plan", "accent1") +
             shape(12, "Right Arrow 11", "rightArrow", 3600000, 2800000, 1000000, 600000, "", "accent2") +
             shape(13, "Oval 12", "ellipse", 4800000, 2500000, 2400000, 1200000, "Deliver", "accent6"))
    return ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="10" name="Group 9"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>'
            '<a:xfrm><a:off x="2000000" y="2200000"/><a:ext cx="6200000" cy="1200000"/><a:chOff x="1000000" y="2500000"/>'
            f'<a:chExt cx="6200000" cy="1200000"/></a:xfrm></p:grpSpPr>{inner}</p:grpSp>')


def picture():
    return ('<p:pic><p:nvPicPr><p:cNvPr id="5" name="Picture 4" descr="A gradient"/><p:cNvPicPr><a:picLocks noChangeAspect="1"/>'
            '</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch>'
            '</p:blipFill><p:spPr><a:xfrm><a:off x="7620000" y="1825625"/><a:ext cx="3733800" cy="2800350"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def main(out):
    slides = []
    # 1: title slide
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="ctrTitle"/>', para("Quarterly Business Review")) +
                         slide_ph(3, "Subtitle 2", '<p:ph type="subTitle" idx="1"/>', para("Finance team · January 2024"))),
                   1, None))
    # 2: bullets at several levels
    body = (para("Revenue grew in every region") + para("North led with 12% growth", 1) +
            para("New contracts in the public sector", 2) + para("South recovered after a slow first quarter", 1) +
            para("Costs stayed within budget") + para("Travel down 8%", 1) +
            para("Hiring plan on track for the second half of the year, with two senior roles still open") +
            para("Next steps"))
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="title"/>', para("Highlights")) +
                         slide_ph(3, "Content Placeholder 2", '<p:ph idx="1"/>', body)), 2, None))
    # 3: picture beside text
    body3 = para("The picture on the right is placed beside the text") + para("It keeps its aspect", 1)
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="title"/>', para("A picture")) +
                         slide_ph(3, "Content Placeholder 2", '<p:ph idx="1"/>', body3,
                                  (838200, 1825625, 6400000, 4351338)) + picture()), 2, "image"))
    # 4: table
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="title"/>', para("Sales by region")) + table_frame()), 3, None))
    # 5: chart
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="title"/>', para("Sales chart")) + chart_frame()), 2, "chart"))
    # 6: grouped shapes
    slides.append((slide(slide_ph(2, "Title 1", '<p:ph type="title"/>', para("Process")) + group()), 3, None))

    n = len(slides)
    ids = "".join(f'<p:sldId id="{256 + i}" r:id="rId{i + 2}"/>' for i in range(n))
    default_style = ('<p:defaultTextStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>' +
                     "".join(other_lvl(i) for i in range(1, 10)) + '</p:defaultTextStyle>')
    presentation = (f'{HEAD}<p:presentation {NS} saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                    f'</p:sldMasterIdLst><p:sldIdLst>{ids}</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/>'
                    f'<p:notesSz cx="6858000" cy="9144000"/>{default_style}</p:presentation>')
    overrides = [("/ppt/presentation.xml", f"{CT}.presentationml.presentation.main+xml"),
                 ("/ppt/slideMasters/slideMaster1.xml", f"{CT}.presentationml.slideMaster+xml"),
                 ("/ppt/theme/theme1.xml", f"{CT}.theme+xml"),
                 ("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
                 ("/ppt/charts/chart1.xml", f"{CT}.drawingml.chart+xml")]
    overrides += [(f"/ppt/slideLayouts/slideLayout{i}.xml", f"{CT}.presentationml.slideLayout+xml") for i in (1, 2, 3)]
    overrides += [(f"/ppt/slides/slide{i}.xml", f"{CT}.presentationml.slide+xml") for i in range(1, n + 1)]
    types = (f'{HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>' +
             "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides) + '</Types>')
    core = (f'{HEAD}<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>Quarterly Business Review</dc:title>'
            '<dc:creator>Finance</dc:creator></cp:coreProperties>')
    parts = [("[Content_Types].xml", types),
             ("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")]).replace(
                 '</Relationships>', '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>')),
             ("docProps/core.xml", core),
             ("ppt/presentation.xml", presentation),
             ("ppt/_rels/presentation.xml.rels",
              rels([("rId1", "slideMaster", "slideMasters/slideMaster1.xml")] +
                   [(f"rId{i + 2}", "slide", f"slides/slide{i + 1}.xml") for i in range(n)] +
                   [(f"rId{n + 2}", "theme", "theme/theme1.xml")])),
             ("ppt/theme/theme1.xml", THEME),
             ("ppt/slideMasters/slideMaster1.xml", master()),
             ("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              rels([("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                    ("rId2", "slideLayout", "../slideLayouts/slideLayout2.xml"),
                    ("rId3", "slideLayout", "../slideLayouts/slideLayout3.xml"),
                    ("rId4", "theme", "../theme/theme1.xml")])),
             ("ppt/slideLayouts/slideLayout1.xml", layout_title()),
             ("ppt/slideLayouts/slideLayout2.xml", layout_content()),
             ("ppt/slideLayouts/slideLayout3.xml", layout_title_only()),
             ("ppt/charts/chart1.xml", chart_xml())]
    for i in (1, 2, 3):
        parts.append((f"ppt/slideLayouts/_rels/slideLayout{i}.xml.rels",
                      rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])))
    for i, (xml, lay, extra) in enumerate(slides, 1):
        parts.append((f"ppt/slides/slide{i}.xml", xml))
        items = [("rId1", "slideLayout", f"../slideLayouts/slideLayout{lay}.xml")]
        if extra == "image":
            items.append(("rId2", "image", "../media/image1.png"))
        if extra == "chart":
            items.append(("rId2", "chart", "../charts/chart1.xml"))
        parts.append((f"ppt/slides/_rels/slide{i}.xml.rels", rels(items)))
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(name, text.encode("utf-8"))
        z.writestr("ppt/media/image1.png", png(160, 120))


if __name__ == "__main__":
    main(sys.argv[1])
