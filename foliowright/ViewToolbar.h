#pragma once
// "工具栏": shows or hides the designer's three toolbars at once, box by box.
#include <QDialog>

class QCheckBox;
class QPushButton;
class QToolBar;

class TViewToolbarFrm : public QDialog
{
    Q_OBJECT
public:
    // `bars`: ToolBar1, ToolBar2, ToolBar3, in the order of the boxes.
    TViewToolbarFrm(const QList<QToolBar *> &bars, QWidget *parent = nullptr);

    QCheckBox *chkCommon = nullptr;     // 常用工具栏
    QCheckBox *chkFormat = nullptr;     // 格式工具栏
    QCheckBox *chkHelper = nullptr;     // 辅助工具栏
    QPushButton *btnClose = nullptr;
};
