#include "CellImportExcel.h"

#include "CellBestFit.h"
#include "CellDateTime.h"
#include "CellImportPackage.h"
#include "SheetPainter.h"
#include "FormulaParser.h"
#include "FormulaRewrite.h"
#include "SheetTransfer.h"
#include "SheetUnits.h"

#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <orcus/spreadsheet/import_interface_view.hpp>

#include <freexl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#define XLS_CHILD_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XLS_CHILD_SANITIZED
#endif
#endif
#ifdef XLS_CHILD_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace cellctrl {

namespace iface = orcus::spreadsheet::iface;
using import::CellMore;
using import::CellRec;
using import::SheetRec;
namespace ss = orcus::spreadsheet;

namespace {

constexpr qint64 MaxImportFileSize = qint64(256) << 20;

QString damagedMessage(const QString &path)
{
    return QStringLiteral("文件“%1”已损坏，不能读入。").arg(path);
}

QString str(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// ---------------------------------------------------------------- what the file tells

struct FontRec {
    QString name;
    double size = 0;
    bool bold = false, italic = false, underline = false;
    std::optional<QRgb> color;
};

struct FillRec {
    bool solid = false;
    std::optional<QRgb> fg, bg;
};

struct BorderRec {
    int line[BorderSideCount] = {0, 0, 0, 0, 0, 0};
    std::optional<QRgb> color[BorderSideCount];
    double width[BorderSideCount] = {0, 0, 0, 0, 0, 0};
    bool solid[BorderSideCount] = {false, false, false, false, false, false};
};

struct XfRec {
    size_t font = 0, fill = 0, border = 0, numFmt = 0;
    bool hasNumFmt = false;
    int halign = 0, valign = 0;
};

int lineCode(ss::border_style_t s, double widthPt, bool &solidByWidth)
{
    using B = ss::border_style_t;
    solidByWidth = false;
    switch (s) {
    case B::hair: case B::thin: case B::double_thin: return LineThin;
    case B::medium: return LineMedium;
    case B::thick: case B::double_border: return LineThick;
    case B::dashed: case B::fine_dashed: return LineDash;
    case B::dotted: return LineDot;
    case B::dash_dot: return LineDashDot;
    case B::dash_dot_dot: return LineDashDotDot;
    case B::medium_dashed: return LineThickDash;
    case B::medium_dash_dot: case B::slant_dash_dot: return LineThickDashDot;
    case B::medium_dash_dot_dot: return LineThickDashDotDot;
    case B::solid:
        // a plain line whose weight the file gives as a width (OpenDocument)
        solidByWidth = true;
        return widthPt >= 2.0 ? LineThick : widthPt >= 1.0 ? LineMedium : LineThin;
    default: return 0;
    }
}

int sideOf(ss::border_direction_t d)
{
    using D = ss::border_direction_t;
    switch (d) {
    case D::left: return SideLeft;
    case D::top: return SideTop;
    case D::right: return SideRight;
    case D::bottom: return SideBottom;
    case D::diagonal: case D::diagonal_tl_br: return SideDiagDown;
    case D::diagonal_bl_tr: return SideDiagUp;
    default: return -1;
    }
}

double toPoints(double v, orcus::length_unit_t unit)
{
    using U = orcus::length_unit_t;
    switch (unit) {
    case U::inch: return v * 72.0;
    case U::centimeter: return v * 72.0 / 2.54;
    case U::millimeter: return v * 72.0 / 25.4;
    case U::twip: return v / 20.0;
    case U::pixel: return v * 72.0 / 96.0;
    default: return v;   // points
    }
}

// Sheet pixels (1/96 inch) of a width or height as the file gives it.
int toPixels(double v, orcus::length_unit_t unit)
{
    if (!std::isfinite(v) || v < 0)
        return -1;
    double px = 0;
    if (unit == orcus::length_unit_t::xlsx_column_digit)
        px = v * 7.0 + 5.0;   // digit widths of the standard 11-point font, plus the cell padding
    else
        px = toPoints(v, unit) * 96.0 / 72.0;
    return px > MaxLineSize ? MaxLineSize : int(std::lround(px));
}

// ---------------------------------------------------------------- orcus interfaces

class Strings : public iface::import_shared_strings
{
public:
    std::vector<QString> list;
    QString segments;
    size_t append(std::string_view s) override { list.push_back(str(s)); return list.size() - 1; }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments += str(s); }
    size_t commit_segments() override
    {
        list.push_back(segments);
        segments.clear();
        return list.size() - 1;
    }
};

class Styles : public iface::import_styles
{
public:
    std::vector<FontRec> fonts;
    std::vector<FillRec> fills;
    std::vector<BorderRec> borders;
    std::vector<XfRec> xfs;
    QHash<size_t, QString> numFmtCodes;   // by identifier
    std::vector<QString> numFmtByIndex;

    // font
    void set_font_count(size_t) override {}
    void set_font_bold(bool b) override { font_.bold = b; }
    void set_font_italic(bool b) override { font_.italic = b; }
    void set_font_name(std::string_view s) override { font_.name = str(s); }
    void set_font_size(double point) override { font_.size = point; }
    void set_font_underline(ss::underline_t e) override { font_.underline = e != ss::underline_t::none; }
    void set_font_underline_width(ss::underline_width_t) override {}
    void set_font_underline_mode(ss::underline_mode_t) override {}
    void set_font_underline_type(ss::underline_type_t e) override
    {
        if (e != ss::underline_type_t::none)
            font_.underline = true;
    }
    void set_font_underline_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void set_font_color(ss::color_elem_t, ss::color_elem_t r, ss::color_elem_t g, ss::color_elem_t b) override
    {
        font_.color = qRgb(r, g, b);
    }
    void set_strikethrough_style(ss::strikethrough_style_t) override {}
    void set_strikethrough_type(ss::strikethrough_type_t) override {}
    void set_strikethrough_width(ss::strikethrough_width_t) override {}
    void set_strikethrough_text(ss::strikethrough_text_t) override {}
    size_t commit_font() override
    {
        fonts.push_back(font_);
        font_ = FontRec();
        return fonts.size() - 1;
    }

    // fill
    void set_fill_count(size_t) override {}
    void set_fill_pattern_type(ss::fill_pattern_t fp) override { fill_.solid = fp == ss::fill_pattern_t::solid; }
    void set_fill_fg_color(ss::color_elem_t, ss::color_elem_t r, ss::color_elem_t g, ss::color_elem_t b) override
    {
        fill_.fg = qRgb(r, g, b);
    }
    void set_fill_bg_color(ss::color_elem_t, ss::color_elem_t r, ss::color_elem_t g, ss::color_elem_t b) override
    {
        fill_.bg = qRgb(r, g, b);
    }
    size_t commit_fill() override
    {
        fills.push_back(fill_);
        fill_ = FillRec();
        return fills.size() - 1;
    }

    // border
    void set_border_count(size_t) override {}
    void set_border_style(ss::border_direction_t dir, ss::border_style_t style) override
    {
        const int side = sideOf(dir);
        if (side < 0)
            return;
        bool byWidth = false;
        border_.line[side] = lineCode(style, border_.width[side], byWidth);
        border_.solid[side] = byWidth;
        if (dir == ss::border_direction_t::diagonal)
            border_.line[SideDiagUp] = border_.line[side];
    }
    void set_border_color(ss::border_direction_t dir, ss::color_elem_t, ss::color_elem_t r, ss::color_elem_t g,
                          ss::color_elem_t b) override
    {
        const int side = sideOf(dir);
        if (side >= 0)
            border_.color[side] = qRgb(r, g, b);
    }
    void set_border_width(ss::border_direction_t dir, double width, orcus::length_unit_t unit) override
    {
        const int side = sideOf(dir);
        if (side < 0)
            return;
        border_.width[side] = toPoints(width, unit);
        if (border_.solid[side]) {
            bool byWidth = false;
            border_.line[side] = lineCode(ss::border_style_t::solid, border_.width[side], byWidth);
        }
    }
    size_t commit_border() override
    {
        borders.push_back(border_);
        border_ = BorderRec();
        return borders.size() - 1;
    }

    // protection: the sheet's locks are the designer's own business
    void set_cell_hidden(bool) override {}
    void set_cell_locked(bool) override {}
    void set_cell_print_content(bool) override {}
    void set_cell_formula_hidden(bool) override {}
    size_t commit_cell_protection() override { return protections_++; }

    // number formats
    void set_number_format_count(size_t) override {}
    void set_number_format_identifier(size_t id) override { numId_ = id; }
    void set_number_format_code(std::string_view s) override { numCode_ = str(s); }
    size_t commit_number_format() override
    {
        if (numId_)
            numFmtCodes.insert(*numId_, numCode_);
        numFmtByIndex.push_back(numCode_);
        numId_.reset();
        numCode_.clear();
        return numFmtByIndex.size() - 1;
    }

    // cell formats
    void set_cell_xf_count(size_t) override {}
    void set_cell_style_xf_count(size_t) override {}
    void set_dxf_count(size_t) override {}
    void set_xf_font(size_t index) override { xf_.font = index; }
    void set_xf_fill(size_t index) override { xf_.fill = index; }
    void set_xf_border(size_t index) override { xf_.border = index; }
    void set_xf_protection(size_t) override {}
    void set_xf_number_format(size_t index) override
    {
        xf_.numFmt = index;
        xf_.hasNumFmt = true;
    }
    void set_xf_style_xf(size_t) override {}
    void set_xf_apply_alignment(bool) override {}
    void set_xf_horizontal_alignment(ss::hor_alignment_t a) override
    {
        using H = ss::hor_alignment_t;
        xf_.halign = a == H::left ? AlignLeft : a == H::right ? AlignRight
            : (a == H::center || a == H::distributed || a == H::justified) ? AlignHCenter : 0;
    }
    void set_xf_vertical_alignment(ss::ver_alignment_t a) override
    {
        using V = ss::ver_alignment_t;
        xf_.valign = a == V::top ? AlignTop : a == V::bottom ? AlignBottom
            : (a == V::middle || a == V::distributed || a == V::justified) ? AlignVCenter : 0;
    }
    size_t commit_cell_xf() override
    {
        xfs.push_back(xf_);
        xf_ = XfRec();
        return xfs.size() - 1;
    }
    size_t commit_cell_style_xf() override
    {
        xf_ = XfRec();
        return styleXfs_++;
    }
    size_t commit_dxf() override
    {
        xf_ = XfRec();
        return dxfs_++;
    }

    // named cell styles are not used
    void set_cell_style_count(size_t) override {}
    void set_cell_style_name(std::string_view) override {}
    void set_cell_style_xf(size_t) override {}
    void set_cell_style_builtin(size_t) override {}
    void set_cell_style_parent_name(std::string_view) override {}
    size_t commit_cell_style() override { return cellStyles_++; }

private:
    FontRec font_;
    FillRec fill_;
    BorderRec border_;
    XfRec xf_;
    std::optional<size_t> numId_;
    QString numCode_;
    size_t protections_ = 0, styleXfs_ = 0, dxfs_ = 0, cellStyles_ = 0;
};

class SheetProps : public iface::import_sheet_properties
{
public:
    explicit SheetProps(SheetRec &s) : s_(s) {}
    // The reader gives a column range one column at a time: a range past the last column any
    // sheet has (up to 2^31 in a damaged file) would hold the program up for minutes.
    static void checkColumn(ss::col_t col)
    {
        if (col >= MaxCols)
            throw std::out_of_range("a column past the last of a sheet");
    }
    void set_column_width(ss::col_t col, double width, orcus::length_unit_t unit) override
    {
        checkColumn(col);
        const int px = toPixels(width, unit);
        if (col >= 0 && col < MaxCols - 1 && px >= 0)
            s_.colWidths.insert(col + 1, px);
    }
    void set_column_hidden(ss::col_t col, bool hidden) override
    {
        checkColumn(col);
        if (hidden && col >= 0 && col < MaxCols - 1)
            s_.hiddenCols.insert(col + 1);
    }
    void set_row_height(ss::row_t row, double height, orcus::length_unit_t unit) override
    {
        const int px = toPixels(height, unit);
        if (row >= 0 && row < MaxRows - 1 && px >= 0)
            s_.rowHeights.insert(row + 1, px);
    }
    void set_row_hidden(ss::row_t row, bool hidden) override
    {
        if (hidden && row >= 0 && row < MaxRows - 1)
            s_.hiddenRows.insert(row + 1);
    }
    void set_merge_cell_range(const ss::range_t &r) override
    {
        const CellRange m = CellRange(r.first.column + 1, r.first.row + 1, r.last.column + 1, r.last.row + 1).normalized();
        if (m.col1 >= 1 && m.row1 >= 1 && m.col2 < MaxCols && m.row2 < MaxRows && !m.isSingleCell()) {
            s_.merges.append(m);
            s_.maxRow = std::max(s_.maxRow, m.row2 - 1);
            s_.maxCol = std::max(s_.maxCol, m.col2 - 1);
        }
    }

private:
    SheetRec &s_;
};

// OpenDocument formulas ("of:=SUM([.A1:.B2];[$Sheet2.C3])") as A1 formulas.
QString fromOpenDocument(QString f)
{
    if (f.startsWith(QStringLiteral("of:")))
        f.remove(0, 3);
    if (f.startsWith(u'='))
        f.remove(0, 1);
    // whole columns and rows ("[.A:.A]", "[.1:.1]") too, which the engine then refuses by name
    static const QRegularExpression ref(QStringLiteral("\\[\\$?'?([^\\].']*)'?\\.(\\$?[A-Za-z]*\\$?\\d*)(?::\\$?'?([^\\].']*)'?\\.(\\$?[A-Za-z]*\\$?\\d*))?\\]"));
    QString out;
    qsizetype at = 0;
    auto it = ref.globalMatch(f);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += f.mid(at, m.capturedStart() - at);
        QString sheet = m.captured(1);
        QString a = m.captured(2);
        if (!sheet.isEmpty())
            a = (sheet.contains(u' ') || sheet.contains(u'-') ? u'\'' + sheet + u'\'' : sheet) + u'!' + a;
        if (!m.captured(4).isEmpty())
            a += u':' + m.captured(4);
        out += a;
        at = m.capturedEnd();
    }
    out += f.mid(at);
    // argument separators outside quoted texts
    bool quoted = false;
    for (QChar &ch : out) {
        if (ch == u'"')
            quoted = !quoted;
        else if (ch == u';' && !quoted)
            ch = u',';
    }
    return out;
}

class Formula : public iface::import_formula
{
public:
    explicit Formula(SheetRec &s, std::map<size_t, std::tuple<QString, int, int>> &shared)
        : s_(s), shared_(shared) {}
    void set_position(ss::row_t row, ss::col_t col) override { row_ = row; col_ = col; }
    void set_formula(ss::formula_grammar_t grammar, std::string_view formula) override
    {
        text_ = str(formula);
        if (grammar == ss::formula_grammar_t::ods || text_.startsWith(QStringLiteral("of:")))
            text_ = fromOpenDocument(text_);
        else if (text_.startsWith(u'='))
            text_.remove(0, 1);
    }
    void set_shared_formula_index(size_t index) override { sharedIndex_ = index; }
    void set_result_string(std::string_view value) override
    {
        result_ = str(value);
        number_.reset();
        hasResult_ = textResult_ = true;
    }
    void set_result_value(double value) override
    {
        // an empty value element reads as no number: the file saved no value
        if (!std::isfinite(value))
            return;
        number_ = value;
        result_.clear();
        hasResult_ = true;
        textResult_ = false;
    }
    void set_result_bool(bool value) override
    {
        result_ = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        number_.reset();
        hasResult_ = textResult_ = true;
    }
    void set_result_empty() override {}
    void commit() override
    {
        if (sharedIndex_) {
            auto it = shared_.find(*sharedIndex_);
            if (!text_.isEmpty() && it == shared_.end())
                shared_[*sharedIndex_] = {text_, row_, col_};
            else if (text_.isEmpty() && it != shared_.end())
                text_ = formula::shiftFormula(std::get<0>(it->second), col_ - std::get<2>(it->second),
                                              row_ - std::get<1>(it->second));
        }
        if (row_ >= 0 && col_ >= 0 && row_ < MaxRows - 1 && col_ < MaxCols - 1) {
            CellRec &c = s_.at(row_, col_);
            c.kind = CellRec::Formula;
            s_.moreOf(c).formula = text_;
            c.isDate = false;
            c.number = number_.value_or(0);
            c.text = number_ ? QString() : result_;
            c.hasResult = hasResult_;
            c.textResult = hasResult_ && !number_;
        }
        text_.clear();
        result_.clear();
        number_.reset();
        hasResult_ = textResult_ = false;
        sharedIndex_.reset();
        row_ = col_ = -1;
    }

private:
    SheetRec &s_;
    std::map<size_t, std::tuple<QString, int, int>> &shared_;
    int row_ = -1, col_ = -1;
    QString text_, result_;
    std::optional<double> number_;
    bool hasResult_ = false, textResult_ = false;
    std::optional<size_t> sharedIndex_;
};

// A defined name as the file gives it; resolved once every sheet is known.
struct NameRec {
    QString name, expression;
    int scope = -1;       // the sheet a local name belongs to; -1 for the workbook's
    int baseSheet = -1;   // the sheet the file says the expression is read from, if any
};

class NamedExpressions : public iface::import_named_expression
{
public:
    NamedExpressions(std::vector<NameRec> &names, int scope) : names_(names), scope_(scope) {}
    void set_base_position(const ss::src_address_t &pos) override { base_ = pos.sheet; }
    void set_named_expression(std::string_view name, std::string_view expression) override
    {
        name_ = str(name);
        expression_ = str(expression);
    }
    void set_named_range(std::string_view name, std::string_view range) override { set_named_expression(name, range); }
    void commit() override
    {
        if (!name_.isEmpty())
            names_.push_back({name_, expression_, scope_, base_});
        name_.clear();
        expression_.clear();
        base_ = -1;
    }

private:
    std::vector<NameRec> &names_;
    int scope_;
    int base_ = -1;
    QString name_, expression_;
};

class SheetView : public iface::import_sheet_view
{
public:
    explicit SheetView(SheetRec &s) : s_(s) {}
    void set_sheet_active() override {}
    void set_split_pane(double, double, const ss::address_t &, ss::sheet_pane_t) override {}
    void set_frozen_pane(ss::col_t cols, ss::row_t rows, const ss::address_t &, ss::sheet_pane_t) override
    {
        s_.frozenCols = std::clamp(int(cols), 0, MaxCols - 2);
        s_.frozenRows = std::clamp(int(rows), 0, MaxRows - 2);
    }
    void set_selected_range(ss::sheet_pane_t, ss::range_t) override {}

private:
    SheetRec &s_;
};

class SheetHandler : public iface::import_sheet
{
public:
    SheetHandler(SheetRec &s, const Strings &strings, std::vector<NameRec> &names, int index)
        : s_(s), strings_(strings), props_(s), view_(s), names_(names, index), formula_(s, shared_) {}
    iface::import_sheet_properties *get_sheet_properties() override { return &props_; }
    iface::import_sheet_view *get_sheet_view() override { return &view_; }
    iface::import_named_expression *get_named_expression() override { return &names_; }
    iface::import_formula *get_formula() override { return &formula_; }

    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        const QString t = str(s);
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok)
            set_value(row, col, v);
        else
            setText(row, col, t);
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override
    {
        setText(row, col, sindex < strings_.list.size() ? strings_.list[sindex] : QString());
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        if (CellRec *c = at(row, col)) {
            c->kind = CellRec::Number;
            c->number = value;
            c->text.clear();
        }
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        setText(row, col, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override
    {
        const QDateTime moment(QDate(year, month, day), QTime(0, 0).addMSecs(qint64(std::lround(
            ((hour * 60.0 + minute) * 60.0 + second) * 1000.0))));
        if (!moment.isValid())
            return;
        if (CellRec *c = at(row, col)) {
            c->kind = CellRec::Number;
            c->number = toOleDate(moment);
            c->isDate = true;
            c->text.clear();
        }
    }
    void set_format(ss::row_t row, ss::col_t col, size_t xf) override
    {
        if (CellRec *c = at(row, col, false)) {
            c->xf = xf;
            c->hasXf = true;
        }
    }
    void set_format(ss::row_t row1, ss::col_t col1, ss::row_t row2, ss::col_t col2, size_t xf) override
    {
        // Whole rows or columns formatted: only cells that hold something take it. The walk
        // covers the rows of the range only (a sheet may format each of its rows).
        s_.budget.poll();
        s_.cells.settle();
        for (auto it = s_.cells.lowerBound({row1, 0}); it != s_.cells.end() && it->first.first <= row2; ++it) {
            CellRec &c = it->second;
            if (it->first.second >= col1 && it->first.second <= col2 && !c.hasXf) {
                c.xf = xf;
                c.hasXf = true;
            }
        }
    }
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override
    {
        const CellRec *found = s_.cells.find({row, col});
        if (!found)
            return;
        const CellRec source = *found;
        const CellMore more = s_.moreOf(source);
        for (ss::row_t r = row + 1; r <= row + size && r < MaxRows - 1; ++r) {
            if (CellRec *c = at(r, col)) {
                *c = source;
                c->more = 0;
                if (source.more)
                    s_.moreOf(*c) = more;
            }
        }
    }
    ss::range_size_t get_sheet_size() const override { return {MaxRows - 1, MaxCols - 1}; }

private:
    CellRec *at(int row, int col, bool content = true)
    {
        if (row < 0 || col < 0 || row >= MaxRows - 1 || col >= MaxCols - 1)
            return nullptr;
        return &s_.at(row, col, content);
    }
    void setText(int row, int col, const QString &text)
    {
        if (CellRec *c = at(row, col)) {
            c->kind = CellRec::Text;
            c->text = text;
        }
    }

    SheetRec &s_;
    const Strings &strings_;
    SheetProps props_;
    SheetView view_;
    NamedExpressions names_;
    std::map<size_t, std::tuple<QString, int, int>> shared_;
    Formula formula_;
};

class Settings : public iface::import_global_settings
{
public:
    QDate origin = QDate(1899, 12, 30);
    ss::formula_grammar_t grammar = ss::formula_grammar_t::xlsx;
    void set_origin_date(int y, int m, int d) override { origin = QDate(y, m, d); }
    void set_default_formula_grammar(ss::formula_grammar_t g) override { grammar = g; }
    ss::formula_grammar_t get_default_formula_grammar() const override { return grammar; }
    void set_character_set(orcus::character_set_t) override {}
};

// A cell or range reference as a file writes it, in either notation: A1 ("B2", "$A$1",
// "Sheet2!A1:D4", "'Sheet 2'!$A$1") or OpenDocument ("$Sheet1.$B$1", "$'Sheet 1'.A1",
// "[.A1:.B2]", "$表.$A$3:.$B$4", the second corner's empty sheet meaning the first's).
// Positions are 0-based; `sheet` is empty when the reference names none.
struct Reference {
    QString sheet;
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
};

// The position of the first of `chars` outside quotes ('...' and "..."), or -1; `last` looks
// for the last one.
qsizetype findUnquoted(QStringView s, QStringView chars, bool last = false)
{
    qsizetype found = -1;
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'\'' || ch == u'"') {
            quote = ch;
        } else if (chars.contains(ch)) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

QString unquotedSheet(QString s)
{
    if (s.startsWith(u'$'))
        s.remove(0, 1);
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return s;
}

// One corner: an optional sheet and a cell ("B2", "$B$2"). False for anything else (a whole
// column or row, a name, an error value).
bool parseCorner(QStringView s, bool openDocument, QString &sheet, bool &hasSheet, int &col, int &row)
{
    const qsizetype split = findUnquoted(s, openDocument ? u"." : u"!", true);
    hasSheet = split >= 0;
    if (hasSheet)
        sheet = unquotedSheet(s.left(split).toString());
    const QString cell = s.mid(split + 1).toString();
    static const QRegularExpression form(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})$"));
    const QRegularExpressionMatch m = form.match(cell);
    if (!m.hasMatch())
        return false;
    col = 0;
    for (QChar ch : m.captured(1).toUpper())
        col = col * 26 + (ch.unicode() - u'A' + 1);
    --col;
    row = m.captured(2).toInt() - 1;
    return row >= 0 && col >= 0;
}

std::optional<Reference> parseReference(QString s)
{
    s = s.trimmed();
    if (s.startsWith(QStringLiteral("of:")))
        s.remove(0, 3);
    if (s.startsWith(u'='))
        s.remove(0, 1);
    if (s.startsWith(u'[') && s.endsWith(u']'))
        s = s.mid(1, s.size() - 2);
    if (s.isEmpty())
        return std::nullopt;
    // OpenDocument puts the sheet before a dot; A1 notation has no dot outside a quoted sheet.
    const bool openDocument = findUnquoted(s, u"!") < 0 && findUnquoted(s, u".") >= 0;
    const qsizetype colon = findUnquoted(s, u":");
    Reference r;
    bool hasSheet = false, secondHasSheet = false;
    QString secondSheet;
    const QStringView text(s);
    if (!parseCorner(colon < 0 ? text : text.left(colon), openDocument, r.sheet, hasSheet, r.col1, r.row1))
        return std::nullopt;
    r.col2 = r.col1;
    r.row2 = r.row1;
    if (colon >= 0) {
        if (!parseCorner(text.mid(colon + 1), openDocument, secondSheet, secondHasSheet, r.col2, r.row2))
            return std::nullopt;
        // a range across sheets is no range of one sheet
        if (secondHasSheet && !secondSheet.isEmpty() && hasSheet && secondSheet != r.sheet)
            return std::nullopt;
        if (!hasSheet && secondHasSheet)
            r.sheet = secondSheet;
    }
    return r;
}

// The sheet of the file with that name, or -1.
int sheetNamed(const import::SheetRecs &sheets, const QString &name)
{
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i]->name == name)
            return int(i);
    return -1;
}

// Cell addresses as the reader asks for them, in either notation.
class Resolver : public iface::import_reference_resolver
{
public:
    explicit Resolver(const import::SheetRecs &sheets) : sheets_(sheets) {}
    ss::src_address_t resolve_address(std::string_view address) override { return resolve_range(address).first; }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        // The reader asks for the address of every cell ("B7"): that form is read at once.
        if (const std::optional<ss::src_address_t> a = plainAddress(range))
            return {*a, *a};
        const std::optional<Reference> r = parseReference(str(range));
        if (!r)
            throw std::invalid_argument("not a cell address");
        const ss::sheet_t sheet = std::max(0, sheetNamed(sheets_, r->sheet));
        return {{sheet, r->row1, r->col1}, {sheet, r->row2, r->col2}};
    }

private:
    static std::optional<ss::src_address_t> plainAddress(std::string_view a)
    {
        size_t i = 0;
        int col = 0, row = 0;
        for (; i < a.size() && i < 3 && a[i] >= 'A' && a[i] <= 'Z'; ++i)
            col = col * 26 + (a[i] - 'A' + 1);
        const size_t letters = i;
        for (; i < a.size() && i - letters < 7 && a[i] >= '0' && a[i] <= '9'; ++i)
            row = row * 10 + (a[i] - '0');
        if (letters == 0 || i == letters || i != a.size() || row < 1)
            return std::nullopt;
        return ss::src_address_t{0, row - 1, col - 1};
    }

    const import::SheetRecs &sheets_;
};

class Factory : public iface::import_factory
{
public:
    explicit Factory(import::ReadBudget &b) : budget(b) {}
    import::ReadBudget &budget;
    import::SheetRecs sheets;
    std::vector<NameRec> names;
    Strings strings;
    Styles styles;
    Settings settings;

    iface::import_global_settings *get_global_settings() override { return &settings; }
    iface::import_shared_strings *get_shared_strings() override { return &strings; }
    iface::import_styles *get_styles() override { return &styles; }
    iface::import_reference_resolver *get_reference_resolver(ss::formula_ref_context_t) override { return &resolver_; }
    iface::import_named_expression *get_named_expression() override { return &names_; }
    iface::import_sheet *append_sheet(ss::sheet_t, std::string_view name) override
    {
        budget.poll();
        if (sheets.size() >= size_t(MaxSheets))
            budget.stop(import::ReadStopped::TooManySheets);
        sheets.push_back(std::make_unique<SheetRec>(budget));
        sheets.back()->name = str(name);
        handlers_.push_back(std::make_unique<SheetHandler>(*sheets.back(), strings, names, int(sheets.size() - 1)));
        return handlers_.back().get();
    }
    iface::import_sheet *get_sheet(std::string_view name) override
    {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i]->name == str(name))
                return handlers_[i].get();
        return nullptr;
    }
    iface::import_sheet *get_sheet(ss::sheet_t index) override
    {
        return index >= 0 && size_t(index) < handlers_.size() ? handlers_[size_t(index)].get() : nullptr;
    }
    void finalize() override {}

private:
    std::vector<std::unique_ptr<SheetHandler>> handlers_;
    Resolver resolver_{sheets};
    NamedExpressions names_{names, -1};
};

// ---------------------------------------------------------------- number formats

// Excel's built-in number formats that forms use, by identifier.
QString builtinNumberFormat(size_t id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("yyyy-m-d");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-m-d h:mm");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 57: return QStringLiteral("yyyy\"年\"m\"月\"");
    case 58: return QStringLiteral("m\"月\"d\"日\"");
    default: return {};
    }
}

// The number kind, decimals, separator and date or time style a format code stands for.
void applyNumberFormat(const QString &input, CellFormat &f)
{
    QString code = input.section(u';', 0, 0);
    // quoted texts and escapes say nothing about the kind, except the Chinese date words
    QString bare;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') {
            quoted = !quoted;
            continue;
        }
        if (ch == u'\\' && i + 1 < code.size()) {
            bare += code[++i];
            continue;
        }
        if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            if (end > i) {
                i = end;
                continue;
            }
        }
        // quoted texts count only for the Chinese date words and a percent sign
        if (!quoted)
            bare += ch.toLower();
        else if (ch.unicode() >= 0x80 || ch == u'%')
            bare += ch;
    }
    if (bare.isEmpty() || bare == QStringLiteral("general") || bare == QStringLiteral("@"))
        return;
    const bool hasDate = bare.contains(u'y') || bare.contains(u'd') || (bare.contains(u'm') && !bare.contains(u'h') && !bare.contains(u's'));
    const bool hasTime = bare.contains(u'h') || bare.contains(u's');
    if (hasDate) {
        f.numType = NumDate;
        const bool chinese = bare.contains(u'年') || bare.contains(u'月');
        // year, month and day in this order, the month and day with two digits
        const qsizetype y = bare.indexOf(QStringLiteral("yyyy")), m = bare.indexOf(u'm'), d = bare.indexOf(u'd');
        const bool fullDate = y >= 0 && y < m && m < d && !hasTime;
        const bool twoDigits = bare.contains(QStringLiteral("mm")) && bare.contains(QStringLiteral("dd"));
        if (chinese && fullDate && twoDigits)
            f.dateStyle = 25;
        else if (chinese)
            f.dateStyle = bare.contains(u'y') ? (bare.contains(u'd') ? 12 : 13) : 14;
        else if (fullDate && !bare.contains(QStringLiteral("mmm")) && bare.contains(u'/'))
            f.dateStyle = twoDigits ? 24 : 23;
        else if (fullDate && !bare.contains(QStringLiteral("mmm")) && twoDigits)
            f.dateStyle = 22;
        else if (bare.contains(QStringLiteral("mmmm")))
            f.dateStyle = 21;
        else if (bare.contains(QStringLiteral("mmm")))
            f.dateStyle = bare.contains(u'd') ? (bare.contains(u'y') ? 18 : 17) : 20;
        else if (hasTime)
            f.dateStyle = bare.contains(u's') ? 2 : 4;
        else
            f.dateStyle = bare.contains(QStringLiteral("yyyy")) || !bare.contains(u'y') ? 1 : 5;
        return;
    }
    if (hasTime) {
        f.numType = NumTime;
        const bool ampm = bare.contains(QStringLiteral("am/pm"));
        const bool chinese = bare.contains(u'时');
        const bool seconds = bare.contains(u's');
        f.timeStyle = chinese ? (seconds ? 6 : 5) : ampm ? (seconds ? 4 : 2) : (seconds ? 3 : 1);
        return;
    }
    const qsizetype dot = bare.indexOf(u'.');
    int decimals = 0;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < bare.size() && (bare[i] == u'0' || bare[i] == u'#'); ++i)
            ++decimals;
    }
    if (bare.contains(u'%')) {
        f.numType = NumPercent;
        f.decimals = decimals;
    } else if (bare.contains(u'e') && bare.contains(u'+')) {
        f.numType = NumScientific;
        f.decimals = decimals;
    } else if (bare.contains(u'0') || bare.contains(u'#')) {
        f.numType = bare.contains(u'¥') || bare.contains(u'￥') ? NumCurrency : NumNumber;
        f.decimals = decimals;
        f.separator = bare.contains(u',') ? SeparatorOn : SeparatorOff;
    }
}

// ---------------------------------------------------------------- building the workbook

class Builder
{
public:
    Builder(Workbook &book, const Styles &styles) : book_(book), styles_(styles) {}

    CellFormat format(const CellRec &c, ss::formula_grammar_t grammar, const QString &numberCode = QString())
    {
        const size_t xf = c.hasXf ? c.xf : 0;
        auto it = formats_.find(xf);
        if (it == formats_.end())
            it = formats_.insert(xf, make(xf, grammar));
        CellFormat f = *it;
        if (!numberCode.isEmpty())
            applyNumberFormat(numberCode, f);
        if (c.isDate && f.numType != NumDate && f.numType != NumTime) {
            f.numType = NumDate;
            f.dateStyle = 1;
        }
        return f;
    }

private:
    int color(std::optional<QRgb> rgb, bool blackIsDefault)
    {
        if (!rgb || (blackIsDefault && (*rgb & 0xFFFFFF) == 0))
            return -1;
        return book_.findColorIndex(QColor::fromRgb(*rgb), true);
    }

    CellFormat make(size_t xf, ss::formula_grammar_t grammar)
    {
        CellFormat f;
        if (xf >= styles_.xfs.size())
            return f;
        const XfRec &x = styles_.xfs[xf];
        if (x.font < styles_.fonts.size()) {
            const FontRec &font = styles_.fonts[x.font];
            if (!font.name.isEmpty())
                f.font = book_.findFontIndex(font.name, true);
            if (font.size > 0)
                f.fontSize = std::clamp(int(std::lround(font.size)), 1, MaxFontSize);
            f.fontStyle = (font.bold ? FontBold : 0) | (font.italic ? FontItalic : 0) | (font.underline ? FontUnderline : 0);
            f.textColor = color(font.color, true);
        }
        if (x.fill < styles_.fills.size()) {
            const FillRec &fill = styles_.fills[x.fill];
            if (fill.solid)
                f.backColor = color(fill.fg ? fill.fg : fill.bg, false);
        }
        if (x.border < styles_.borders.size()) {
            const BorderRec &b = styles_.borders[x.border];
            for (int side = 0; side < BorderSideCount; ++side) {
                f.border[side] = b.line[side];
                if (b.line[side] > LineNone)
                    f.borderColor[side] = color(b.color[side], true);
            }
        }
        // A file's cell without a vertical alignment sits at the bottom, as spreadsheets show it.
        f.align = x.halign | (x.valign ? x.valign : AlignBottom);
        if (x.hasNumFmt) {
            QString code = styles_.numFmtCodes.value(x.numFmt);
            if (code.isEmpty() && grammar != ss::formula_grammar_t::xlsx && x.numFmt < styles_.numFmtByIndex.size())
                code = styles_.numFmtByIndex[x.numFmt];
            if (code.isEmpty())
                code = builtinNumberFormat(x.numFmt);
            applyNumberFormat(code, f);
        }
        return f;
    }

    Workbook &book_;
    const Styles &styles_;
    QHash<size_t, CellFormat> formats_;
};

// A defined name placed on a sheet of the new workbook (1-based range).
struct PlacedName {
    QString name;
    int sheet = 0;
    CellRange range;
};

// The defined names of the file that the workbook can hold: one cell or one block of one sheet,
// within the sheet's limits, each name once. Excel's own names (print areas, filters) are no
// names of the form. The others are listed in `leftOut` with the reason.
std::vector<PlacedName> placeNames(const Factory &factory, QStringList &leftOut)
{
    std::vector<PlacedName> placed;
    QSet<QString> taken;
    for (const NameRec &n : factory.names) {
        auto refuse = [&](const QString &why) {
            leftOut << QStringLiteral("%1（%2）：%3").arg(n.name, n.expression, why);
        };
        if (n.name.startsWith(QStringLiteral("_xlnm."), Qt::CaseInsensitive)) {
            refuse(QStringLiteral("Excel的内部名称（如打印区域），不作为名称读入"));
            continue;
        }
        if (n.name.size() > MaxNameLength) {
            refuse(QStringLiteral("名称太长"));
            continue;
        }
        const std::optional<Reference> ref = parseReference(n.expression);
        if (!ref) {
            refuse(QStringLiteral("不是一个单元格或一个区域"));
            continue;
        }
        int sheet = n.scope >= 0 ? n.scope : (n.baseSheet >= 0 ? n.baseSheet : 0);
        if (!ref->sheet.isEmpty())
            sheet = sheetNamed(factory.sheets, ref->sheet);
        if (sheet < 0 || size_t(sheet) >= factory.sheets.size()) {
            refuse(QStringLiteral("引用的表页不存在"));
            continue;
        }
        const CellRange range = CellRange(ref->col1 + 1, ref->row1 + 1, ref->col2 + 1, ref->row2 + 1).normalized();
        if (range.col2 >= MaxCols || range.row2 >= MaxRows) {
            refuse(QStringLiteral("超出表格的范围"));
            continue;
        }
        if (taken.contains(nameKey(n.name))) {
            refuse(QStringLiteral("与前面的名称重名"));
            continue;
        }
        taken.insert(nameKey(n.name));
        placed.push_back({n.name, sheet, range});
    }
    return placed;
}

QString cellPlace(const QString &label, int col, int row)
{
    return label + u'!' + formula::cellAddressText(col, row);
}

// How tall a line of text is in one font, character by character: a line is as tall as the
// highest ascent and the deepest descent of the fonts its characters are shown in (the font
// asked for, or one standing in for a character it lacks). Each character is measured once, on
// its own and after a Chinese character (a sign shared by scripts takes the font of the text
// around it), and the larger of the two counts.
class LineMeasure
{
public:
    explicit LineMeasure(const QFont &font) : font_(font) {}

    // The height of one line holding `text`; -1 when it cannot be told character by character
    // (a line break or another control character, a character outside the basic plane).
    qreal lineHeight(QStringView text)
    {
        qreal ascent = 0, descent = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || u == 0x7F || ch.isSurrogate())
                return -1;
            Extent &m = u < 0x80 ? ascii_[u] : others_[u];
            if (m.ascent < 0) {
                const Extent alone = measure(QString(ch)), after = measure(QStringLiteral("国") + ch);
                m = {std::max(alone.ascent, after.ascent), std::max(alone.descent, after.descent)};
            }
            ascent = std::max(ascent, m.ascent);
            descent = std::max(descent, m.descent);
        }
        return ascent + descent;
    }
    qreal chineseLine() { return lineHeight(u"国"); }

private:
    struct Extent {
        qreal ascent = -1, descent = -1;   // -1: not measured yet
    };
    Extent measure(const QString &text) const
    {
        QTextLayout layout(text, font_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 20);
        layout.endLayout();
        return {line.ascent(), line.descent()};
    }

    QFont font_;
    std::array<Extent, 0x80> ascii_;
    QHash<char16_t, Extent> others_;
};

// A row the file gives no height is as tall as its tallest text needs, as spreadsheet programs
// show it: a form's large title would otherwise be cut in half. That is "best fit" for such a
// row (autoRowHeight), which lays out the text of every cell; here a row whose every cell holds
// one line no taller than a line of Chinese in the plain font is seen to keep the default height
// from the fonts' measures alone (whether a cell is merged or how wide it is matters only to
// wrapped texts), and only the other rows are laid out.
void growRows(WorkbookData &d, const Factory &factory, const CellFormat &plain)
{
    // the fonts of the cells, from a workbook with the palettes only
    Workbook palettes;
    {
        WorkbookData fonts = Workbook::blankData();
        fonts.fonts = d.fonts;
        palettes.replaceData(std::move(fonts));
    }
    std::map<std::tuple<int, int, int>, std::unique_ptr<LineMeasure>> measures;
    auto measureOf = [&](const CellFormat &f) -> LineMeasure & {
        std::unique_ptr<LineMeasure> &m = measures[{f.font, f.fontSize, f.fontStyle}];
        if (!m)
            m = std::make_unique<LineMeasure>(SheetPainter::cellFont(palettes, f, 1.0));
        return *m;
    };
    const qreal limit = measureOf(plain).chineseLine();
    // Numbers shown plainly are digits and signs, which fit when these do.
    static const QString digits = QStringLiteral("0123456789+-.,E%#");
    std::unique_ptr<Workbook> measured;   // made when the first row needs laying out
    for (size_t si = 0; si < factory.sheets.size(); ++si) {
        const SheetRec &rec = *factory.sheets[si];
        const int sheet = int(si);
        const Sheet &s = d.sheets[sheet];
        QMap<int, int> grown;
        for (const CellStore::Row entry : s.cells.rows()) {
            factory.budget.poll();
            if (rec.rowHeights.contains(entry.row))
                continue;
            const bool plainLines = std::all_of(entry.cells.begin(), entry.cells.end(), [&](const CellSlot &slot) {
                       const CellFormat &f = d.styles[slot.style];
                       if ((f.textStyle & TextWrap) || s.cells.hasExtras(slot))
                           return false;
                       LineMeasure &m = measureOf(f);
                       qreal height = 0;
                       if (slot.text)
                           height = m.lineHeight(s.cells.text(slot));
                       else if (slot.hasNumber())
                           height = (f.numType == NumGeneral || f.numType == NumNumber || f.numType == NumPercent
                                     || f.numType == NumScientific)
                               ? m.lineHeight(digits) : m.lineHeight(formatNumber(slot.value, f));
                       return height >= 0 && height <= limit;
                   });
            if (plainLines)
                continue;
            if (!measured) {
                measured = std::make_unique<Workbook>();
                measured->replaceData(d);
            }
            if (const int height = autoRowHeight(*measured, sheet, entry.row, plain); height > DefaultRowHeight)
                grown.insert(entry.row, height);
        }
        if (!grown.isEmpty())
            d.sheets[sheet].rowHeights.insert(grown);
    }
}

// The messages of a reading that stopped at a limit.
QString tooManySheetsMessage(qint64 count)
{
    return count > MaxSheets
        ? QStringLiteral("文件中有%1个工作表，超过了一个表格最多能有的%2个，不能读入。").arg(count).arg(MaxSheets)
        : QStringLiteral("文件中的工作表超过了一个表格最多能有的%1个，不能读入。").arg(MaxSheets);
}

QString tooManyCellsMessage(qint64 count)
{
    return count > MaxStoredCells
        ? QStringLiteral("文件中的单元格太多（%1个，一个表格最多能有%2个），不能读入。").arg(count).arg(MaxStoredCells)
        : QStringLiteral("文件中的单元格太多（超过了一个表格最多能有的%1个），不能读入。").arg(MaxStoredCells);
}

// The workbook a file's sheets are built in: as many sheets as the file has, with the file's
// names for them (made unique), sizes, frozen panes, column widths, row heights, hidden rows
// and columns, merges and defined names. The cells come later, straight into the stores.
class WorkbookFrame
{
public:
    WorkbookFrame(const Factory &factory, Builder &builder, const CellFormat &plain)
        : factory_(factory), builder_(builder), plain_(plain) {}

    // False when the workbook cannot take the sheets (never past the limits the reading keeps).
    // The sheets are framed in the data itself and handed to the workbook at once: through the
    // workbook each sheet would be one undo step copying every sheet before it.
    bool build(Workbook &book, const std::vector<PlacedName> &names)
    {
        const qsizetype count = qsizetype(factory_.sheets.size());
        if (count < 1 || count > MaxSheets)
            return false;
        WorkbookData d = Workbook::blankData();
        d.sheets = QVector<Sheet>(count);
        for (int sheet = 0; sheet < count; ++sheet)
            frameSheet(d.sheets[sheet], sheet, names);
        // the formats looked at so far have filled the palettes
        d.fonts = book.data().fonts;
        d.colors = book.data().colors;
        book.replaceData(std::move(d));
        // Names first: formulas may name them.
        book.beginBulk();
        for (const PlacedName &n : names)
            book.defineName(n.name, n.sheet, n.range);
        book.endBulk();
        return book.sheetCount() == count;
    }
    const QStringList &labels() const { return labels_; }

    // Whether a cell of the file is one the workbook keeps: it holds something, or its format
    // differs from the file's default one (forms are mostly empty bordered or filled cells).
    bool counts(const SheetRec &rec, const CellRec &rc) const
    {
        return rc.kind != CellRec::Empty
            || (rc.hasXf && builder_.format(rc, factory_.settings.grammar, rec.moreOf(rc).numberCode) != plain_);
    }

private:
    // The last row and column (0-based) a sheet reaches: its last cell that counts, its named
    // cells (a form's input cells are often empty) and its frozen rows and columns.
    std::pair<int, int> reach(int sheet, const std::vector<PlacedName> &names) const
    {
        const SheetRec &rec = *factory_.sheets[size_t(sheet)];
        int maxRow = rec.maxRow, maxCol = rec.maxCol;
        for (const auto &[pos, rc] : rec.cells) {
            if ((pos.first > maxRow || pos.second > maxCol) && counts(rec, rc)) {
                maxRow = std::max(maxRow, pos.first);
                maxCol = std::max(maxCol, pos.second);
            }
        }
        for (const PlacedName &n : names) {
            if (n.sheet == sheet) {
                maxRow = std::max(maxRow, n.range.row2 - 1);
                maxCol = std::max(maxCol, n.range.col2 - 1);
            }
        }
        return {std::max(maxRow, rec.frozenRows), std::max(maxCol, rec.frozenCols)};
    }

    QString labelOf(int sheet)
    {
        const QString name = factory_.sheets[size_t(sheet)]->name.left(MaxLabelLength);
        const QString label = freeSheetLabel(name.trimmed().isEmpty() ? QStringLiteral("Sheet%1").arg(sheet + 1) : name, labels_);
        labels_ << label;
        return label;
    }

    void frameSheet(Sheet &s, int sheet, const std::vector<PlacedName> &names)
    {
        const SheetRec &rec = *factory_.sheets[size_t(sheet)];
        rec.budget.poll();
        const auto [maxRow, maxCol] = reach(sheet, names);
        s.label = labelOf(sheet);
        const int cols = s.cols = std::clamp(maxCol + 2, 2, MaxCols);
        const int rows = s.rows = std::clamp(maxRow + 2, 2, MaxRows);
        s.frozenCols = rec.frozenCols;
        s.frozenRows = rec.frozenRows;
        for (auto it = rec.colWidths.begin(); it != rec.colWidths.end(); ++it)
            if (it.key() < cols)
                s.colWidths.insert(it.key(), it.value());
        for (auto it = rec.rowHeights.begin(); it != rec.rowHeights.end(); ++it)
            if (it.key() < rows)
                s.rowHeights.insert(it.key(), it.value());
        for (int c : rec.hiddenCols)
            if (c < cols)
                s.hiddenCols.insert(c);
        for (int r : rec.hiddenRows)
            if (r < rows)
                s.hiddenRows.insert(r);
        for (const CellRange &m : rec.merges) {
            if (m.col2 < cols && m.row2 < rows
                && std::none_of(s.merges.cbegin(), s.merges.cend(), [&](const CellRange &o) { return o.intersects(m); }))
                s.merges.append(m);
        }
    }

    const Factory &factory_;
    Builder &builder_;
    const CellFormat &plain_;
    QStringList labels_;
};

// The style index of each cell's format in the workbook being built, each distinct format
// added once. Most cells are formatted by their xf alone, which is looked up first.
class StyleTable
{
public:
    StyleTable(WorkbookData &d, Builder &builder, ss::formula_grammar_t grammar)
        : d_(d), builder_(builder), grammar_(grammar) {}

    int styleOf(const SheetRec &rec, const CellRec &rc)
    {
        const quint64 key = (quint64(rc.hasXf ? rc.xf : 0) << 1) | (rc.isDate ? 1 : 0);
        const QString &numberCode = rec.moreOf(rc).numberCode;
        if (numberCode.isEmpty()) {
            if (const auto it = ofXf_.constFind(key); it != ofXf_.constEnd())
                return it.value();
        }
        const CellFormat f = builder_.format(rc, grammar_, numberCode);
        int style = 0;
        if (f != CellFormat()) {
            auto it = index_.constFind(f);
            if (it == index_.constEnd()) {
                d_.styles.append(f);
                it = index_.insert(f, int(d_.styles.size() - 1));
            }
            style = it.value();
        }
        if (numberCode.isEmpty())
            ofXf_.insert(key, style);
        return style;
    }

private:
    WorkbookData &d_;
    Builder &builder_;
    ss::formula_grammar_t grammar_;
    QHash<CellFormat, int> index_;
    QHash<quint64, int> ofXf_;
};

// What a cell of the file holds, as the workbook keeps it.
struct CellContent {
    QString text;
    std::optional<double> number;
    QString formula;
};

// A formula our engine cannot compute keeps the value the file saved with it (a text, which
// may be empty, or a number), and the user is told which and why.
CellContent contentOf(const Workbook &book, const SheetRec &rec, int sheet, const QString &label, const CellRec &rc,
                      std::pair<int, int> pos, QStringList &formulasAsValues)
{
    CellContent c;
    switch (rc.kind) {
    case CellRec::Text: c.text = rc.text; break;
    case CellRec::Number: c.number = rc.number; break;
    case CellRec::Formula: {
        const QString &given = rec.moreOf(rc).formula;
        const QString why = given.isEmpty() ? QStringLiteral("公式是空的。") : book.checkFormula(given, sheet);
        if (why.isEmpty()) {
            c.formula = given;
            break;
        }
        QString line = QStringLiteral("%1 =%2：%3").arg(cellPlace(label, pos.second + 1, pos.first + 1), given, why);
        if (!rc.hasResult)
            line += QStringLiteral("（文件中没有保存它的值，单元格是空的）");
        else if (rc.textResult)
            c.text = rc.text;
        else
            c.number = rc.number;
        formulasAsValues << line;
        break;
    }
    default: break;
    }
    return c;
}

// The cells of one sheet of the file, straight into its store in the order the store keeps
// them (the reader's cells are in rows, columns ascending): a workbook built only to be handed
// over keeps no undo history.
void fillSheet(const Workbook &book, WorkbookData &d, int sheet, const SheetRec &rec, const WorkbookFrame &frame,
               StyleTable &styles, QStringList &formulasAsValues)
{
    const QString &label = frame.labels()[sheet];
    CellStore &store = d.sheets[sheet].cells;
    const qsizetype most = qsizetype(rec.cells.size());
    CellSlot *const room = store.beginFill(most, std::min<qsizetype>(most, d.sheets[sheet].rows));
    qsizetype used = 0;
    int lastRow = -1;
    for (const auto &[pos, rc] : rec.cells) {
        if ((used & 0xFFF) == 0)
            rec.budget.poll();
        if (!frame.counts(rec, rc))
            continue;
        CellContent c = contentOf(book, rec, sheet, label, rc, pos, formulasAsValues);
        const int style = styles.styleOf(rec, rc);
        if (c.text.isEmpty() && !c.number && c.formula.isEmpty() && style == 0)
            continue;
        const int row = pos.first + 1;
        if (row != lastRow) {
            store.startRow(row, used);
            lastRow = row;
        }
        CellSlot &slot = room[used++];
        slot = CellSlot{pos.second + 1, style, 0, 0, c.number.value_or(0)};
        if (!c.text.isEmpty())
            slot.text = store.addText(std::move(c.text));
        if (!c.formula.isEmpty()) {
            CellExtras extras;
            extras.formula = c.formula;
            slot.extras = store.addExtras(std::move(extras));
        }
        if (c.number)
            slot.extras |= CellSlot::HasNumber;
    }
    store.finishFill(used);
}

// The workbook of what the reader collected: its sheets framed, its names placed, its cells
// filled in with their styles, and its rows grown to their fonts. The notes say what came in
// otherwise than the file has it.
bool buildWorkbook(Factory &factory, WorkbookData &out, QString *error, ImportNotes *notes)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (factory.sheets.empty())
        return fail(QStringLiteral("文件中没有工作表。"));
    // the reading keeps to the limits of a workbook; so does what was handed in otherwise
    if (factory.sheets.size() > size_t(MaxSheets))
        return fail(tooManySheetsMessage(qint64(factory.sheets.size())));
    qint64 total = 0;
    for (auto &s : factory.sheets) {
        s->cells.settle();
        total += qint64(s->cells.size());
    }
    if (total > MaxStoredCells)
        return fail(tooManyCellsMessage(total));

    Workbook book;
    Builder builder(book, factory.styles);
    const CellFormat plain = builder.format(CellRec(), factory.settings.grammar);
    ImportNotes said;
    const std::vector<PlacedName> names = placeNames(factory, said.namesLeftOut);
    WorkbookFrame frame(factory, builder, plain);
    if (!frame.build(book, names))
        return fail(tooManySheetsMessage(qint64(factory.sheets.size())));

    WorkbookData d = book.data();
    StyleTable styles(d, builder, factory.settings.grammar);
    for (size_t si = 0; si < factory.sheets.size(); ++si)
        fillSheet(book, d, int(si), *factory.sheets[si], frame, styles, said.formulasAsValues);
    // the formats of the cells added their fonts and colours to the palettes as they came
    d.fonts = book.data().fonts;
    d.colors = book.data().colors;
    growRows(d, factory, plain);
    out = std::move(d);
    if (notes) {
        said.kind = notes->kind;
        *notes = std::move(said);
    }
    return true;
}

// ---------------------------------------------------------------- .xls through libfreexl

// libfreexl can be made to write outside its buffers by a damaged file, so on POSIX it runs in a
// child process that sends the values back as records: a tag byte, row, column and payload
// length (native 32-bit), then the payload. The stream ends with 'Z' (all read) or 'E' (the
// row holds why not); anything else, a crash, a non-zero exit or a child that takes too long
// means the file could not be read.
// XlsTooManySheets gives the count of sheets in the column.
enum XlsStatus : quint32 { XlsRead, XlsNotOpened, XlsPassword, XlsNoSheets, XlsDamaged, XlsTooBig, XlsTooManySheets };

constexpr qsizetype MaxXlsRecords = qsizetype(1) << 30;
constexpr int DefaultXlsTimeLimitMs = 120000;

XlsReaderFault g_xlsFault = XlsReaderFault::None;
int g_xlsTimeLimitMs = 0;

struct XlsWriter {
    QByteArray buf;
    int fd = -1;   // -1: keep everything in buf
    void put(char tag, quint32 row, quint32 col, const char *data, quint32 size)
    {
        const quint32 head[3] = {row, col, size};
        buf.append(tag);
        buf.append(reinterpret_cast<const char *>(head), sizeof head);
        buf.append(data, size);
        if (fd >= 0 && buf.size() >= (64 << 10))
            flush();
    }
    void put(char tag, quint32 row, quint32 col, const char *text)
    {
        put(tag, row, col, text, quint32(std::strlen(text)));
    }
    bool flush()
    {
#ifndef Q_OS_WIN
        for (qsizetype at = 0; fd >= 0 && at < buf.size();) {
            const ssize_t n = ::write(fd, buf.constData() + at, size_t(buf.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += n;
        }
        if (fd >= 0)
            buf.clear();
#endif
        return true;
    }
};

void readXlsRecords(const char *name, XlsWriter &w)
{
    const void *handle = nullptr;
    if (freexl_open(name, &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return w.put('E', XlsNotOpened, 0, "");
    }
    struct Closer { const void *h; ~Closer() { freexl_close(h); } } closer{handle};
    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return w.put('E', XlsPassword, 0, "");
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        return w.put('E', XlsNoSheets, 0, "");
    if (count > unsigned(MaxSheets))
        return w.put('E', XlsTooManySheets, count, "");
    for (unsigned short s = 0; s < count; ++s) {
        const char *sheetName = nullptr;
        freexl_get_worksheet_name(handle, s, &sheetName);
        w.put('S', s, 0, sheetName ? sheetName : "");
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            return w.put('E', XlsDamaged, 0, "");
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
            return w.put('E', XlsDamaged, 0, "");
        if (qint64(rows) * cols > MaxStoredCells * 4 || rows >= unsigned(MaxRows) || cols >= MaxCols)
            return w.put('E', XlsTooBig, 0, "");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                case FREEXL_CELL_INT: {
                    const qint64 i = v.value.int_value;
                    w.put('I', r, c, reinterpret_cast<const char *>(&i), sizeof i);
                    break;
                }
                case FREEXL_CELL_DOUBLE:
                    w.put('D', r, c, reinterpret_cast<const char *>(&v.value.double_value), sizeof(double));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (v.value.text_value && *v.value.text_value)
                        w.put('T', r, c, v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value && *v.value.text_value)
                        w.put('W', r, c, v.value.text_value);
                    break;
                default: break;
                }
            }
        }
    }
    w.put('Z', 0, 0, "");
}

#ifndef Q_OS_WIN
// Runs the reader in a child; false when the child crashed, failed, took too long or said too much.
// `cancel` (may be null) stops the child when set.
bool readXlsInChild(const char *name, QByteArray &records, import::ReadBudget &budget)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const XlsReaderFault fault = g_xlsFault;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // the parent's handlers are not ours to run, and a crash here leaves no core behind
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
            ::signal(sig, SIG_DFL);
#ifdef XLS_CHILD_SANITIZED
        // nor is a sanitizer's last word for the parent (a fuzzer would keep the input as its crash)
        __sanitizer_set_death_callback(nullptr);
#endif
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        XlsWriter w;
        w.fd = fds[1];
        switch (fault) {
        case XlsReaderFault::Crash: std::abort();
        case XlsReaderFault::Hang:
            for (;;)
                ::pause();
        case XlsReaderFault::Garbage: w.put('T', 0, 0, "\x01\x02", 2); break;   // no sheet, no end
        case XlsReaderFault::None: readXlsRecords(name, w); break;
        }
        ::_exit(w.flush() ? 0 : 1);
    }
    ::close(fds[1]);
    const int limit = g_xlsTimeLimitMs > 0 ? g_xlsTimeLimitMs : DefaultXlsTimeLimitMs;
    QElapsedTimer clock;
    clock.start();
    bool sound = true;
    for (;;) {
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            sound = false;
            break;
        }
        if (budget.cancelRequested()) {
            sound = false;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 100)));
        if (ready <= 0) {
            if (ready < 0 && errno != EINTR) {
                sound = false;
                break;
            }
            continue;
        }
        char chunk[64 << 10];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            sound = false;
            break;
        }
        if (records.size() + n > MaxXlsRecords) {
            sound = false;
            break;
        }
        records.append(chunk, n);
    }
    ::close(fds[0]);
    if (!sound)
        ::kill(pid, SIGKILL);
    // a child that closed its end may still be running: it gets what is left of the limit
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return false;
        if (clock.elapsed() >= limit) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        ::poll(nullptr, 0, 5);
    }
    return sound && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

bool importXls(const QString &path, WorkbookData &out, QString *error, ImportNotes *notes, import::ReadBudget &budget)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString damaged = damagedMessage(path);
    const QByteArray name = QFile::encodeName(path);
    QByteArray records;
#ifdef Q_OS_WIN
    XlsWriter w;
    readXlsRecords(name.constData(), w);
    records = std::move(w.buf);
#else
    if (!readXlsInChild(name.constData(), records, budget)) {
        budget.poll();
        return fail(damaged);
    }
#endif
    Factory factory(budget);
    SheetHandler *sheet = nullptr;
    constexpr qsizetype Head = 1 + 3 * sizeof(quint32);
    for (qsizetype at = 0;;) {
        if (records.size() - at < Head)
            return fail(damaged);
        const char tag = records[at];
        quint32 head[3];
        std::memcpy(head, records.constData() + at + 1, sizeof head);
        const auto [row, col, size] = head;
        if (qsizetype(size) > records.size() - at - Head)
            return fail(damaged);
        const char *data = records.constData() + at + Head;
        at += Head + size;
        if (tag == 'Z' || tag == 'E') {
            if (at != records.size())
                return fail(damaged);
            if (tag == 'Z')
                break;
            switch (row) {
            case XlsNotOpened: return fail(QStringLiteral("文件“%1”不是能读入的Excel 97-2003文件。").arg(path));
            case XlsPassword: return fail(QStringLiteral("文件“%1”有密码保护，不能读入。").arg(path));
            case XlsNoSheets: return fail(QStringLiteral("文件中没有工作表。"));
            case XlsTooBig: return fail(QStringLiteral("文件中的工作表太大，不能读入。"));
            case XlsTooManySheets: return fail(tooManySheetsMessage(col));
            default: return fail(damaged);
            }
        }
        if (tag == 'S') {
            if (factory.sheets.size() >= size_t(MaxSheets))
                return fail(damaged);
            sheet = static_cast<SheetHandler *>(factory.append_sheet(ss::sheet_t(factory.sheets.size()),
                                                                     std::string_view(data, size)));
            continue;
        }
        if (!sheet || row >= quint32(MaxRows) || col >= quint32(MaxCols))
            return fail(damaged);
        const int r = int(row);
        const auto c = ss::col_t(col);
        switch (tag) {
        case 'I':
        case 'D': {
            if (size != 8)
                return fail(damaged);
            if (tag == 'I') {
                qint64 i;
                std::memcpy(&i, data, 8);
                sheet->set_value(r, c, double(i));
            } else {
                double d;
                std::memcpy(&d, data, 8);
                sheet->set_value(r, c, d);
            }
            break;
        }
        case 'T': sheet->set_auto(r, c, std::string_view(data, size)); break;
        case 'W': {
            const QString t = QString::fromUtf8(data, qsizetype(size));
            QDateTime m = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!m.isValid())
                m = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            if (m.isValid()) {
                sheet->set_date_time(r, c, m.date().year(), m.date().month(), m.date().day(),
                                     m.time().hour(), m.time().minute(), m.time().second());
            } else {
                // a time of day alone
                const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
                if (time.isValid()) {
                    sheet->set_value(r, c, toOleTime(time));
                    factory.sheets.back()->cells[{r, c}].isDate = false;
                }
            }
            break;
        }
        default: return fail(damaged);
        }
    }
    return buildWorkbook(factory, out, error, notes);
}

} // namespace

void setXlsReaderFault(XlsReaderFault fault, int timeLimitMs)
{
    g_xlsFault = fault;
    g_xlsTimeLimitMs = timeLimitMs;
}

namespace {

// The kind told by the file's content; `bytes` gets a package's bytes. A package whose
// directory claims sizes it cannot hold is no kind: the reader would allocate what it claims
// while finding out (`unsound` says so).
SpreadsheetKind kindOf(const QString &path, QByteArray *bytes, bool *unsound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SpreadsheetKind::Unknown;
    const QByteArray head = file.read(8);
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole)
        return SpreadsheetKind::Xls;
    if (!head.startsWith("PK"))
        return SpreadsheetKind::Unknown;
    if (file.size() > MaxImportFileSize)
        return SpreadsheetKind::Unknown;
    file.seek(0);
    const QByteArray all = file.readAll();
    if (!import::packageSizesSound(all)) {
        if (unsound)
            *unsound = true;
        return SpreadsheetKind::Unknown;
    }
    if (bytes)
        *bytes = all;
    try {
        const auto *p = reinterpret_cast<const unsigned char *>(all.constData());
        if (orcus::orcus_xlsx::detect(p, size_t(all.size())))
            return SpreadsheetKind::Xlsx;
        if (orcus::orcus_ods::detect(p, size_t(all.size())))
            return SpreadsheetKind::Ods;
    } catch (...) {
    }
    return SpreadsheetKind::Unknown;
}

} // namespace

QString ImportNotes::message() const
{
    // A workbook full of such formulas is told by its first ones and a count.
    constexpr qsizetype Shown = 20;
    QString text;
    auto list = [&](const QString &heading, const QStringList &lines) {
        if (lines.isEmpty())
            return;
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += heading;
        for (qsizetype i = 0; i < lines.size() && i < Shown; ++i)
            text += u'\n' + lines[i];
        if (lines.size() > Shown)
            text += QStringLiteral("\n……另有%1处。").arg(lines.size() - Shown);
    };
    list(QStringLiteral("以下%1个单元格的公式不能在这里计算，读入的是文件中保存的值：").arg(formulasAsValues.size()), formulasAsValues);
    list(QStringLiteral("以下%1个名称没有读入：").arg(namesLeftOut.size()), namesLeftOut);
    return text;
}

SpreadsheetKind spreadsheetKind(const QString &path)
{
    return kindOf(path, nullptr, nullptr);
}

namespace {

// An .xlsx or .ods package read by the orcus reader, with what it leaves out added. A workbook
// that lists more sheets than a workbook holds, or whose sheets' dimensions claim too many
// cells that are then there, is refused before the reader inflates any sheet.
bool readPackage(const QString &path, SpreadsheetKind kind, const QByteArray &bytes, Factory &factory, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString damaged = damagedMessage(path);
    if (!import::characterReferencesSound(bytes))
        return fail(damaged);
    try {
        if (kind == SpreadsheetKind::Xlsx) {
            // Package parts named from the root ("/xl/worksheets/sheet1.xml", as openpyxl writes
            // them) are not found by the reader: they are named relative to their folder first.
            const QByteArray package = import::relativePartNames(bytes);
            if (package.constData() != bytes.constData() && !import::packageSizesSound(package))
                return fail(damaged);
            if (const int sheets = import::countSheets(package, false); sheets > MaxSheets)
                return fail(tooManySheetsMessage(sheets));
            if (const qint64 cells = import::countClaimedCells(package, MaxStoredCells, factory.budget); cells > MaxStoredCells)
                return fail(tooManyCellsMessage(cells));
            orcus::orcus_xlsx reader(&factory);
            reader.read_stream(std::string_view(package.constData(), size_t(package.size())));
            import::supplementXlsx(package, factory.sheets);
        } else {
            factory.settings.grammar = ss::formula_grammar_t::ods;
            orcus::orcus_ods reader(&factory);
            reader.read_stream(std::string_view(bytes.constData(), size_t(bytes.size())));
            import::supplementOds(bytes, factory.sheets);
        }
    } catch (const import::ReadStopped &stop) {
        if (stop.why == import::ReadStopped::TooManySheets)
            return fail(tooManySheetsMessage(import::countSheets(bytes, kind == SpreadsheetKind::Ods)));
        throw;
    } catch (const std::exception &e) {
        return fail(QStringLiteral("文件“%1”已损坏，不能读入（%2）。").arg(path, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return fail(damaged);
    }
    // a reader that took a stop for an error of its own and went on has read nothing sound
    if (const auto stopped = factory.budget.stopped())
        throw import::ReadStopped{*stopped};
    return true;
}

bool readSpreadsheet(const QString &path, WorkbookData &out, QString *error, ImportNotes *notes, import::ReadBudget &budget)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("文件“%1”不存在。").arg(path));
    if (info.size() > MaxImportFileSize)
        return fail(QStringLiteral("文件“%1”太大，不能读入。").arg(path));
    QByteArray bytes;
    bool unsound = false;
    const SpreadsheetKind kind = kindOf(path, &bytes, &unsound);
    if (notes)
        notes->kind = kind;
    if (kind == SpreadsheetKind::Xls)
        return importXls(path, out, error, notes, budget);
    if (unsound)
        return fail(damagedMessage(path));
    if (kind == SpreadsheetKind::Unknown)
        return fail(QStringLiteral("文件“%1”不是Excel或OpenDocument电子表格。").arg(path));
    Factory factory(budget);
    if (!readPackage(path, kind, bytes, factory, error))
        return false;
    bytes = QByteArray();   // the package is read: its bytes are not held while the workbook is built
    return buildWorkbook(factory, out, error, notes);
}

} // namespace

bool importSpreadsheet(const QString &path, WorkbookData &out, QString *error, ImportNotes *notes, ReadProgress *progress)
{
    import::ReadBudget budget(progress ? &progress->cancel : nullptr, progress ? &progress->cellsRead : nullptr);
    WorkbookData read;
    ImportNotes said;
    QString why;
    bool ok = false;
    try {
        ok = readSpreadsheet(path, read, &why, &said, budget);
    } catch (const import::ReadStopped &stop) {
        switch (stop.why) {
        case import::ReadStopped::TooManySheets: why = tooManySheetsMessage(0); break;
        case import::ReadStopped::TooManyCells: why = tooManyCellsMessage(0); break;
        case import::ReadStopped::Cancelled: why = QStringLiteral("读入已取消。"); break;
        }
    }
    if (notes)
        *notes = std::move(said);
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    out = std::move(read);
    return true;
}

} // namespace cellctrl
