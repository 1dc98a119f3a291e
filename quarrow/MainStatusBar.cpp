#include "MainStatusBar.h"

#include <QLabel>

TMainStatusBar::TMainStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        // Node and file names are shown as they are, never read as markup.
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Empty panels keep the height of a line of Chinese text: the bar (and the windows above
        // it) must not jump when the first text appears.
        m_panels[i]->setText(QStringLiteral("工程"));
        m_panels[i]->setMinimumHeight(m_panels[i]->sizeHint().height());
        m_panels[i]->clear();
    }
    // The first panel takes the room left and cuts what does not fit: asking for its text's width,
    // it would widen the main window for a long name and change the window's minimum size (laying
    // out all of it) with each new text.
    m_panels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_panels[0], 1);
    for (int i = 1; i < 3; ++i) {
        m_panels[i]->setFixedWidth(80);
        addPermanentWidget(m_panels[i]);
    }
}

void TMainStatusBar::setPanelText(int panel, const QString &text)
{
    if (panel >= 0 && panel < 3)
        m_panels[panel]->setText(text);
}

QString TMainStatusBar::panelText(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}
