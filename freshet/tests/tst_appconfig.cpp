// The updater's settings file: defaults, the reader rules and the proxy rule.
#include "AppConfigUnit.h"
#include "support/FreshetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using FreshetTest::Installation;

TEST(AppConfig, MissingFileReadsDefaults)
{
    Installation inst;
    QFile::remove(inst.path(QStringLiteral("Update/Config/Update.ini")));
    TAppConfig &c = inst.config();
    EXPECT_EQ(c.ProductVer(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(c.RemoteSite(), QString());
    EXPECT_EQ(c.RemoteSiteList(), QString());
    EXPECT_EQ(c.InstallPackageURL(), TAppConfig::defaultInstallPackageUrl());
    EXPECT_EQ(c.LaunchUpdate(), 1);
    EXPECT_EQ(c.UpType(), 0);
    EXPECT_EQ(c.UpMode(), 0);
    EXPECT_EQ(c.ProxyPort(), 0);
    EXPECT_EQ(c.ProxyPassword(), QString());
    EXPECT_EQ(ReadDispatchUrl(c.fileName()), TAppConfig::defaultDispatchUrl());
    // The updater never creates the settings folder or file: a write there fails.
    QFile::remove(inst.path(QStringLiteral("Update/Config")));
    QDir(inst.path(QStringLiteral("Update/Config"))).removeRecursively();
    EXPECT_FALSE(c.SetProductVer(QStringLiteral("1.0.0.0")));
    EXPECT_FALSE(QFile::exists(c.fileName()));
}

TEST(AppConfig, DefaultPathCreatesOnlyTheUpdateFolder)
{
    Installation inst;
    QDir(inst.path(QStringLiteral("Update"))).removeRecursively();
    EXPECT_EQ(TAppConfig::defaultPath(), inst.path(QStringLiteral("Update/Config/Update.ini")));
    EXPECT_TRUE(QFileInfo(inst.path(QStringLiteral("Update"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(inst.path(QStringLiteral("Update/Config"))));
}

TEST(AppConfig, ReaderRules)
{
    Installation inst;
    inst.writeIni(QStringLiteral("[Config]\r\nProductVer=  \r\nRemoteSite=http://site.example/a\r\n"
                                 "[升级调度]\r\nURL=http://dispatch.example/svc\r\n"
                                 "[LaunchFlag]\r\nNotOpenNextTimeWhenRunMainExe=1\r\n"));
    TAppConfig &c = inst.config();
    EXPECT_EQ(c.ProductVer(), QStringLiteral("0.0.0.0"));
    // An empty list is the one site.
    EXPECT_EQ(c.RemoteSiteList(), QStringLiteral("http://site.example/a"));
    EXPECT_EQ(ReadDispatchUrl(c.fileName()), QStringLiteral("http://dispatch.example/svc"));
    // The check box always starts unchecked, whatever was stored.
    EXPECT_EQ(c.NotOpenNextTimeWhenRunMainExe(), 0);
    EXPECT_TRUE(c.SetNotOpenNextTimeWhenRunMainExe(1));
    EXPECT_EQ(c.ReadInteger(QStringLiteral("LaunchFlag"), QStringLiteral("NotOpenNextTimeWhenRunMainExe")), 1);

    // Retired update hosts give way to the current one.
    for (const QString &retired : TAppConfig::retiredUpdateHosts()) {
        ASSERT_TRUE(c.SetRemoteSite(retired + QStringLiteral("/updates")));
        EXPECT_EQ(c.RemoteSite(), TAppConfig::currentUpdateHost()) << retired.toStdString();
    }

    // Each read goes to the file: a value written meanwhile by someone else is seen.
    inst.writeIni(QStringLiteral("[Config]\r\nProductVer=2.1.0.0\r\n[UI]\r\nUpType=1\r\n"));
    EXPECT_EQ(c.ProductVer(), QStringLiteral("2.1.0.0"));
    EXPECT_EQ(c.UpType(), 1);
    EXPECT_TRUE(c.SetUpType(7)); // only 0 or 1 is ever stored
    EXPECT_EQ(c.UpType(), 0);
}

TEST(AppConfig, ProxyRule)
{
    struct Case { int upMode, upType, setType; bool proxied; };
    const Case cases[] = {
        {1, 0, 1, true},  {1, 0, 0, false}, {0, 0, 1, false},
        {1, 1, 1, false}, {2, 0, 1, false}, {1, 2, 1, false},
    };
    const QString stored = TAppConfig::ScramblePassword(QStringLiteral("s3cret,pw"));
    for (const Case &k : cases) {
        Installation inst;
        inst.writeIni(QStringLiteral("[UI]\r\nUpMode=%1\r\nUpType=%2\r\n[Proxy]\r\nSetType=%3\r\n"
                                     "ProxyServer=127.0.0.1\r\nProxyPort=3128\r\nProxyUser=me\r\nProxyPassword=%4\r\n")
                          .arg(k.upMode).arg(k.upType).arg(k.setType).arg(stored));
        const TProxySetting p = inst.config().ProxySettingForFetch();
        SCOPED_TRACE(testing::Message() << k.upMode << "/" << k.upType << "/" << k.setType);
        if (k.proxied) {
            EXPECT_EQ(p.server, QStringLiteral("127.0.0.1"));
            EXPECT_EQ(p.port, 3128);
            EXPECT_EQ(p.user, QStringLiteral("me"));
            EXPECT_EQ(p.password, QStringLiteral("s3cret,pw"));
        } else {
            EXPECT_TRUE(p.server.isEmpty());
            EXPECT_EQ(p.port, 0);
            EXPECT_TRUE(p.password.isEmpty());
        }
    }
}

TEST(AppConfig, PasswordScrambling)
{
    // One integer per character; the stored form holds no readable text.
    const QString stored = TAppConfig::ScramblePassword(QStringLiteral("Ab1"));
    EXPECT_EQ(stored.split(QLatin1Char(',')).size(), 3);
    EXPECT_FALSE(stored.contains(QLatin1Char('A')));
    EXPECT_EQ(TAppConfig::UnscramblePassword(stored), QStringLiteral("Ab1"));
    EXPECT_EQ(TAppConfig::UnscramblePassword(QString()), QString());
    // A value written by the other side of the map decodes the same way (integer division, low byte).
    EXPECT_EQ(TAppConfig::UnscramblePassword(QStringLiteral("7772,7625")), QStringLiteral("1b"));
}

TEST(AppConfig, AFileHoldingAPasswordIsReadableByItsOwnerOnly)
{
    // The proxy password is stored in a reversible form; whoever opens or writes the file leaves
    // it readable by its owner only as long as it holds one. Without one, its mode is left alone.
    const QFileDevice::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const QString password = QStringLiteral("[Proxy]\r\nProxyPassword=%1\r\n").arg(TAppConfig::ScramblePassword(QStringLiteral("s3cret")));
    const struct Case {
        const char *what;
        QString text;
        std::function<void(TAppConfig &)> act;
        QFileDevice::Permissions expected;
    } cases[] = {
        {"opened with one", password, [](TAppConfig &) {}, owner},
        {"a key written beside it", password, [](TAppConfig &c) { c.SetProductVer(QStringLiteral("2.0.0.0")); }, owner},
        {"one written", QStringLiteral("[Config]\r\n"),
         [](TAppConfig &c) { c.WriteString(QStringLiteral("Proxy"), QStringLiteral("ProxyPassword"), TAppConfig::ScramblePassword(QStringLiteral("p"))); },
         owner},
        {"none", QStringLiteral("[Proxy]\r\nProxyPassword=\r\n"), [](TAppConfig &c) { c.SetProductVer(QStringLiteral("2.0.0.0")); }, open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst;
        inst.writeIni(c.text);
        const QString path = inst.path(QStringLiteral("Update/Config/Update.ini"));
        ASSERT_TRUE(QFile::setPermissions(path, open));
        TAppConfig config(path);
        c.act(config);
        EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), c.expected);
    }
}
