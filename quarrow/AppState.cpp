/*
 * Holds program-wide state and helpers: the product name, a terminating flag set by
 * RequestApplicationQuit and cleared again for repeated start-ups, loading Qt's Chinese
 * translations, and drawing icons from a single character on a coloured tile.
 */
#include "AppState.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

namespace {
bool g_terminating = false;
}

QString ProductName()
{
    return QStringLiteral("Quarrow 工程资料管理系统");
}

void InitApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quarrow"));
}

void RequestApplicationQuit()
{
    g_terminating = true;
    // The flag is set before exit, so code running while the event loops unwind already sees
    // ApplicationTerminating() return true.
    QCoreApplication::exit(0);
}

bool ApplicationTerminating()
{
    return g_terminating;
}

void ResetApplicationTerminating()
{
    g_terminating = false;
}

QTranslator *InstallQtTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    auto *translator = new QTranslator(app);
    // Looks for qtbase_zh_CN in Qt's translations folder; if loading or installing fails, the
    // translator is deleted so nothing stays parented to the application, and null is returned.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

QIcon GlyphIcon(const QString &glyph, const QColor &color, int size)
{
    QIcon icon;
    // Adds one pixmap at `size` and one at twice that, so high-density screens get a sharp image;
    // for the default 32 the sizes are 32 and 64.
    for (const int px : {size, size * 2}) {
        QPixmap pixmap(px, px);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // For px 32: a 2-pixel margin gives a 28×28 tile at (2,2), corners of radius about 5.3,
        // and an 18-pixel glyph.
        const qreal margin = px / 16.0;
        const QRectF tile(margin, margin, px - 2 * margin, px - 2 * margin);
        QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
        gradient.setColorAt(0, color.lighter(130));
        gradient.setColorAt(1, color);
        painter.setPen(color.darker(130));
        painter.setBrush(gradient);
        painter.drawRoundedRect(tile, px / 6.0, px / 6.0);
        QFont font;
        font.setPixelSize(int(px * 0.58));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tile, Qt::AlignCenter, glyph);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
