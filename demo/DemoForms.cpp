/*
 * Lays out the demo's form templates on a TCell sheet and turns catalogues of them into library
 * entries. FormBuilder fills the sheet row by row: row() opens a row, and each placing call takes
 * the next free columns through place(), which skips cells held by earlier row spans, then merges,
 * borders and formats them and records texts whose rows must fit. sheetText() grows rows to fit
 * those texts, draws the table's outer border, trims the row count and returns the sheet text, so
 * it is the last call on a builder. Each layout function drives one builder. libraryEntries
 * flattens a catalogue into a tree of entries holding the empty sheet and, where marked, a filled
 * example.
 */
#include "DemoForms.h"

#include "CellTypes.h"
#include "CellUtils.h"
#include "ChoiceList.h"
#include "SheetPainter.h"
#include "TCell.h"

#include <QFontMetrics>

#include <algorithm>

using namespace cellctrl;

namespace Demo {

namespace {

// fitRowsToTexts adds these widths to find how wide a text may wrap; a span of 2 gives 168 px.
constexpr int kColumnWidth = 84;
constexpr int kBodyFontSize = 10;
// Looked up once per builder, then set on every cell format() touches.
const QString kFontFace = QStringLiteral("宋体");
// Sizes date and signature cells on blank forms exactly as on filled ones.
const QString kSampleDate = QStringLiteral("2026-03-16");
// The painter's inner margin of a cell at 100%, and some air between a text and the lines.
constexpr int kTextPadX = 3;
constexpr int kTextPadY = 1;
constexpr int kTextAir = 4;

// A4 portrait with margins that hold the forms' width (8 columns of 84 px, 178 mm) at full size,
// centred across the page. Fitting to one page wide keeps a form whose columns a user widened
// on one sheet of paper instead of cutting its right edge onto a second one.
void setFormPageSetup(TCell &cell)
{
    cell.workbook()->modifySheet(0, [](Sheet &s) {
        PrintSettings &p = s.print;
        p.paper = 9;
        p.orientation = 0;
        p.marginLeft = p.marginRight = 15;
        p.marginTop = p.marginBottom = 20;
        p.hcenter = 1;
        // One page wide and any number of pages tall.
        p.fitWidth = 1;
        p.fitHeight = 0;
    });
}

} // namespace

// --- FormBuilder -------------------------------------------------------------------------------

FormBuilder::FormBuilder(const QString &title, const FormFill &fill, int columns)
    : m_cell(std::make_unique<TCell>()), m_fill(fill), m_columns(columns),
      m_sampleValues(sampleFill(kSampleDate).variables)
{
    TCell &c = *m_cell;
    // Held from the first edit until sheetText resets it, and that reset comes before the modified
    // flag is cleared and the text is taken.
    m_bulk.emplace(c);
    // Layout columns are numbered 1..m_columns, so the sheet gets one column more.
    c.SetCols(m_columns + 1, 0);
    c.SetRows(200, 0);   // room for the layout; cut to size at the end
    c.ShowGridLine(0, 0);
    setFormPageSetup(c);
    m_font = c.FindFontIndex(kFontFace, 1);
    for (int col = 1; col <= m_columns; ++col)
        c.SetColWidth(1, kColumnWidth, col, 0);

    // The title row is 44 px, merged across all columns, and locked like any label, then set bold
    // at size 16.
    c.SetRowHeight(1, 44, 1, 0);
    c.MergeCells(1, 1, m_columns, 1);
    c.SetCellText(1, 1, 0, title);
    format(1, 1, m_columns, 1, true, AlignHCenter | AlignVCenter);
    c.SetCellFontSize(1, 1, 0, 16);
    c.SetCellFontStyle(1, 1, 0, FontBold);
    keepWhole(1, m_columns, 1, title);
    m_row = 1;
    // Past the last column, so place() returns -1 until row() opens a row and nothing else lands
    // on the title row.
    m_col = m_columns + 1;
}

FormBuilder::~FormBuilder() = default;

FormBuilder &FormBuilder::row(int height, bool bordered)
{
    // The height is kept so input() can tell a tall row from a short one.
    ++m_row;
    m_col = 1;
    m_bordered = bordered;
    m_rowHeight = height;
    // standardHead opens with an unbordered row, so the table border there starts at the
    // project-name row.
    if (bordered && m_tableTop == 0)
        m_tableTop = m_row;
    m_cell->SetRowHeight(1, height, m_row, 0);
    return *this;
}

int FormBuilder::place(int span, int rowSpan)
{
    // Cells covered by an earlier row span are skipped: after a label spanning 3 rows at column 1,
    // the next two rows start at column 2.
    while (m_col <= m_columns && m_covered.contains({m_col, m_row}))
        ++m_col;
    const int col = m_col;
    // A full row places nothing, and every caller then returns without writing.
    if (col > m_columns)
        return -1;
    // A span is cut to the columns left: span 4 at column 7 of 8 becomes 2.
    span = qBound(1, span, m_columns - col + 1);
    rowSpan = qMax(1, rowSpan);
    // Marking the rows below is what makes later rows skip these cells.
    for (int r = m_row; r < m_row + rowSpan; ++r) {
        for (int c = col; c < col + span; ++c)
            m_covered.insert({c, r}, true);
    }
    // Only blocks of more than one cell are merged.
    if (span > 1 || rowSpan > 1)
        m_cell->MergeCells(col, m_row, col + span - 1, m_row + rowSpan - 1);
    // Each block on a bordered row gets a thin outline; sheetText later draws the medium outline
    // around the whole table.
    if (m_bordered)
        m_cell->SetRangeBorder(col, m_row, col + span - 1, m_row + rowSpan - 1, LinesOuter, LineThin, -1);
    m_col = col + span;
    return col;
}

void FormBuilder::format(int col, int row, int span, int rowSpan, bool locked, int align)
{
    TCell &c = *m_cell;
    for (int r = row; r < row + rowSpan; ++r) {
        for (int k = col; k < col + span; ++k) {
            c.SetCellFont(k, r, 0, m_font);
            c.SetCellFontSize(k, r, 0, kBodyFontSize);
            c.SetCellAlign(k, r, 0, align);
            c.SetCellTextStyle(k, r, 0, TextWrap);
            c.SetCellInputMode(k, r, 0, locked ? InputLocked : InputEditable);
        }
    }
}

FormBuilder &FormBuilder::label(const QString &text, int span, int rowSpan)
{
    const int col = place(span, rowSpan);
    if (col < 0)
        return *this;
    m_cell->SetCellText(col, m_row, 0, text);
    format(col, m_row, span, rowSpan, true, AlignHCenter | AlignVCenter);
    keepWhole(col, span, rowSpan, text);
    return *this;
}

FormBuilder &FormBuilder::note(const QString &text, int span, int rowSpan)
{
    // A span of 0 or less means the full width.
    const int col = place(span <= 0 ? m_columns : span, rowSpan);
    if (col < 0)
        return *this;
    m_cell->SetCellText(col, m_row, 0, text);
    format(col, m_row, span <= 0 ? m_columns : span, rowSpan, true, AlignLeft | AlignVCenter);
    keepWhole(col, span <= 0 ? m_columns : span, rowSpan, text);
    return *this;
}

FormBuilder &FormBuilder::var(const QString &name, int span)
{
    const int col = place(span, 1);
    if (col < 0)
        return *this;
    // The name is defined on every sheet, but text is written only on a filled one. Rows are sized
    // from the sample value either way, so a blank form gets the heights its example needs.
    m_cell->DefineName(name, col, m_row, 0);
    if (m_fill.filled)
        m_cell->SetCellText(col, m_row, 0, m_fill.variables.value(name));
    format(col, m_row, span, 1, false, AlignLeft | AlignVCenter);
    keepWhole(col, span, 1, m_sampleValues.value(name));
    return *this;
}

FormBuilder &FormBuilder::date(int span)
{
    const int col = place(span, 1);
    if (col < 0)
        return *this;
    // Dates are numbered per builder: the first is "[DATE][1]", the second "[DATE][2]".
    m_cell->DefineName(QStringLiteral("[DATE][%1]").arg(++m_dateCount), col, m_row, 0);
    if (m_fill.filled)
        m_cell->SetCellText(col, m_row, 0, m_fill.date);
    format(col, m_row, span, 1, false, AlignHCenter | AlignVCenter);
    keepWhole(col, span, 1, kSampleDate);
    return *this;
}

FormBuilder &FormBuilder::autoId(int span)
{
    const int col = place(span, 1);
    if (col < 0)
        return *this;
    // No text is recorded for fitting, so the row keeps its set height.
    m_cell->DefineName(QStringLiteral("[AUTOID]"), col, m_row, 0);
    if (m_fill.filled)
        m_cell->SetCellText(col, m_row, 0, QStringLiteral("001"));
    format(col, m_row, span, 1, false, AlignLeft | AlignVCenter);
    return *this;
}

FormBuilder &FormBuilder::choice(const QStringList &items, int span)
{
    const int col = place(span, 1);
    if (col < 0)
        return *this;
    // The cell shows "选" as a button, and its note holds the list text built from the items, which
    // the choice-list dialog reads as a list.
    m_cell->SetCellText(col, m_row, 0, QStringLiteral("选"));
    m_cell->SetButtonCell(col, m_row, 0, QStringLiteral("选"));
    m_cell->SetCellNote(col, m_row, 0, ChoiceList::build(items));
    format(col, m_row, span, 1, false, AlignHCenter | AlignVCenter);
    return *this;
}

FormBuilder &FormBuilder::input(int span, int rowSpan, const QString &sample)
{
    const int col = place(span, rowSpan);
    if (col < 0)
        return *this;
    // The sample is written only on a filled sheet, but it is recorded below for sizing on every
    // sheet.
    if (m_fill.filled && !sample.isEmpty())
        m_cell->SetCellText(col, m_row, 0, sample);
    // Wide or tall areas take running text from the top left; small ones hold a centred value.
    const bool block = rowSpan > 1 || span >= m_columns - 1 || m_rowHeight >= 48;
    format(col, m_row, span, rowSpan, false, block ? (AlignLeft | AlignTop) : (AlignHCenter | AlignVCenter));
    keepWhole(col, span, rowSpan, sample);
    return *this;
}

FormBuilder &FormBuilder::section(const QString &caption, int lines, const QString &sample)
{
    // The caption's note covers the whole row from column 1, which is why the bold style goes on
    // column 1.
    row(26).note(caption);
    m_cell->SetCellFontStyle(1, m_row, 0, FontBold);
    // Each line is 20 px plus 8: three lines give 68 px, and 0 lines is raised to one line, giving
    // 28 px.
    row(qMax(1, lines) * 20 + 8).input(m_columns, 1, sample);
    return *this;
}

FormBuilder &FormBuilder::standardHead()
{
    // With eight columns the spans fill each row: 5+1+2, 2+6, 2+6, and 2+3+1+2.
    row(26, false).note(QString(), 5).label(QStringLiteral("编号")).autoId(2);
    row().label(QStringLiteral("工程名称"), 2).var(QStringLiteral("工程名称"), 6);
    row().label(QStringLiteral("施工单位"), 2).var(QStringLiteral("施工单位"), 6);
    row().label(QStringLiteral("监理单位"), 2).var(QStringLiteral("监理单位"), 3)
        .label(QStringLiteral("日期")).date(2);
    return *this;
}

FormBuilder &FormBuilder::table(const QList<QPair<QString, int>> &captions, int rows,
                                const QList<QStringList> &samples)
{
    // A 32 px caption row, then rows of 26 px with one input under each caption and the caption's
    // span.
    row(32);
    for (const auto &[caption, span] : captions)
        label(caption, span);
    for (int i = 0; i < rows; ++i) {
        row(26);
        // Samples shorter than the rows or the captions leave the remaining cells empty.
        const QStringList sample = i < samples.size() ? samples.at(i) : QStringList();
        for (int k = 0; k < captions.size(); ++k)
            input(captions.at(k).second, 1, k < sample.size() ? sample.at(k) : QString());
    }
    return *this;
}

FormBuilder &FormBuilder::signatures(const QStringList &roles)
{
    if (roles.isEmpty())
        return *this;
    // Roles share the columns and the last one takes the rest: eight columns and three roles give
    // 2, 2 and 4; four roles give 2 each.
    const int span = qMax(1, m_columns / int(roles.size()));
    row(26);
    for (int i = 0; i < roles.size(); ++i)
        label(roles.at(i), i + 1 == roles.size() ? m_columns - span * (int(roles.size()) - 1) : span);
    row(60);
    for (int i = 0; i < roles.size(); ++i)
        input(i + 1 == roles.size() ? m_columns - span * (int(roles.size()) - 1) : span, 1,
              QStringLiteral("（签字）\n%1").arg(m_fill.filled ? m_fill.date : kSampleDate));
    return *this;
}

void FormBuilder::keepWhole(int col, int span, int rowSpan, const QString &text)
{
    // The text is recorded against the current m_row, so it must be called while the block just
    // placed is in the current row. Empty texts are not recorded.
    if (!text.isEmpty())
        m_texts.append({col, m_row, span, rowSpan, text});
}

void FormBuilder::fitRowsToTexts()
{
    TCell &c = *m_cell;
    installFontSubstitutions();
    // Cells of one row first: a cell spanning rows then adds only what its rows still lack.
    std::stable_sort(m_texts.begin(), m_texts.end(),
                     [](const PlacedText &a, const PlacedText &b) { return a.rowSpan < b.rowSpan; });
    // A text spanning three 40 px rows that needs 130 px adds 10 px to its last row only.
    for (const PlacedText &t : std::as_const(m_texts)) {
        CellFormat f;
        f.font = c.GetCellFont(t.col, t.row, 0);
        f.fontSize = c.GetCellFontSize(t.col, t.row, 0);
        f.fontStyle = c.GetCellFontStyle(t.col, t.row, 0);
        // Built at scale 1.0 from the cell's own font, size and style, so the measurement matches
        // the cell.
        const QFont font = SheetPainter::cellFont(*c.workbook(), f, 1.0);
        int width = 0;
        for (int k = t.col; k < t.col + t.span; ++k)
            width += c.GetColWidth(1, k, 0);
        // The wrap width is the spanned width minus the painter's margin on both sides, at least
        // 1. The height is large enough never to limit the text.
        const QRect bounds(0, 0, std::max(1, width - 2 * kTextPadX), 1 << 20);
        // Three wrapped lines of 14 px need 42 + 2 + 4 = 48 px, so a 26 px row grows by 22.
        const int need = QFontMetrics(font).boundingRect(bounds, Qt::TextWordWrap, t.text).height()
            + 2 * kTextPadY + kTextAir;
        int have = 0;
        for (int r = t.row; r < t.row + t.rowSpan; ++r)
            have += c.GetRowHeight(1, r, 0);
        if (need > have) {
            const int last = t.row + t.rowSpan - 1;
            c.SetRowHeight(1, c.GetRowHeight(1, last, 0) + need - have, last, 0);
        }
    }
}

QByteArray FormBuilder::sheetText()
{
    TCell &c = *m_cell;
    fitRowsToTexts();
    // Drawn only when some row was bordered; it runs from that row to the last across all columns.
    if (m_tableTop > 0)
        c.SetRangeBorder(1, m_tableTop, m_columns, m_row, LinesOuter, LineMedium, -1);
    // Cuts the 200 rows reserved at construction down to the rows used.
    c.SetRows(m_row + 1, 0);
    m_bulk.reset();
    c.SetModified(0);
    return GetSheetText(&c, 0);
}

// --- the forms ---------------------------------------------------------------------------------

namespace {

using Captions = QList<QPair<QString, int>>;

// Names the FormDef fields in order; a form has no example and no attachments unless given.
FormDef form(const QString &name, const QString &code, FormLayout layout, bool example = false,
             QList<QPair<QString, QString>> attachments = {})
{
    return FormDef{name, code, std::move(layout), example, std::move(attachments)};
}

void constructionLog(FormBuilder &b)
{
    b.row(26, false).note(QString(), 5).label(QStringLiteral("编号")).autoId(2);
    b.row().label(QStringLiteral("工程名称"), 2).var(QStringLiteral("工程名称"), 6);
    // The daily log builds its own head: date, weather and temperature share the third row.
    b.row().label(QStringLiteral("日期"), 1).date(2).label(QStringLiteral("天气")).var(QStringLiteral("天气"))
        .label(QStringLiteral("气温")).input(2, 1, QStringLiteral("12℃～21℃"));
    b.section(QStringLiteral("施工部位、施工内容及进度"), 5,
              QStringLiteral("1. 3#楼⑤～⑫轴二层顶板钢筋绑扎，完成约80%。\n2. 二层顶板模板支设完成，"
                             "木工班组18人。\n3. 塔吊1台、钢筋切断机2台、弯曲机2台正常运转。"));
    b.section(QStringLiteral("质量、安全情况"), 3,
              QStringLiteral("钢筋间距、保护层垫块经班组自检合格；临边防护完好，未发生安全事故。"));
    b.section(QStringLiteral("技术质量安全工作记录（技术交底、隐蔽验收、材料进场等）"), 3,
              QStringLiteral("上午对钢筋班组进行板钢筋绑扎技术交底；HRB400 Φ12 钢筋进场 32.5t，已见证取样送检。"));
    b.row().label(QStringLiteral("项目经理"), 2).var(QStringLiteral("项目经理"), 2)
        .label(QStringLiteral("记录人"), 2).var(QStringLiteral("资料员"), 2);
}

void technicalBriefing(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("分项工程名称"), 2).input(3, 1, QStringLiteral("钢筋工程"))
        .label(QStringLiteral("交底部位")).input(2, 1, QStringLiteral("二层顶板"));
    b.section(QStringLiteral("交底内容："), 10,
              QStringLiteral("一、施工准备：钢筋进场复试合格，按配料单加工成型。\n二、操作工艺：弹线定位→绑扎板底筋→"
                             "水电预埋→绑扎负弯矩筋→垫块→隐蔽验收。\n三、质量要求：钢筋间距允许偏差±10mm，"
                             "保护层厚度允许偏差±3mm。\n四、安全注意事项：高处作业系好安全带，钢筋不得集中堆放在模板上。"));
    b.signatures({QStringLiteral("交底人"), QStringLiteral("审核人"), QStringLiteral("接受交底人")});
}

void drawingReview(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("会审地点"), 2).input(6, 1, QStringLiteral("项目部二楼会议室"));
    b.table({{QStringLiteral("序号"), 1}, {QStringLiteral("图号"), 1}, {QStringLiteral("图纸问题"), 3},
             {QStringLiteral("会审意见"), 3}}, 5,
            {{QStringLiteral("1"), QStringLiteral("结施-05"), QStringLiteral("KL3 配筋与平法标注不一致"),
              QStringLiteral("以平法标注为准")},
             {QStringLiteral("2"), QStringLiteral("建施-12"), QStringLiteral("卫生间降板高度未注明"),
              QStringLiteral("降板 50mm")}});
    b.signatures({QStringLiteral("建设单位"), QStringLiteral("设计单位"), QStringLiteral("监理单位"),
                  QStringLiteral("施工单位")});
}

void designChange(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("设计单位"), 2).var(QStringLiteral("设计单位"), 6);
    b.row().label(QStringLiteral("变更图号"), 2).input(2).label(QStringLiteral("变更原因"), 1).input(3);
    b.section(QStringLiteral("变更内容："), 8);
    b.signatures({QStringLiteral("建设单位"), QStringLiteral("设计单位"), QStringLiteral("监理单位"),
                  QStringLiteral("施工单位")});
}

void startReport(FormBuilder &b)
{
    b.standardHead();
    b.row(26).note(QStringLiteral("致："), 1).var(QStringLiteral("监理单位"), 7);
    b.row(80).note(QStringLiteral("    我方承担的工程，已完成开工前的各项准备工作，计划于      年    月    日开工，"
                                  "请予以审批。\n附件：1. 开工报告  2. 施工组织设计  3. 证明文件"));
    b.row().label(QStringLiteral("项目经理"), 2).var(QStringLiteral("项目经理"), 2)
        .label(QStringLiteral("日期"), 2).date(2);
    b.section(QStringLiteral("审查意见："), 4);
    b.row().label(QStringLiteral("总监理工程师"), 2).var(QStringLiteral("总监理工程师"), 2)
        .label(QStringLiteral("日期"), 2).date(2);
}

void inspectionLot(FormBuilder &b)
{
    b.row(26, false).note(QString(), 5).label(QStringLiteral("编号")).autoId(2);
    b.row().label(QStringLiteral("单位工程名称"), 2).var(QStringLiteral("工程名称"), 6);
    b.row().label(QStringLiteral("分部工程名称"), 2).input(2, 1, QStringLiteral("主体结构"))
        .label(QStringLiteral("验收部位"), 2).input(2, 1, QStringLiteral("二层顶板"));
    b.row().label(QStringLiteral("施工单位"), 2).var(QStringLiteral("施工单位"), 2)
        .label(QStringLiteral("项目经理"), 2).var(QStringLiteral("项目经理"), 2);
    b.row().label(QStringLiteral("施工执行标准名称及编号"), 3)
        .input(5, 1, QStringLiteral("混凝土结构工程施工规范 GB 50666"));
    b.row(32).label(QStringLiteral("项目"), 2).label(QStringLiteral("质量验收规范的规定"), 3)
        .label(QStringLiteral("施工单位检查评定记录"), 2).label(QStringLiteral("监理单位验收记录"), 1);
    const QStringList main = {QStringLiteral("钢筋品种、级别、规格和数量"), QStringLiteral("受力钢筋连接方式"),
                              QStringLiteral("机械连接和焊接接头")};
    const QStringList general = {QStringLiteral("钢筋安装位置偏差"), QStringLiteral("接头位置和数量")};
    // The label spans the three rows of the main items, so those rows place their cells from
    // column 2 on.
    b.row(40).label(QStringLiteral("主控项目"), 1, int(main.size()));
    for (int i = 0; i < main.size(); ++i) {
        if (i > 0)
            b.row(40);
        // 1 covered + 1 + 3 + 2 + 1 fills the eight columns.
        b.label(main.at(i), 1).input(3).input(2, 1, QStringLiteral("符合要求")).input(1, 1, QStringLiteral("合格"));
    }
    b.row(40).label(QStringLiteral("一般项目"), 1, int(general.size()));
    for (int i = 0; i < general.size(); ++i) {
        if (i > 0)
            b.row(40);
        // Each general item ends in a choice cell offering three verdicts.
        b.label(general.at(i), 1).input(3).input(2, 1, QStringLiteral("抽查10处，合格10处"))
            .choice({QStringLiteral("合格"), QStringLiteral("不合格"), QStringLiteral("符合设计及规范要求")});
    }
    // The 56 px height makes these inputs take top-left running text.
    b.row(56).label(QStringLiteral("施工单位检查评定结果"), 2)
        .input(6, 1, QStringLiteral("主控项目全部合格，一般项目满足规范要求，检查评定合格。"));
    b.row(56).label(QStringLiteral("监理（建设）单位验收结论"), 2).input(6, 1, QStringLiteral("同意验收。"));
    b.row().label(QStringLiteral("专业监理工程师"), 2).input(2).label(QStringLiteral("日期"), 2).date(2);
}

void itemAcceptance(FormBuilder &b, const QString &unitLabel)
{
    b.standardHead();
    b.row().label(unitLabel, 2).input(2).label(QStringLiteral("检验批数"), 2).input(2);
    b.table({{QStringLiteral("序号"), 1}, {QStringLiteral("检验批部位、区段"), 3},
             {QStringLiteral("施工单位检查评定结果"), 2}, {QStringLiteral("监理单位验收结论"), 2}}, 6);
    b.section(QStringLiteral("检查结论："), 3);
    b.signatures({QStringLiteral("项目专业技术负责人"), QStringLiteral("监理工程师")});
}

void concealedWork(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("隐检项目"), 2).input(2, 1, QStringLiteral("钢筋绑扎"))
        .label(QStringLiteral("隐检部位"), 2).input(2, 1, QStringLiteral("二层顶板⑤～⑫轴"));
    b.row().label(QStringLiteral("隐检依据"), 2)
        .input(6, 1, QStringLiteral("施工图 结施-05、结施-06；GB 50204-2015"));
    b.row().label(QStringLiteral("主要材料名称及规格型号"), 3)
        .input(5, 1, QStringLiteral("HRB400 Φ8、Φ10、Φ12"));
    b.section(QStringLiteral("隐检内容："), 6,
              QStringLiteral("1. 钢筋品种、规格、数量、位置符合设计要求。\n2. 板筋间距 150mm，偏差在±10mm 以内。\n"
                             "3. 保护层垫块间距 600mm，厚度 15mm。"));
    b.section(QStringLiteral("检查意见："), 3, QStringLiteral("经检查，符合设计及规范要求，同意进行下道工序。"));
    b.section(QStringLiteral("复查结论："), 2);
    b.signatures({QStringLiteral("施工单位"), QStringLiteral("专业质检员"), QStringLiteral("监理单位")});
}

void completionAcceptance(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("结构类型"), 2).var(QStringLiteral("结构类型"), 2)
        .label(QStringLiteral("建筑面积"), 2).var(QStringLiteral("建筑面积"), 2);
    b.row().label(QStringLiteral("项目技术负责人"), 2).var(QStringLiteral("项目技术负责人"), 2)
        .label(QStringLiteral("开工日期"), 2).date(2);
    b.table({{QStringLiteral("序号"), 1}, {QStringLiteral("项目"), 2}, {QStringLiteral("验收记录"), 3},
             {QStringLiteral("验收结论"), 2}}, 5,
            {{QStringLiteral("1"), QStringLiteral("分部工程")}, {QStringLiteral("2"), QStringLiteral("质量控制资料核查")},
             {QStringLiteral("3"), QStringLiteral("安全和主要使用功能核查及抽查结果")},
             {QStringLiteral("4"), QStringLiteral("观感质量验收")}, {QStringLiteral("5"), QStringLiteral("综合验收结论")}});
    b.signatures({QStringLiteral("建设单位"), QStringLiteral("监理单位"), QStringLiteral("施工单位"),
                  QStringLiteral("设计单位")});
}

void pourRequest(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("浇筑部位"), 2).input(2).label(QStringLiteral("混凝土强度等级"), 2).input(2);
    b.row().label(QStringLiteral("浇筑方量(m³)"), 2).input(2).label(QStringLiteral("申请浇筑时间"), 2).date(2);
    b.table({{QStringLiteral("准备工作"), 4}, {QStringLiteral("检查情况"), 4}}, 5,
            {{QStringLiteral("隐蔽工程验收")}, {QStringLiteral("模板支撑体系检查")}, {QStringLiteral("混凝土配合比")},
             {QStringLiteral("机具、人员准备")}, {QStringLiteral("养护措施")}});
    b.signatures({QStringLiteral("申请人"), QStringLiteral("技术负责人"), QStringLiteral("监理工程师")});
}

void strengthStatistics(FormBuilder &b, const QString &what)
{
    b.standardHead();
    b.row().label(QStringLiteral("强度等级"), 2).input(2).label(QStringLiteral("养护方法"), 2).input(2);
    b.table({{QStringLiteral("组数 n"), 1}, {QStringLiteral("设计强度"), 1}, {QStringLiteral("平均值"), 2},
             {QStringLiteral("标准差"), 2}, {QStringLiteral("最小值"), 2}}, 1);
    b.table({{QStringLiteral("序号"), 1}, {what + QStringLiteral("试件编号"), 3}, {QStringLiteral("强度代表值(MPa)"), 4}}, 8);
    b.section(QStringLiteral("评定结论："), 2);
    b.signatures({QStringLiteral("技术负责人"), QStringLiteral("审核"), QStringLiteral("计算")});
}

void rebarJointReport(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("接头类型"), 2).input(2).label(QStringLiteral("钢筋规格"), 2).input(2);
    b.table({{QStringLiteral("试件编号"), 2}, {QStringLiteral("抗拉强度(MPa)"), 2}, {QStringLiteral("断裂特征"), 2},
             {QStringLiteral("评定"), 2}}, 6);
    b.section(QStringLiteral("结论："), 2);
    b.signatures({QStringLiteral("批准"), QStringLiteral("审核"), QStringLiteral("试验")});
}

void backfillDensity(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("回填部位"), 2).input(2).label(QStringLiteral("土质"), 2).input(2);
    b.row().label(QStringLiteral("要求压实系数"), 2).input(2).label(QStringLiteral("最大干密度"), 2).input(2);
    b.table({{QStringLiteral("步数"), 1}, {QStringLiteral("取样位置"), 3}, {QStringLiteral("实测干密度(g/cm³)"), 2},
             {QStringLiteral("压实系数"), 2}}, 6);
    b.signatures({QStringLiteral("技术负责人"), QStringLiteral("质检员"), QStringLiteral("试验员")});
}

void safetyBriefing(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("作业内容"), 2).input(3, 1, QStringLiteral("钢筋绑扎及高处作业"))
        .label(QStringLiteral("作业班组")).input(2, 1, QStringLiteral("钢筋一班"));
    b.section(QStringLiteral("安全技术交底内容："), 10,
              QStringLiteral("1. 进入施工现场必须戴好安全帽，系好帽带。\n2. 高处作业必须系安全带，高挂低用。\n"
                             "3. 钢筋搬运时前后呼应，严禁抛掷。\n4. 夜间施工应有足够照明，临时用电由专业电工接线。"));
    b.signatures({QStringLiteral("交底人"), QStringLiteral("专职安全员"), QStringLiteral("被交底人")});
}

void siteSafetyCheck(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("检查人员"), 2).input(6);
    b.table({{QStringLiteral("检查项目"), 2}, {QStringLiteral("存在问题"), 3}, {QStringLiteral("整改要求"), 2},
             {QStringLiteral("期限"), 1}}, 6,
            {{QStringLiteral("安全防护")}, {QStringLiteral("施工用电")}, {QStringLiteral("脚手架")},
             {QStringLiteral("起重机械")}, {QStringLiteral("消防")}, {QStringLiteral("文明施工")}});
    b.section(QStringLiteral("复查意见："), 3);
    b.signatures({QStringLiteral("检查负责人"), QStringLiteral("整改负责人")});
}

void scaffoldAcceptance(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("搭设部位"), 2).input(2).label(QStringLiteral("搭设高度(m)"), 2).input(2);
    b.table({{QStringLiteral("验收项目"), 3}, {QStringLiteral("技术要求"), 3}, {QStringLiteral("验收结果"), 2}}, 7,
            {{QStringLiteral("立杆基础")}, {QStringLiteral("立杆间距")}, {QStringLiteral("连墙件")},
             {QStringLiteral("剪刀撑")}, {QStringLiteral("脚手板")}, {QStringLiteral("防护栏杆及挡脚板")},
             {QStringLiteral("密目式安全网")}});
    b.section(QStringLiteral("验收结论："), 2);
    b.signatures({QStringLiteral("搭设负责人"), QStringLiteral("安全员"), QStringLiteral("项目技术负责人")});
}

void machineryAcceptance(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("设备名称"), 2).input(2).label(QStringLiteral("规格型号"), 2).input(2);
    b.row().label(QStringLiteral("生产厂家"), 2).input(2).label(QStringLiteral("出厂编号"), 2).input(2);
    b.table({{QStringLiteral("验收项目"), 3}, {QStringLiteral("验收内容"), 3}, {QStringLiteral("结果"), 2}}, 5);
    b.section(QStringLiteral("验收结论："), 2);
    b.signatures({QStringLiteral("安装单位"), QStringLiteral("使用单位"), QStringLiteral("监理单位")});
}

void shiftSafetyActivity(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("班组名称"), 2).input(2).label(QStringLiteral("作业人数"), 2).input(2);
    b.section(QStringLiteral("作业内容及安全要点："), 6);
    b.section(QStringLiteral("检查作业环境、设备、防护用品情况："), 4);
    b.signatures({QStringLiteral("班组长"), QStringLiteral("安全员")});
}

void sideStation(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("旁站部位或工序"), 2).input(6, 1, QStringLiteral("二层顶板混凝土浇筑"));
    b.row().label(QStringLiteral("旁站开始时间"), 2).input(2).label(QStringLiteral("旁站结束时间"), 2).input(2);
    b.section(QStringLiteral("施工情况："), 4);
    b.section(QStringLiteral("监理情况："), 4);
    b.section(QStringLiteral("发现问题及处理情况："), 3);
    b.signatures({QStringLiteral("施工单位质检员"), QStringLiteral("旁站监理人员")});
}

void noticeReply(FormBuilder &b)
{
    b.standardHead();
    b.row(26).note(QStringLiteral("致："), 1).var(QStringLiteral("监理单位"), 7);
    b.row(40).note(QStringLiteral("    我方接到编号为          的监理通知后，已按要求完成了相关工作，请予以复查。"));
    b.section(QStringLiteral("详细内容："), 6);
    b.section(QStringLiteral("复查意见："), 3);
    b.row().label(QStringLiteral("总监理工程师"), 2).var(QStringLiteral("总监理工程师"), 2)
        .label(QStringLiteral("日期"), 2).date(2);
}

void trenchCheck(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("桩号范围"), 2).input(2).label(QStringLiteral("沟槽深度(m)"), 2).input(2);
    b.table({{QStringLiteral("检查项目"), 3}, {QStringLiteral("允许偏差"), 2}, {QStringLiteral("实测值"), 3}}, 4,
            {{QStringLiteral("槽底高程"), QStringLiteral("±20mm")}, {QStringLiteral("槽底中线每侧宽度"), QStringLiteral("不小于规定")},
             {QStringLiteral("沟槽边坡"), QStringLiteral("不陡于规定")}, {QStringLiteral("地基承载力"), QStringLiteral("符合设计")}});
    b.signatures({QStringLiteral("施工单位"), QStringLiteral("监理单位")});
}

void closedWaterTest(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("管道内径(mm)"), 2).input(2).label(QStringLiteral("管材种类"), 2).input(2);
    b.row().label(QStringLiteral("试验段长度(m)"), 2).input(2).label(QStringLiteral("试验水头(m)"), 2).input(2);
    b.table({{QStringLiteral("次数"), 1}, {QStringLiteral("观测起始时间"), 2}, {QStringLiteral("观测结束时间"), 2},
             {QStringLiteral("恒压时间内补入水量(L)"), 3}}, 3);
    b.section(QStringLiteral("外观记录及评语："), 3);
    b.signatures({QStringLiteral("施工单位"), QStringLiteral("监理单位"), QStringLiteral("建设单位")});
}

void roadBase(FormBuilder &b)
{
    b.standardHead();
    b.row().label(QStringLiteral("基层类型"), 2).input(2, 1, QStringLiteral("水泥稳定碎石"))
        .label(QStringLiteral("设计厚度(cm)"), 2).input(2, 1, QStringLiteral("20"));
    b.section(QStringLiteral("施工情况记录："), 6);
    b.signatures({QStringLiteral("记录人"), QStringLiteral("技术负责人")});
}

void attachmentSheet(FormBuilder &b, const QString &caption, int lines)
{
    b.standardHead();
    b.section(caption, lines);
}

} // namespace

QList<CategoryDef> buildingCatalogue()
{
    // Each category holds a name, a spelling code and its forms. true marks forms that get a
    // filled example sheet, and the pairs after it name each attachment and give its spelling
    // code. The section forms share itemAcceptance and strengthStatistics with different captions.
    return {
        {QStringLiteral("施工管理资料"), QStringLiteral("SGGLZL"), {
            form(QStringLiteral("施工日志"), QStringLiteral("SGRZ"), constructionLog, true),
            form(QStringLiteral("技术交底记录"), QStringLiteral("JSJDJL"), technicalBriefing, true),
            form(QStringLiteral("图纸会审记录"), QStringLiteral("TZHSJL"), drawingReview, true),
            form(QStringLiteral("设计变更通知单"), QStringLiteral("SJBGTZD"), designChange),
            form(QStringLiteral("工程开工报审表"), QStringLiteral("GCKGBSB"), startReport),
        }},
        {QStringLiteral("施工质量验收"), QStringLiteral("SGZLYS"), {
            form(QStringLiteral("检验批质量验收记录"), QStringLiteral("JYBZLYSJL"), inspectionLot, true,
                 {{QStringLiteral("检验批现场验收检查原始记录"), QStringLiteral("JYBXCYSJCYSJL")}}),
            form(QStringLiteral("分项工程质量验收记录"), QStringLiteral("FXGCZLYSJL"),
                 [](FormBuilder &b) { itemAcceptance(b, QStringLiteral("分项工程名称")); }),
            form(QStringLiteral("分部工程质量验收记录"), QStringLiteral("FBGCZLYSJL"),
                 [](FormBuilder &b) { itemAcceptance(b, QStringLiteral("分部工程名称")); }),
            form(QStringLiteral("隐蔽工程验收记录"), QStringLiteral("YBGCYSJL"), concealedWork, true,
                 {{QStringLiteral("隐蔽工程验收附图"), QStringLiteral("YBGCYSFT")},
                  {QStringLiteral("隐蔽工程影像资料"), QStringLiteral("YBGCYXZL")}}),
            form(QStringLiteral("单位工程质量竣工验收记录"), QStringLiteral("DWGCZLJGYSJL"), completionAcceptance),
        }},
        {QStringLiteral("施工试验记录"), QStringLiteral("SGSYJL"), {
            form(QStringLiteral("混凝土浇灌申请书"), QStringLiteral("HNTJGSQS"), pourRequest),
            form(QStringLiteral("混凝土试件抗压强度统计评定表"), QStringLiteral("HNTSJKYQDTJPDB"),
                 [](FormBuilder &b) { strengthStatistics(b, QStringLiteral("混凝土")); }),
            form(QStringLiteral("砂浆试块强度统计评定表"), QStringLiteral("SJSKQDTJPDB"),
                 [](FormBuilder &b) { strengthStatistics(b, QStringLiteral("砂浆")); }),
            form(QStringLiteral("钢筋连接接头试验报告"), QStringLiteral("GJLJJTSYBG"), rebarJointReport),
            form(QStringLiteral("回填土干密度试验记录"), QStringLiteral("HTTGMDSYJL"), backfillDensity),
        }},
        {QStringLiteral("安全管理资料"), QStringLiteral("AQGLZL"), {
            form(QStringLiteral("安全技术交底记录"), QStringLiteral("AQJSJDJL"), safetyBriefing, true),
            form(QStringLiteral("施工现场安全检查记录"), QStringLiteral("SGXCAQJCJL"), siteSafetyCheck),
            form(QStringLiteral("脚手架搭设验收记录"), QStringLiteral("JSJDSYSJL"), scaffoldAcceptance),
            form(QStringLiteral("施工机械设备验收记录"), QStringLiteral("SGJXSBYSJL"), machineryAcceptance),
            form(QStringLiteral("班前安全活动记录"), QStringLiteral("BQAQHDJL"), shiftSafetyActivity),
        }},
        {QStringLiteral("监理资料"), QStringLiteral("JLZL"), {
            form(QStringLiteral("旁站监理记录"), QStringLiteral("PZJLJL"), sideStation),
            form(QStringLiteral("监理通知回复单"), QStringLiteral("JLTZHFD"), noticeReply),
        }},
    };
}

QList<CategoryDef> municipalCatalogue()
{
    return {
        {QStringLiteral("市政道路工程"), QStringLiteral("SZDLGC"), {
            form(QStringLiteral("沟槽开挖检查记录"), QStringLiteral("GCKWJCJL"), trenchCheck, true),
            form(QStringLiteral("管道闭水试验记录"), QStringLiteral("GDBSSYJL"), closedWaterTest),
            form(QStringLiteral("道路基层施工记录"), QStringLiteral("DLJCSGJL"), roadBase),
        }},
    };
}

FormFill sampleFill(const QString &date)
{
    FormFill fill;
    fill.filled = true;
    fill.date = date;
    fill.variables = {
        {QStringLiteral("工程名称"), QStringLiteral("滨江花园一期3#住宅楼")},
        {QStringLiteral("建设单位"), QStringLiteral("滨江置业发展有限公司")},
        {QStringLiteral("设计单位"), QStringLiteral("华东建筑设计研究院有限公司")},
        {QStringLiteral("勘察单位"), QStringLiteral("江南岩土工程勘察有限公司")},
        {QStringLiteral("监理单位"), QStringLiteral("华信工程监理有限公司")},
        {QStringLiteral("施工单位"), QStringLiteral("滨江建设集团有限公司")},
        {QStringLiteral("工程地点"), QStringLiteral("滨江区江南大道188号")},
        {QStringLiteral("项目经理"), QStringLiteral("王建国")},
        {QStringLiteral("项目技术负责人"), QStringLiteral("李明")},
        {QStringLiteral("总监理工程师"), QStringLiteral("陈立新")},
        {QStringLiteral("结构类型"), QStringLiteral("框架剪力墙结构")},
        {QStringLiteral("建筑面积"), QStringLiteral("12680㎡")},
        {QStringLiteral("天气"), QStringLiteral("晴")},
        {QStringLiteral("资料员"), QStringLiteral("张晓燕")},
    };
    return fill;
}

QByteArray filledSheet(const FormDef &form, const FormFill &fill)
{
    // The form's name becomes the title row, and the layout then fills the builder.
    FormBuilder b(form.name, fill);
    form.layout(b);
    return b.sheetText();
}

QByteArray blankSheet()
{
    // Nine sheet columns, matching the eight layout columns plus one, 41 rows, the forms' page
    // setup, and cleared as unmodified.
    TCell cell;
    cell.SetCols(9, 0);
    cell.SetRows(41, 0);
    setFormPageSetup(cell);
    cell.SetModified(0);
    return GetSheetText(&cell, 0);
}

QList<LibraryEntry> libraryEntries(const QString &rootName, const QString &rootCode,
                                   const QList<CategoryDef> &catalogue, bool withSheets)
{
    // Entry ids are handed out depth-first. With the building catalogue the root is 1, its first
    // category 2, that category's forms 3 to 7, the next category 8, the inspection-lot form 9 and
    // its attachment 10.
    QList<LibraryEntry> entries;
    LibraryEntry blank;
    blank.itemId = 0;
    blank.parentId = -2;   // outside the tree: only new empty tables read it
    blank.typeId = 0;
    blank.name = QStringLiteral("空白表格");
    blank.spellingCode = QStringLiteral("KBBG");
    // Without sheets, entries carry only the tree.
    if (withSheets)
        blank.fileObj = blankSheet();
    entries.append(blank);

    const FormFill empty;
    const FormFill sample = sampleFill(QStringLiteral("2026-03-16"));
    // The editor shows the first top-level entry under the project's name: one root holds the
    // categories, so that none of them is renamed.
    qint64 nextId = 1;
    LibraryEntry root;
    root.itemId = nextId++;
    root.parentId = -1;
    root.typeId = 2;
    // partIndex is the 1-based position among siblings.
    root.partIndex = 1;
    root.name = rootName;
    root.spellingCode = rootCode;
    entries.append(root);
    for (int c = 0; c < catalogue.size(); ++c) {
        const CategoryDef &category = catalogue.at(c);
        LibraryEntry cat;
        cat.itemId = nextId++;
        cat.parentId = root.itemId;
        cat.typeId = 2;
        cat.partIndex = c + 1;
        cat.name = category.name;
        cat.spellingCode = category.spellingCode;
        entries.append(cat);
        for (int f = 0; f < category.forms.size(); ++f) {
            const FormDef &def = category.forms.at(f);
            LibraryEntry t;
            t.itemId = nextId++;
            t.parentId = cat.itemId;
            t.typeId = 4;
            t.partIndex = f + 1;
            t.name = def.name;
            t.spellingCode = def.spellingCode;
            if (withSheets) {
                // The empty sheet always, and the sample-filled one only for forms marked as
                // having an example.
                t.fileObj = filledSheet(def, empty);
                if (def.hasExample)
                    t.fileObjX = filledSheet(def, sample);
            }
            entries.append(t);
            for (int a = 0; a < def.attachments.size(); ++a) {
                const auto &[name, code] = def.attachments.at(a);
                LibraryEntry att;
                att.itemId = nextId++;
                att.parentId = t.itemId;
                att.typeId = 3;
                att.partIndex = a + 1;
                att.name = name;
                att.spellingCode = code;
                if (withSheets) {
                    FormBuilder b(name, empty);
                    // A standard head and a "内容：" section of 24 lines, whose input row is 24 × 20
                    // + 8 = 488 px.
                    attachmentSheet(b, QStringLiteral("内容："), 24);
                    att.fileObj = b.sheetText();
                }
                entries.append(att);
            }
        }
    }
    return entries;
}

} // namespace Demo
