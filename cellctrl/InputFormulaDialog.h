#pragma once
// "输入公式" and "批量录入公式": a formula typed with the functions at hand. The dialog does not
// close on a formula that cannot be read; it says why and where.
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace cellctrl {

class InputFormulaDialog : public QDialog
{
    Q_OBJECT
public:
    // `check` answers why a formula cannot be taken (empty: it can).
    InputFormulaDialog(QWidget *parent, const QString &caption, const QString &hint, const QString &initial,
                       std::function<QString(const QString &)> check);

    // The typed formula without "=", full-width brackets, commas and quotes as the language
    // writes them (Chinese input methods type those).
    QString formulaText() const;
    void insertFunction(int row);
    void accept() override;

    QLineEdit *formula = nullptr;
    QListWidget *functions = nullptr;
    QLabel *message = nullptr;

private:
    std::function<QString(const QString &)> check_;
};

} // namespace cellctrl
