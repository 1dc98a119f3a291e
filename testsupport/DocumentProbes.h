#pragma once
// Reading our printed and exported documents back with outside readers, as a user's programs
// would: pdftotext and pdfinfo for PDF, Python's openpyxl for xlsx (dumped to JSON).
#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace probes {

// The text layer of a PDF, in layout order.
inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    // Qt's PDF text map names a glyph shared by an ideograph and a Kangxi radical (工 and ⼯)
    // by the radical; compatibility normalisation reads them back as the ideographs.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// A word of a PDF's text layer with its box in points from the page's top-left corner.
struct PdfWord {
    int page = 0;      // 1-based
    QString text;
    QRectF box;
};

// Every word of a PDF as pdftotext -bbox places it.
inline QList<PdfWord> pdfWords(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    QList<PdfWord> words;
    int page = 0;
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (QRegularExpressionMatchIterator it = tag.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
        words.append({page, m.captured(5).normalized(QString::NormalizationForm_KC),
                      QRectF(QPointF(x1, y1), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Page sizes of a PDF in points, as pdfinfo gives them.
inline QList<QSizeF> pdfPageSizes(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("999"), pdf});
    if (!p.waitForFinished(30000))
        return {};
    QList<QSizeF> sizes;
    static const QRegularExpression line(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"));
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

// The pages of a PDF rendered by pdftoppm at `dpi`; empty when it does not read.
inline QList<QImage> pdfPageImages(const QString &pdf, int dpi)
{
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf,
                                         dir.filePath(QStringLiteral("page"))});
    if (!dir.isValid() || !p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QList<QImage> pages;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        pages.append(QImage(dir.filePath(f)));
    return pages;
}

// A seal's red on a rendered page (edges blended with the paper's white do not count).
inline bool isSealRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// The pixels of rendered pages that pass `ink`.
template <typename Ink>
int pixelsWhere(const QList<QImage> &pages, Ink ink)
{
    int n = 0;
    for (const QImage &page : pages)
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += ink(page.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// The columns of a rendered page where some pixel passes `ink`, left to right.
template <typename Ink>
QList<int> inkColumns(const QImage &page, Ink ink)
{
    QList<int> columns;
    for (int x = 0; x < page.width(); ++x) {
        for (int y = 0; y < page.height(); ++y) {
            if (ink(page.pixelColor(x, y))) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

// Page count of a PDF; -1 when it does not read.
inline int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The system's python when it carries openpyxl (a python earlier on PATH may not); empty else.
inline QString pythonWithOpenpyxl()
{
    static const QString found = [] {
        for (const QString &candidate : {QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}),
                                         QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
            if (!candidate.isEmpty()
                && QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

// Runs a Python `script` on `file` and reads the JSON object it prints; empty and `error` set
// when the script fails or prints no JSON.
inline QJsonObject pythonJson(const QString &python, const char *script, const QString &file, QString *error)
{
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    if (error)
        *error = parse.error == QJsonParseError::NoError ? QString() : parse.errorString();
    return doc.object();
}

// An xlsx file as openpyxl reads it:
// { "sheets": [ { "title", "state", "freeze", "cells": { "A1": { "v", "t" (openpyxl's data type:
//                 n number, s text, d date, f formula), "cached" (a formula's stored value),
//                 "fmt" (number format), "link" (a hyperlink's address), "locked", "fill", "bold",
//                 "underline", "border": "l,t,r,b styles" } },
//                 "merges": [...], "comments": { "B2": text },
//                 "validations": [ { "sqref", "type", "formula1", "showErrorMessage" } ],
//                 "page": { "paper", "orientation", "scale", "fitToPage", "fitToWidth",
//                           "fitToHeight", "margins": [l, r, t, b], "printArea", "hcenter",
//                           "header", "rowBreaks" } } ],
//   "names": { name: "reference" } }
// Only cells with a value, a fill, a border or an unlocked protection are listed. An empty
// object and `error` set when the file does not read.
inline QJsonObject readXlsx(const QString &file, QString *error = nullptr)
{
    static const char script[] = R"PY(
import sys, json, zipfile, posixpath, openpyxl
import xml.etree.ElementTree as ET
wb = openpyxl.load_workbook(sys.argv[1])
values = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {"sheets": [], "names": {}}
# openpyxl fills in attributes the file leaves out (an absent showErrorMessage reads as true);
# the validations' own attributes are read from the sheet parts themselves.
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
z = zipfile.ZipFile(sys.argv[1])
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).findall("p:Relationship", NS)}
parts = [posixpath.normpath(posixpath.join("xl", rels[s.get("{%s}id" % NS["r"])].lstrip("/").replace("xl/", "", 1)))
         for s in ET.fromstring(z.read("xl/workbook.xml")).find("m:sheets", NS)]
def validations(index):
    root = ET.fromstring(z.read(parts[index]))
    return [{"sqref": v.get("sqref"), "type": v.get("type"), "formula1": v.findtext("m:formula1", None, NS),
             "showErrorMessage": v.get("showErrorMessage") in ("1", "true")}
            for v in root.iter("{%s}dataValidation" % NS["m"])]
dn = wb.defined_names
items = dn.items() if hasattr(dn, "items") else [(d.name, d) for d in dn.definedName]
for name, d in items:
    out["names"][name] = d.attr_text
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
            b = c.border
            border = ",".join(str(getattr(b, s).style) if getattr(b, s) is not None else "None"
                              for s in ("left", "top", "right", "bottom"))
            unlocked = c.protection is not None and not c.protection.locked
            if c.value is None and fill is None and border == "None,None,None,None" and not unlocked:
                continue
            v = c.value
            if not isinstance(v, (int, float, str)) and v is not None:
                v = str(v)
            cells[c.coordinate] = {"v": v, "t": c.data_type, "fmt": c.number_format,
                                   "locked": bool(c.protection.locked), "fill": fill,
                                   "bold": bool(c.font.b), "underline": bool(c.font.u), "border": border,
                                   "link": c.hyperlink.target if c.hyperlink is not None else None}
            if c.data_type == "f":
                cached = values[ws.title][c.coordinate].value
                cells[c.coordinate]["cached"] = cached if isinstance(cached, (int, float, str)) or cached is None else str(cached)
    ps = ws.page_setup
    m = ws.page_margins
    page = {"paper": int(ps.paperSize) if ps.paperSize is not None else None,
            "orientation": ps.orientation, "scale": ps.scale,
            "fitToPage": bool(ws.sheet_properties.pageSetUpPr is not None and ws.sheet_properties.pageSetUpPr.fitToPage),
            "fitToWidth": ps.fitToWidth, "fitToHeight": ps.fitToHeight,
            "margins": [m.left, m.right, m.top, m.bottom],
            "printArea": ",".join(ws.print_area) if isinstance(ws.print_area, (list, tuple)) else ws.print_area,
            "hcenter": bool(ws.print_options.horizontalCentered),
            "header": ws.oddHeader.center.text if ws.oddHeader is not None else None,
            "rowBreaks": [brk.id for brk in ws.row_breaks.brk]}
    out["sheets"].append({
        "title": ws.title, "state": ws.sheet_state, "freeze": ws.freeze_panes, "cells": cells,
        "merges": sorted(str(r) for r in ws.merged_cells.ranges),
        "comments": {c.coordinate: c.comment.text for row in ws.iter_rows() for c in row if c.comment is not None},
        "validations": validations(wb.worksheets.index(ws)),
        "page": page})
print(json.dumps(out, ensure_ascii=False))
)PY";
    const QString python = pythonWithOpenpyxl();
    if (python.isEmpty()) {
        if (error)
            *error = QStringLiteral("python3 with openpyxl is missing");
        return {};
    }
    return pythonJson(python, script, file, error);
}

// A web page as Python's html.parser reads it (the parser a browser-like reader would use):
// { "title", "tags": [every start tag seen], "styleText": the <style> contents,
//   "sheets": [ { "label", "cols": [widths], "rows": [ [ { "text", "colspan", "rowspan",
//                 "css": { property: value } from the cell's classes, "href" } ] ],
//                 "images": [ { "alt", "style", "mime", "width", "height" } ] } ] }
// Picture sizes come from the PNG bytes of the data: URL. An empty object and `error` set when
// the page does not read.
inline QJsonObject readHtml(const QString &file, QString *error = nullptr)
{
    static const char script[] = R"PY(
import sys, json, re, base64, struct
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = {"title": "", "tags": [], "styleText": "", "sheets": []}
        self.stack = []
        self.cell = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.out["tags"].append(tag)
        self.stack.append(tag)
        sheets = self.out["sheets"]
        if tag == "section":
            sheets.append({"label": "", "cols": [], "rows": [], "images": []})
        elif tag == "col":
            sheets[-1]["cols"].append(int(re.search(r"width:(\d+)px", a.get("style", "")).group(1)))
            self.stack.pop()
        elif tag == "tr":
            sheets[-1]["rows"].append([])
        elif tag == "td":
            self.cell = {"text": "", "colspan": int(a.get("colspan", 1)), "rowspan": int(a.get("rowspan", 1)),
                         "classes": (a.get("class") or "").split(), "href": None}
            sheets[-1]["rows"][-1].append(self.cell)
        elif tag == "a" and self.cell is not None:
            self.cell["href"] = a.get("href")
        elif tag == "img":
            src = a.get("src", "")
            m = re.match(r"data:(image/[a-z+]+);base64,(.*)$", src, re.S)
            img = {"alt": a.get("alt"), "style": a.get("style"), "mime": m.group(1) if m else None}
            if m:
                data = base64.b64decode(m.group(2))
                if data[:8] == b"\x89PNG\r\n\x1a\n":
                    img["width"], img["height"] = struct.unpack(">II", data[16:24])
            sheets[-1]["images"].append(img)
            self.stack.pop()
        elif tag in ("meta", "br"):
            self.stack.pop()
    def handle_endtag(self, tag):
        if tag in self.stack:
            while self.stack.pop() != tag:
                pass
        if tag == "td":
            self.cell = None
    def handle_data(self, data):
        top = self.stack[-1] if self.stack else None
        if top == "title":
            self.out["title"] += data
        elif top == "style":
            self.out["styleText"] += data
        elif top == "h2":
            self.out["sheets"][-1]["label"] += data
        elif self.cell is not None:
            self.cell["text"] += data
p = Page()
p.feed(open(sys.argv[1], encoding="utf-8").read())
p.close()
rules = {}
for name, body in re.findall(r"\.([\w-]+)\{([^}]*)\}", p.out["styleText"]):
    decls = {}
    for d in re.split(r";(?=[a-z-]+:)", body):
        if ":" in d:
            k, v = d.split(":", 1)
            decls[k.strip()] = v.strip()
    rules[name] = decls
for s in p.out["sheets"]:
    for row in s["rows"]:
        for c in row:
            css = {}
            for cls in c.pop("classes"):
                css.update(rules.get(cls, {}))
            c["css"] = css
print(json.dumps(p.out, ensure_ascii=False))
)PY";
    return pythonJson(QStringLiteral("python3"), script, file, error);
}

} // namespace probes
