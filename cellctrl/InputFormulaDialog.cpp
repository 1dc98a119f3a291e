/*
 * Shows a hint, a formula line, a red message label and a list of sample calls from kFunctions; a
 * double click inserts the chosen sample at the cursor. On 确定, accept() normalizes the typed text
 * through formulaText() and asks the check callback. When the callback answers a reason, the
 * dialog stays open with that reason shown.
 */
#include "InputFormulaDialog.h"

#include "DialogButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace cellctrl {

namespace {

struct FunctionHint {
    const char16_t *call;
    const char16_t *what;
};

// List rows follow this array's order, so insertFunction can use a row number as an index into it.
const FunctionHint kFunctions[] = {
    {u"Sum(B2:B5)", u"求和"}, {u"Average(B2:B5)", u"平均值"}, {u"Max(B2:B5)", u"最大值"},
    {u"Min(B2:B5)", u"最小值"}, {u"Count(B2:B5)", u"数值个数"}, {u"CountA(B2:B5)", u"非空单元格个数"},
    {u"SumIf(B2:B5,\">0\",C2:C5)", u"按条件求和"}, {u"CountIf(B2:B5,\"合格\")", u"按条件计数"},
    {u"Round(B2,2)", u"四舍五入"}, {u"RoundUp(B2,0)", u"向上舍入"}, {u"RoundDown(B2,0)", u"向下舍入"},
    {u"Int(B2)", u"取整"}, {u"Abs(B2)", u"绝对值"}, {u"Mod(B2,3)", u"余数"}, {u"Product(B2:B5)", u"乘积"},
    {u"If(B2>0,\"是\",\"否\")", u"条件"}, {u"And(B2>0,C2>0)", u"并且"}, {u"Or(B2>0,C2>0)", u"或者"},
    {u"Not(B2>0)", u"非"}, {u"IfError(B2/C2,0)", u"出错时取值"}, {u"Len(B2)", u"文字长度"},
    {u"Left(B2,2)", u"左边几个字"}, {u"Right(B2,2)", u"右边几个字"}, {u"Mid(B2,2,3)", u"中间几个字"},
    {u"Concatenate(B2,C2)", u"连接文字（也可用&）"}, {u"Trim(B2)", u"去掉多余空格"},
    {u"Value(B2)", u"文字转为数值"}, {u"Today()", u"今天的日期"}, {u"Now()", u"现在的日期和时间"},
    {u"Date(2024,1,31)", u"日期"}, {u"Year(B2)", u"年"}, {u"Month(B2)", u"月"}, {u"Day(B2)", u"日"},
    {u"CurCell()", u"本单元格"}, {u"OffsetCell(CurCell(),0,0,-1)", u"上一页的本单元格"},
};

} // namespace

InputFormulaDialog::InputFormulaDialog(QWidget *parent, const QString &caption, const QString &hint,
                                       const QString &initial, std::function<QString(const QString &)> check)
    : QDialog(parent), check_(std::move(check))
{
    setObjectName(QStringLiteral("InputFormulaDialog"));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *hintLabel = new QLabel(hint);
    hintLabel->setWordWrap(true);
    layout->addWidget(hintLabel);
    formula = new QLineEdit(initial);
    formula->setObjectName(QStringLiteral("formula"));
    formula->setPlaceholderText(QStringLiteral("=Sum(B2:B5)"));
    layout->addWidget(formula);
    message = new QLabel;
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #c00000;"));
    layout->addWidget(message);
    layout->addWidget(new QLabel(QStringLiteral("函数（双击插入）:")));
    functions = new QListWidget;
    functions->setObjectName(QStringLiteral("functions"));
    for (const FunctionHint &f : kFunctions)
        functions->addItem(QString::fromUtf16(f.call) + QStringLiteral("    ") + QString::fromUtf16(f.what));
    layout->addWidget(functions, 1);
    connect(functions, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertFunction(functions->row(item)); });
    layout->addWidget(okCancelButtons(this));
    resize(520, 420);
}

QString InputFormulaDialog::formulaText() const
{
    QString t = formula->text().trimmed();
    // Full-width punctuation typed by Chinese input methods, each mapped to its ASCII counterpart;
    // e.g. ＝Sum（B2，B3） becomes Sum(B2,B3).
    static const struct { char16_t from, to; } kWide[] = {
        {u'（', u'('}, {u'）', u')'}, {u'，', u','}, {u'＝', u'='}, {u'“', u'"'}, {u'”', u'"'},
        {u'＋', u'+'}, {u'－', u'-'}, {u'＊', u'*'}, {u'／', u'/'}, {u'：', u':'}, {u'＜', u'<'}, {u'＞', u'>'}};
    bool inText = false;
    for (QChar &c : t) {
        // An ASCII quote opens or closes a quoted text, and nothing inside it is converted.
        if (c == u'"')
            inText = !inText;
        if (inText)
            continue;   // texts in quotes keep what was typed
        for (const auto &w : kWide) {
            if (c == QChar(w.from)) {
                c = QChar(w.to);
                // A full-width quote just turned into an ASCII one opens or closes quoted text the
                // same way.
                if (c == u'"')
                    inText = !inText;
                break;
            }
        }
    }
    // One leading = is dropped after conversion, so a full-width ＝ is dropped too.
    if (t.startsWith(u'='))
        t.remove(0, 1);
    return t.trimmed();
}

void InputFormulaDialog::insertFunction(int row)
{
    // Out-of-range rows, such as -1 for an item not in the list, do nothing.
    if (row < 0 || row >= int(std::size(kFunctions)))
        return;
    QString call = QString::fromUtf16(kFunctions[row].call);
    // In an empty field the sample starts the formula, so = goes before it; otherwise it is
    // inserted as is at the cursor.
    if (formula->text().trimmed().isEmpty())
        call.prepend(u'=');
    formula->insert(call);
    formula->setFocus();
}

void InputFormulaDialog::accept()
{
    // Without a check callback every formula is taken.
    const QString why = check_ ? check_(formulaText()) : QString();
    if (!why.isEmpty()) {
        // The reason stays in the red label and focus returns to the field, so the user can fix
        // the formula without reopening.
        message->setText(why);
        formula->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace cellctrl
