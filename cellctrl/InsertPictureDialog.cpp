/*
 * Lets the user pick a picture file and places it at the current cell of the shown sheet, either
 * as a named floating picture or as that cell's background image. The OK button runs
 * readChosenPicture, which loads the file into bytes_ and asks the cell control whether it accepts
 * those bytes. A refusal leaves bytes_ empty. apply, called afterwards, reuses bytes_ when it
 * holds data and otherwise reads the file itself. It then adds the bytes to the workbook's images
 * and attaches the resulting image index in the chosen way.
 */
#include "InsertPictureDialog.h"

#include "DialogButtons.h"
#include "FileDialogs.h"
#include "MessageService.h"
#include "SheetPlan.h"
#include "TCell.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace cellctrl {

InsertPictureDialog::InsertPictureDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("InsertPictureDialog"));
    setWindowTitle(QStringLiteral("插入图片"));
    file = new QLineEdit;
    auto *browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        const QFileInfo typed(file->text());
        // The chooser opens in the typed file's folder only when the text is an absolute path;
        // otherwise FileDialogs::exec is told to use its remembered start folder instead.
        QFileDialog dialog(this, QStringLiteral("选择图片"), typed.isAbsolute() ? typed.absolutePath() : QString());
        dialog.setObjectName(QStringLiteral("InsertPictureFileDialog"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (FileDialogs::exec(dialog, QStringLiteral("png"),
                              typed.isAbsolute() ? FileDialogs::Start::AsSet : FileDialogs::Start::Remembered)
                == QDialog::Accepted
            && !dialog.selectedFiles().isEmpty())
            file->setText(dialog.selectedFiles().constFirst());
    });
    auto *row = new QHBoxLayout;
    row->addWidget(file);
    row->addWidget(browse);
    floating = new QRadioButton(QStringLiteral("浮动图片"));
    floating->setChecked(true);
    background = new QRadioButton(QStringLiteral("单元格背景图"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("图片文件:"), row);
    form->addRow(floating);
    form->addRow(background);
    // A picture that is refused leaves the dialog open for another choice.
    QDialogButtonBox *buttons = okCancelButtons(this, [this] { return readChosenPicture(); });
    form->addRow(buttons);
    resize(420, sizeHint().height());
}

bool InsertPictureDialog::readChosenPicture()
{
    QString problem;
    // A read error comes back through problem, and only a successful read goes on to the cell
    // control's own check.
    bytes_ = readPictureFile(file->text(), &problem);
    if (problem.isEmpty())
        problem = cell_->PictureRefusal(bytes_);
    if (!problem.isEmpty()) {
        // Clearing on refusal stops a later apply from placing bytes that were turned down, since
        // apply reuses bytes_ whenever it is non-empty.
        bytes_.clear();
        Messages::warning(this, problem);
        return false;
    }
    return true;
}

bool InsertPictureDialog::apply()
{
    if (bytes_.isEmpty() && !readChosenPicture())
        return false;
    const QByteArray bytes = bytes_;
    const int sheet = cell_->GetCurSheet(), col = cell_->GetCurCol(), row = cell_->GetCurRow();
    const CellBulkUpdate bulk(cell_);
    bool ok = false;
    // A negative index means the bytes were not added; ok then stays false and nothing is placed.
    const int image = cell_->AddImageFromBuffer(bytes);
    if (image >= 0) {
        if (floating->isChecked()) {
            // a free name: pictures are addressed by name
            QString name;
            // The search starts at the count plus one and counts up until the name is unused. With
            // two floating pictures named 图片1 and 图片3, it tries 图片3, finds it taken and settles on
            // 图片4. The isEmpty test forces the first pass.
            for (int n = cell_->GetFloatImageCount(sheet) + 1; name.isEmpty() || cell_->workbook()->floatImageIndex(sheet, name) >= 0; ++n)
                name = QStringLiteral("图片%1").arg(n);
            ok = cell_->AddFloatImage(col, row, sheet, name, image);
        } else {
            ok = cell_->SetCellImage(col, row, sheet, image, 1, 0, 0);
        }
    }
    return ok;
}

} // namespace cellctrl
