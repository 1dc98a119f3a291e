// The workbook model and its bytes, through the TCell facade as callers use it.
#include "TCell.h"
#include "WorkbookIO.h"

#include <gtest/gtest.h>

using namespace cellctrl;

TEST(WorkbookBytes, TextSurvivesSaveAndLoad)
{
    TCell a;
    ASSERT_TRUE(a.SetCellText(1, 1, 0, QStringLiteral("开工日期")));
    QByteArray buf;
    ASSERT_GT(a.SaveToBuffer(buf), 0);
    TCell b;
    ASSERT_TRUE(b.LoadFromBuffer(buf)) << qPrintable(b.LastError());
    EXPECT_EQ(b.GetCellText(1, 1, 0), QStringLiteral("开工日期"));
    EXPECT_EQ(b.IsModified(), 0);
}
