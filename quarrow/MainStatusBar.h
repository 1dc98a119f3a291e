#pragma once
// The main window's status bar: panel 0 takes the free width, panels 1 and 2 are 80 pixels.
// Panels 0 and 1 belong to the active editor, panel 2 shows the program's version.
#include <QStatusBar>

class QLabel;

class TMainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget *parent = nullptr);

    void setPanelText(int panel, const QString &text);
    QString panelText(int panel) const;
    int panelCount() const { return 3; }

private:
    QLabel *m_panels[3] = {};
};
