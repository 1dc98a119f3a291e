/*
 * Shows the current cell's background colour. RunRGBColorAnalyze builds the dialog on the stack
 * and gets the colour through CellBackgroundColor. It hands that colour to ShowColor, which paints
 * the preview frame and writes the red, green and blue values, each 0..255, into three read-only
 * boxes. The dialog then runs modally until 关闭 closes it.
 */
#include "RGBColorAnalyze.h"

#include "MessageService.h"
#include "TCell.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRGBColorAnalyze::TfrmRGBColorAnalyze(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRGBColorAnalyze"));
    setWindowTitle(QStringLiteral("单元格背景色组成"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *preview = new QGroupBox(QStringLiteral("预览"), this);
    pnlColor = new QFrame(preview);
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    pnlColor->setFrameShape(QFrame::StyledPanel);
    pnlColor->setFrameShadow(QFrame::Sunken);
    pnlColor->setMinimumSize(110, 80);
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(pnlColor);

    auto *parts = new QGroupBox(QStringLiteral("RGB 组成"), this);
    auto *form = new QFormLayout(parts);
    // Each component box is read-only and narrow, since it only shows a number up to 255.
    auto box = [parts](const char *name) {
        auto *edit = new QLineEdit(parts);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setMaximumWidth(60);
        return edit;
    };
    edtRed = box("edtRed");
    edtGreen = box("edtGreen");
    edtBlue = box("edtBlue");
    form->addRow(QStringLiteral("红(R):"), edtRed);
    form->addRow(QStringLiteral("绿(G):"), edtGreen);
    form->addRow(QStringLiteral("蓝(B):"), edtBlue);

    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    // Accept rather than reject, as there is nothing to confirm or cancel.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *groups = new QHBoxLayout;
    groups->addWidget(preview);
    groups->addWidget(parts);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}

void TfrmRGBColorAnalyze::ShowColor(const QColor &color)
{
    QPalette pal = pnlColor->palette();
    // The frame paints its Window colour only with autoFillBackground on; without it the preview
    // would keep the default background.
    pal.setColor(QPalette::Window, color);
    pnlColor->setPalette(pal);
    pnlColor->setAutoFillBackground(true);
    edtRed->setText(QString::number(color.red()));
    edtGreen->setText(QString::number(color.green()));
    edtBlue->setText(QString::number(color.blue()));
}

QColor CellBackgroundColor(const TCell *cell, int col, int row, int sheet)
{
    // GetCellBackColor gives a value that GetColor turns into a colour; an invalid result means
    // the cell has no colour of its own and is shown as white.
    const QColor color = cell->GetColor(cell->GetCellBackColor(col, row, sheet));
    // Rebuilding from rgb() makes the colour fully opaque, so a translucent value still previews
    // as its solid colour.
    return color.isValid() ? QColor(color.rgb()) : QColor(Qt::white);
}

void RunRGBColorAnalyze(TCell *cell, QWidget *parent)
{
    TfrmRGBColorAnalyze frm(parent);
    frm.ShowColor(CellBackgroundColor(cell, cell->GetCurCol(), cell->GetCurRow(), cell->GetCurSheet()));
    Messages::execDialog(&frm);
}
