/*
 * Asks for the password that lifts a sheet's protection. The plain constructor checks it with
 * UnlockSheet on the current sheet and, on success, sets the designer back to unprotected. The
 * second constructor reuses the first, adds a line naming the sheet, hands the check to the
 * caller's callback and leaves the designer's state untouched.
 */
#include "UnProtectSheet.h"

#include "CellDesigner.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TUnProtectSheetFrm::TUnProtectSheetFrm(TCellDesignerFrm *designer) : QDialog(designer), m_designer(designer)
{
    setObjectName(QStringLiteral("UnProtectSheetFrm"));
    setWindowTitle(QStringLiteral("口令"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("请输入口令："), this));
    row->addWidget(MaskEdit1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TUnProtectSheetFrm::Confirm);
}

TUnProtectSheetFrm::TUnProtectSheetFrm(TCellDesignerFrm *designer, const QString &sheetLabel,
                                       std::function<bool(const QString &)> matches)
    : TUnProtectSheetFrm(designer)
{
    // With a callback set, Confirm checks the password only through it.
    m_matches = std::move(matches);
    // The step may lift the protection of a sheet other than the one shown.
    auto *what = new QLabel(QStringLiteral("这一步将解除表页“%1”的保护。").arg(sheetLabel), this);
    // layout() is the vertical layout set up by the delegated constructor, so the cast holds;
    // index 0 puts the label above the password row.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, what);
}

void TUnProtectSheetFrm::Confirm()
{
    TCell *cell = m_designer->Cell1();
    const QString password = MaskEdit1->text();
    // Without a callback, the check is UnlockSheet's result for the current sheet.
    if (m_matches ? !m_matches(password) : !cell->UnlockSheet(cell->GetCurSheet(), password)) {
        Messages::information(this, QStringLiteral("口令不对，请重输。"));
        MaskEdit1->setFocus();
        // The wrong text is selected so that typing replaces it.
        MaskEdit1->selectAll();
        return;
    }
    // Only the plain dialog resets the designer's state and its menu text back to 表页保护.
    if (!m_matches)
        m_designer->SetSheetProtectState(0, QStringLiteral("表页保护(&L)..."));
    accept();
}
