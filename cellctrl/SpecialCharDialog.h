#pragma once
// "特殊字符": a table of symbols; the chosen one goes into the current cell.
#include <QDialog>

class QTableWidget;
class TCell;

namespace cellctrl {

class SpecialCharDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SpecialCharDialog(TCell *cell);
    bool apply();

    QString chosen() const;
    void choose(const QString &symbol);
    QTableWidget *table = nullptr;

private:
    TCell *cell_;
};

} // namespace cellctrl
