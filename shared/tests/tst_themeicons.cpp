// The programs' own toolbar pictures: found by name beside the theme's, drawn in the ink of the
// bars they stand on (dark on light bars, light on dark ones), accents kept.
#include "ThemeIcons.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The opaque colours the picture draws with at 22 pixels.
QSet<QRgb> inks(const QIcon &icon)
{
    QSet<QRgb> found;
    const QImage image = icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                found.insert(image.pixel(x, y) & 0xffffff);
    return found;
}

class PaletteGuard
{
public:
    PaletteGuard() : m_saved(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

} // namespace

TEST(ThemeIcons, OwnPicturesFollowTheBarsInkAndKeepTheirAccents)
{
    PaletteGuard guard;
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xf0, 0xf1));
    QApplication::setPalette(light);
    ASSERT_FALSE(DarkBars());
    const QSet<QRgb> onLight = inks(ThemeIcon(QStringLiteral("quarrow-sum-rows")));
    EXPECT_TRUE(onLight.contains(0x232629));   // Breeze's text colour
    EXPECT_TRUE(onLight.contains(0x3daee9));   // the arrow's accent

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    QApplication::setPalette(dark);
    ASSERT_TRUE(DarkBars());
    const QSet<QRgb> onDark = inks(ThemeIcon(QStringLiteral("quarrow-sum-rows")));
    EXPECT_FALSE(onDark.contains(0x232629)) << "dark ink on a dark bar cannot be seen";
    EXPECT_TRUE(onDark.contains(0xfcfcfc));
    EXPECT_TRUE(onDark.contains(0x3daee9));
}

TEST(ThemeIcons, OwnPicturesAndThemeNamesAreFoundAnUnknownNameIsNull)
{
    for (const char *name : {"quarrow-seal", "quarrow-sum-columns", "quarrow-calendar-remove", "edit-cut"}) {
        const QIcon icon = ThemeIcon(QLatin1String(name));
        EXPECT_FALSE(icon.isNull()) << name;
        EXPECT_FALSE(icon.pixmap(QSize(22, 22)).isNull()) << name;
    }
    // A button asking for a missing picture shows its caption instead.
    EXPECT_TRUE(ThemeIcon(QStringLiteral("quarrow-no-such-picture")).isNull());
}
