/*
 * Moves the sheet view to a typed cell. The constructor fills both boxes from the current cell and
 * sheet. Confirm checks the sheet number first, then parses the place with ParseCellPlace and
 * checks it against that sheet's size, and only then calls GotoCell and closes. A failed check
 * shows a message, focuses the box at fault and keeps the dialog open.
 */
#include "Locate.h"

#include "DelphiText.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

std::optional<QPoint> ParseCellPlace(const QString &text)
{
    // One to three letters, then one to seven digits, with blanks allowed around and between them;
    // anything else, such as "3C" or "C", gives nothing.
    static const QRegularExpression place(QStringLiteral("^\\s*([A-Za-z]{1,3})\\s*([0-9]{1,7})\\s*$"));
    const QRegularExpressionMatch m = place.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int col = 0;
    // Letters count as a base-26 number with A as 1: "C" gives 3, "AB" gives 1*26+2 = 28.
    for (const QChar ch : m.captured(1).toUpper())
        col = col * 26 + (ch.unicode() - u'A' + 1);
    const int row = m.captured(2).toInt();
    // A row of 0, as in "C0", is refused; the column cannot be 0 because the pattern needs a
    // letter.
    if (row < 1)
        return std::nullopt;
    return QPoint(col, row);
}

TLocatefrm::TLocatefrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("Locatefrm"));
    setWindowTitle(QStringLiteral("定位"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Preset to the current cell and sheet, so confirming unchanged goes back to the current cell.
    edtCell = new QLineEdit(cell->GetCellAddress(cell->GetCurCol(), cell->GetCurRow()), this);
    edtCell->setObjectName(QStringLiteral("edtCell"));
    edtSheet = new QLineEdit(QString::number(cell->GetCurSheet() + 1), this);
    edtSheet->setObjectName(QStringLiteral("edtSheet"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("单元格(&C)"), edtCell);
    form->addRow(QStringLiteral("表页(&S)"), edtSheet);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TLocatefrm::Confirm);
}

void TLocatefrm::Confirm()
{
    int sheet = 0;
    const int count = m_cell->GetSheetCount();
    if (!Delphi::tryStrToInt(Delphi::trim(edtSheet->text()), &sheet) || sheet < 1 || sheet > count) {
        Messages::information(this, QStringLiteral("表页必须是 1 到 %1 之间的整数，请重新输入。").arg(count));
        edtSheet->setFocus();
        return;
    }
    // From here the sheet counts from 0; it is checked before the cell because the cell's limits
    // depend on it.
    --sheet;
    const std::optional<QPoint> place = ParseCellPlace(edtCell->text());
    // Column and row must be below that sheet's GetCols and GetRows.
    if (!place || place->x() >= m_cell->GetCols(sheet) || place->y() >= m_cell->GetRows(sheet)) {
        Messages::information(this, QStringLiteral("“%1”不是这张表页上的单元格，请输入如 C3 的位置。").arg(edtCell->text().trimmed()));
        edtCell->setFocus();
        return;
    }
    m_cell->GotoCell(place->x(), place->y(), sheet);
    accept();
}
