#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Tests never need a display; the offscreen platform also keeps widget tests deterministic.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUARROW_TEST", "1");
    // What the programs keep per user (the registry stand-in, the folders file dialogs remember)
    // goes to a folder of this run, never into the user's own settings.
    QTemporaryDir userConfig;
    if (userConfig.isValid())
        qputenv("XDG_CONFIG_HOME", userConfig.path().toUtf8());
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
