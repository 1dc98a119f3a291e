/*
 * Dialog that picks or clears the current sheet's background picture. shown_ keeps the bytes the
 * sheet had at opening, and picture holds the working choice. browse and choosePictureFile replace
 * picture, clearPicture empties it, and each one refreshes the preview and the clear button
 * through showPicture. apply compares picture with shown_ and writes to the workbook only when
 * they differ.
 */
#include "BackPictureDialog.h"

#include "CellFileDialogs.h"
#include "DialogButtons.h"
#include "MessageService.h"
#include "SheetPlan.h"
#include "TCell.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace cellctrl {

BackPictureDialog::BackPictureDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("BackPictureDialog"));
    setWindowTitle(QStringLiteral("表格背景图片"));
    const Workbook *book = cell->workbook();
    const int sheet = cell->GetCurSheet();
    // For an invalid sheet shown_ stays empty, so the dialog starts with no picture.
    if (book->isValidSheet(sheet))
        shown_ = book->image(book->sheet(sheet).backImage);
    picture = shown_;

    preview = new QLabel;
    preview->setObjectName(QStringLiteral("BackPicturePreview"));
    preview->setFixedSize(320, 200);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setStyleSheet(QStringLiteral("background:white"));
    source = new QLabel;
    source->setWordWrap(true);
    auto *choose = new QPushButton(QStringLiteral("选择图片(&S)..."));
    // Without autoDefault these buttons do not take Enter from the dialog's OK button.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &BackPictureDialog::browse);
    clearButton = new QPushButton(QStringLiteral("清除图片(&C)"));
    clearButton->setAutoDefault(false);
    connect(clearButton, &QPushButton::clicked, this, &BackPictureDialog::clearPicture);
    auto *side = new QVBoxLayout;
    side->addWidget(choose);
    side->addWidget(clearButton);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(preview);
    top->addLayout(side);
    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表页“%1”的背景图片，铺满在单元格下面:").arg(cell->GetSheetLabel(sheet))));
    layout->addLayout(top);
    layout->addWidget(source);
    layout->addWidget(buttons);
    source->setText(picture.isEmpty() ? QString() : QStringLiteral("当前的背景图片"));
    showPicture();
}

void BackPictureDialog::showPicture()
{
    QPixmap pixmap;
    // Bytes that do not decode show the placeholder text, yet the clear button stays enabled
    // because picture is not empty.
    if (!picture.isEmpty() && pixmap.loadFromData(picture))
        preview->setPixmap(pixmap.scaled(preview->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        preview->setText(QStringLiteral("（无背景图片）"));
    clearButton->setEnabled(!picture.isEmpty());
}

bool BackPictureDialog::choosePictureFile(const QString &path)
{
    QString problem;
    const QByteArray bytes = readPictureFile(path, &problem);
    // The control's own refusal is asked only once the file has been read without a problem.
    if (problem.isEmpty())
        problem = cell_->PictureRefusal(bytes);
    if (!problem.isEmpty()) {
        Messages::warning(this, problem);
        return false;
    }
    // picture changes only after both checks pass, so a refused file leaves the earlier choice.
    picture = bytes;
    source->setText(QStringLiteral("图片文件: %1").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    showPicture();
    return true;
}

void BackPictureDialog::clearPicture()
{
    picture.clear();
    source->clear();
    showPicture();
}

void BackPictureDialog::browse()
{
    const QString file = chooseOpenFile(this, QStringLiteral("BackPictureFileDialog"), QStringLiteral("选择背景图片"),
                                        {QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif)"),
                                         QStringLiteral("所有文件 (*)")});
    // A cancelled file dialog returns an empty path, and nothing changes.
    if (!file.isEmpty())
        choosePictureFile(file);
}

bool BackPictureDialog::apply()
{
    // Clearing a sheet that had no picture, or picking the same bytes again, writes nothing.
    if (picture == shown_)
        return false;
    return setSheetBackPicture(*cell_->workbook(), cell_->GetCurSheet(), picture);
}

} // namespace cellctrl
