#pragma once
// How the restore dialog fits a backup's name "备份\{GUID}(yyyy-mm-dd;project).bak" into its
// column: the GUID goes first, then the end of the project's name; the date stays in sight.
#include <QStyledItemDelegate>

class QFontMetrics;

// `text` as it fits into `width` pixels of `metrics`: unchanged when it fits (or when `width` is
// not positive); a text without "(yyyy-mm-dd;" is cut from its start.
QString ElideBackupName(const QString &text, const QFontMetrics &metrics, int width);

class TBackupNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the cell shows in `option`'s rectangle.
    QString DisplayedText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
