/*
 * Cuts backup names to a column's width so the date group and the project name stay visible longer
 * than the leading part. ElideBackupName does the cutting. initStyleOption measures the text
 * rectangle the style gives the cell and stores the cut text in the option. DisplayedText runs
 * that same step on a copy, to report what a cell shows.
 */
#include "BackupNameDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>

QString ElideBackupName(const QString &text, const QFontMetrics &metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    // Group 1 takes the shortest lead up to the first "(dddd-dd-dd;". Group 2 is that bracket with
    // the date. Group 3 is the rest up to the last ")". Group 4 is that ")" with what follows,
    // e.g. ").bak".
    static const QRegularExpression parts(QStringLiteral("^(.*?)(\\(\\d{4}-\\d{2}-\\d{2};)(.*)(\\)[^)]*)$"));
    const QRegularExpressionMatch match = parts.match(text);
    if (!match.hasMatch())
        return metrics.elidedText(text, Qt::ElideLeft, width);
    const QString prefix = match.captured(1), date = match.captured(2), name = match.captured(3), tail = match.captured(4);
    const int rest = metrics.horizontalAdvance(date + name + tail);
    // Strictly less: when date, name and tail take exactly the width, the name is cut instead of
    // the prefix.
    if (rest < width)
        return metrics.elidedText(prefix, Qt::ElideLeft, width - rest) + date + name + tail;
    const QString ellipsis(QChar(0x2026));
    const QString head = ellipsis + date;
    // This is the room left for the name once "…(date;" and the tail are drawn; at one ellipsis or
    // less, the whole string is cut from the right instead.
    const int room = width - metrics.horizontalAdvance(head + tail);
    if (room <= metrics.horizontalAdvance(ellipsis))
        return metrics.elidedText(head + name + tail, Qt::ElideRight, width); // the date before all
    return head + metrics.elidedText(name, Qt::ElideRight, room) + tail;
}

QString TBackupNameDelegate::DisplayedText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    return cell.text;
}

void TBackupNameDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget *widget = option->widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The room the style gives the text, less the margins it keeps on both sides.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget);
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    option->text = ElideBackupName(option->text, option->fontMetrics, textRect.width() - margin);
}
