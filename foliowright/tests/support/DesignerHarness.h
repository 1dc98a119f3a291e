#pragma once
// Runs the designer in-process as a template author would: the modal run is replaced by the
// author's steps, after which the workbook is saved and the window closed.
#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

class QAction;
class QToolButton;
class TCellDesignerFrm;

using DesignerSteps = std::function<void(TCellDesignerFrm *)>;

// Opens the designer on `data` with `flags`, runs `steps` on the shown window, then saves and
// closes. Returns the sheet text handed back (empty when the designer did not return one).
// Message boxes are scripted by the caller (Messages::beginScript).
QByteArray runDesigner(const QByteArray &data, unsigned flags, const DesignerSteps &steps);

// The control of the window by its object name (a test failure when missing).
QToolButton *designerButton(TCellDesignerFrm *frm, const char *name);
QAction *designerItem(TCellDesignerFrm *frm, const char *name);
// A click on the toolbar button / a choice of the menu item, as the user makes it.
void clickButton(TCellDesignerFrm *frm, const char *name);
void chooseItem(TCellDesignerFrm *frm, const char *name);

// A test of the designer: message boxes scripted for each test, their texts at hand.
class DesignerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
