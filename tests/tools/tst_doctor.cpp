// SPDX-License-Identifier: LGPL-2.1-or-later
// The client's doctor, in a session in which one part after the other is broken.
#include "platform/privatebus.h"
#include "support/rows.h"
#include "tools/doctorrun.h"

#include <QTcpServer>

#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace KelTest;

namespace {

const auto moduleFolder = text(KELACCOUNT_MODULE_FOLDER);

QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replace(const QString& name, const QByteArray& content)
{
    QFile::remove(name); // it may be a link
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray asUtf16(const QString& latin1)
{
    return {reinterpret_cast<const char*>(latin1.utf16()), latin1.size() * 2};
}

/// The client and the library, installed apart from the build.
bool moveClient(Session& session)
{
    const QString library = QStringLiteral(KELACCOUNT_LIBRARY_FILE);
    const QDir modules(QFileInfo(library).path() + QLatin1Char('/') + moduleFolder);
    const QString to = session.folder.filePath("lib/"_s + moduleFolder);
    session.client = session.folder.filePath("bin/kelaccount"_s);
    bool good = QDir().mkpath(to) && QDir().mkpath(session.folder.filePath("bin"_s)) &&
                QFile::copy(QStringLiteral(KELACCOUNT_CLIENT_PROGRAM), session.client) &&
                QFile::copy(library, session.folder.filePath("lib/libaccounts-kel.so.1"_s));
    const QStringList files = modules.entryList(QDir::Files);
    for (const QString& file : files)
        good = good && QFile::copy(modules.filePath(file), to + QLatin1Char('/') + file);
    return good && !files.isEmpty();
}

/// Somebody else who is writing to a database.
class Writer
{
public:
    explicit Writer(const QString& file)
    {
        sqlite3_open(QFile::encodeName(file).constData(), &mConnection);
        mHolds = sqlite3_exec(mConnection, "CREATE TABLE t (v); BEGIN EXCLUSIVE", nullptr, nullptr,
                              nullptr) == SQLITE_OK;
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { sqlite3_close(mConnection); }
    bool holds() const { return mHolds; }

private:
    sqlite3* mConnection = nullptr;
    bool mHolds = false;
};

using Break = std::function<bool(Session&)>;

} // namespace

Q_DECLARE_METATYPE(Break)

class TestDoctor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(mEmulator.start(withSim), mEmulator.log().constData()); }
    void cleanup() { mEmulator.admin("DELETE", "/faults"_s); }

    void eachFindingIsALineWithWhatToDo()
    {
        Session session(mEmulator);
        session.set("AG_PROVIDERS", session.folder.path());
        const ProgramRun run = runProgram(session.client, {"doctor"_s}, session.environment);
        QCOMPARE(run.status, int(HasErrors));
        QCOMPARE(run.output.count('\n'), 19);
        QVERIFY2(run.output.contains("\nerror    provider  zor.provider is not in "),
                 run.output.constData());
        QVERIFY(run.output.contains("; install the file that comes with the plugin"));
        QVERIFY(run.output.startsWith("good     modules   "));
    }

    void aBrokenPartIsFound_data()
    {
        columns<Break, QString, QString, QString>("breakIt", "check", "level", "text");
        installation();
        accounts();
        secrets();
        network();
        device();
    }

    void aBrokenPartIsFound()
    {
        const auto [breakIt, check, level, text] =
            fetch<Break, QString, QString, QString>("breakIt", "check", "level", "text");
        Session session(mEmulator);
        QVERIFY(breakIt(session));
        verifyFinding(diagnosed(session), check, level, text);
    }

    // The daemon remembers a plugin that it has started once, so each of these has its own.
    void aBrokenPluginIsFound_data()
    {
        columns<Break, QString, QString, QString>("breakIt", "check", "level", "text");
        signOn();
    }

    void aBrokenPluginIsFound()
    {
        const auto [breakIt, check, level, text] =
            fetch<Break, QString, QString, QString>("breakIt", "check", "level", "text");
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), emulator.log().constData());
        Session session(emulator);
        QVERIFY(breakIt(session));
        verifyFinding(diagnosed(session), check, level, text);
    }

    void aDatabaseThatSomebodyHoldsIsFound()
    {
        Session session(mEmulator);
        const Writer writer(session.environment["ACCOUNTS"_s] + "/accounts.db"_s);
        QVERIFY(writer.holds());
        verifyFinding(diagnosed(session), "database"_s, "error"_s, "locked"_s);
    }

    void aProxyThatIsNotThereKeepsTheRestFromBeingLookedAt()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        Session session(mEmulator);
        session.set("https_proxy", "http://user:planted@127.0.0.1:%1"_s.arg(closed.serverPort()));
        closed.close();
        const ProgramRun run = diagnosed(session);
        verifyFinding(run, "proxy"_s, "error"_s, "is not reached: "_s);
        for (const char* check : {"host", "tls", "clock", "key"})
            verifyFinding(run, text(check), "note"_s, "the service is not reached"_s);
    }

    void aClockThatIsWrongIsFoundAndDoesNotCondemnTheKey()
    {
        for (const char* skew : {"3600", "-3600"}) {
            EmulatorProcess emulator;
            QVERIFY2(emulator.start({"--clock-skew"_s, text(skew)}), emulator.log().constData());
            const Session session(emulator);
            const ProgramRun run = diagnosed(session);
            verifyFinding(run, "clock"_s, "warning"_s,
                          *skew == '-' ? "s ahead of the service's"_s : "s behind the service's"_s);
            verifyFinding(run, "key"_s, "good"_s, QString());
        }
    }

    void aCertificateThatEndsIsFound()
    {
        const struct
        {
            const char* days;
            const char* level;
            const char* text;
        } cases[] = {{"15", "good", " 15 days left"},
                     {"13", "warning", " 13 days left"},
                     {"0", "error", "expired"}};
        for (const auto& one : cases) {
            EmulatorProcess emulator;
            QVERIFY2(emulator.start({"--certificate-days"_s, text(one.days), "--no-session"_s}),
                     emulator.log().constData());
            verifyFinding(diagnosed(Session(emulator)), "tls"_s, text(one.level), text(one.text));
        }
    }

    void aLockedSimIsFound()
    {
        Session session(mEmulator);
        PrivateBus bus;
        QVERIFY2(bus.start(), "needs the package dbus");
        QVERIFY2(bus.runModem("ofono-locked"_s), "needs the package python3-dbusmock");
        session.set("DBUS_SYSTEM_BUS_ADDRESS",
                    QString::fromLocal8Bit(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")));
        verifyFinding(diagnosed(session), "sim"_s, "warning"_s, "locked"_s);
    }

    void withoutASimTheRegionIsTheOneThatIsSet()
    {
        EmulatorProcess emulator;
        QVERIFY2(emulator.start(), emulator.log().constData());
        const Session session(emulator);
        const struct
        {
            const char* value;
            const char* level;
            const char* text;
        } cases[] = {{"'en_GB'", "good", "the device is in GB"},
                     {"'nonsense'", "warning", "has no country's code: nonsense"},
                     {"''", "warning", "(807)"}};
        for (const auto& one : cases) {
            // On a bus of its own: the emulator's starts no such service.
            const ProgramRun written =
                runProgram("dbus-run-session"_s,
                           {"dconf"_s, "write"_s, "/meegotouch/i18n/region"_s, text(one.value)},
                           session.environment);
            QVERIFY2(written.status == 0, "needs the packages dconf-cli, dconf-service and dbus");
            const ProgramRun run = diagnosed(session);
            verifyFinding(run, "sim"_s, "note"_s, "no SIM"_s);
            verifyFinding(run, "region"_s, text(one.level), text(one.text));
        }
    }

    void aBusWithoutADaemonIsFound()
    {
        Session session(mEmulator);
        PrivateBus bus;
        QVERIFY2(bus.start(), "needs the package dbus");
        session.set("DBUS_SESSION_BUS_ADDRESS",
                    QString::fromLocal8Bit(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")));
        const ProgramRun run = diagnosed(session);
        verifyFinding(run, "daemon"_s, "error"_s, "cannot be started"_s);
        verifyFinding(run, "plugin"_s, "note"_s, "not looked for"_s);
    }

private:
    static void row(const char* name, const char* check, const char* level, const char* finding,
                    const Break& breakIt)
    {
        QTest::newRow(name) << breakIt << text(check) << text(level) << text(finding);
    }

    static void installation()
    {
        const auto changed = [](const char* file, const QByteArray& content) {
            return [file, content](Session& session) {
                const QString path = session.folder.filePath("lib/"_s + moduleFolder +
                                                             QLatin1Char('/') + text(file));
                return moveClient(session) && QFile::remove(path) &&
                       (content.isNull() || replace(path, content));
            };
        };
        row("an installation elsewhere", "modules", "good", "lib/" KELACCOUNT_MODULE_FOLDER,
            moveClient);
        row("a module is missing", "modules", "error", "region.so is missing",
            changed("region.so", {}));
        row("a module is none", "modules", "error", "cannot be loaded",
            changed("picture.so", "no module"));
        row("a module is another", "modules", "error", "is of version unknown",
            changed("accounts.so", contentOf(QStringLiteral(KELACCOUNT_OTHER_MODULE))));
        row("no texts", "texts", "warning", "no catalogue", [](Session& session) {
            QDir folder(session.folder.filePath("lib/"_s + moduleFolder));
            bool good = moveClient(session);
            folder.refresh();
            for (const QString& file : folder.entryList({"*.qm"_s}))
                good = good && folder.remove(file);
            return good;
        });
    }

    static void signOn()
    {
        row("no plugin", "plugin", "error", "finds no plugin",
            [](Session& session) { return QFile::remove(session.plugin()); });
        row("a plugin that is none", "plugin", "error", "plugin",
            [](Session& session) { return replace(session.plugin(), "no plugin"); });
        row("a plugin of another version", "plugin", "warning", "is of version 9", [](Session& s) {
            QByteArray content = contentOf(s.plugin());
            const QString version = text(KELACCOUNT_TEST_VERSION);
            const QByteArray wanted = asUtf16(version);
            const bool found = content.contains(wanted);
            content.replace(wanted, asUtf16("9"_s + version.mid(1)));
            return found && replace(s.plugin(), content);
        });
    }

    static void accounts()
    {
        const auto file = [](const char* variable, const QString& name, const QByteArray& content) {
            return [variable, name, content](Session& session) {
                return session.set(variable, session.folder.filePath("files"_s)) &&
                       (name.isEmpty() || !session.write("files/"_s + name, content).isEmpty());
            };
        };
        const QString serviceFile = QStringLiteral(KELACCOUNT_SERVICE_FILE);
        row("no provider", "provider", "error", "is not in", file("AG_PROVIDERS", {}, {}));
        row("a provider that is no XML", "provider", "error", "cannot be read",
            file("AG_PROVIDERS", "zor.provider"_s, "<provider id="));
        row("another provider", "provider", "error", "another provider",
            file("AG_PROVIDERS", "zor.provider"_s, "<provider id=\"other\"/>"));
        row("no service", "service", "error", "is not in", file("AG_SERVICES", {}, {}));
        row("a service of another provider", "service", "error", "of another provider",
            file("AG_SERVICES", serviceFile, "<service><provider>other</provider></service>"));
        row("a database that cannot be made", "database", "error", "cannot be made",
            [](Session& session) {
                return session.set("ACCOUNTS", session.write("file"_s, "x") + "/accounts"_s);
            });
        row("a database that is none", "database", "error",
            "cannot be written: ", [](Session& session) {
                return session.set("ACCOUNTS", session.folder.path()) &&
                       !session.write("accounts.db"_s, QByteArray(5000, 'x')).isEmpty();
            });
    }

    static void secrets()
    {
        row("nothing encrypts", "secrets", "warning", "unencrypted", [](Session& session) {
            return session.set("SSO_EXTENSIONS_DIR", session.folder.filePath("none"_s));
        });
        row("encryption is switched off", "secrets", "warning", "unencrypted",
            [](Session& session) {
                return session.set("SSO_CONFIG_FILE_DIR", session.folder.path()) &&
                       !session
                            .write("signond.conf"_s,
                                   "[SecureStorage]\nCryptoManager=default\nSecretsStorage=default")
                            .isEmpty();
            });
        row("others can enter", "secrets", "error", "other users may look into",
            [](Session& session) {
                const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                 QFile::ReadOther | QFile::ExeOther;
                return session.set("SSO_STORAGE_PATH", session.folder.path()) &&
                       QFile::setPermissions(session.folder.path(), all);
            });
    }

    static void network()
    {
        row("a proxy without a scheme", "proxy", "error", "no host can be read from https_proxy",
            [](Session& session) {
                return session.set("https_proxy", "user:planted@127.0.0.1:3128"_s);
            });
        row("no proxy, no name", "host", "error", "no address of",
            [](Session& session) { return session.set("https_proxy", QString()); });
        row("an authority that nobody knows", "tls", "error", "no TLS connection",
            [](Session& session) { return session.set("LD_PRELOAD", QString()); });
        row("a certificate for another host", "tls", "error", "no TLS connection",
            [](Session& session) { return session.emulator.orderFaults("wrong-host"); });
        row("a wrong secret", "key", "error", "504", [](Session& session) {
            return session.set("KELACCOUNT_CONSUMER_SECRET", "planted"_s);
        });
        row("no key", "key", "note", "no consumer key",
            [](Session& session) { return session.set("KELACCOUNT_CONSUMER_KEY", QString()); });
    }

    static void device()
    {
        row("no bus", "bus", "error", "no session bus", [](Session& session) {
            return session.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"_s);
        });
        row("no system bus", "modem", "note", "no system bus", [](Session& session) {
            return session.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent"_s);
        });
        row("no language", "locale", "note", "no language",
            [](Session& session) { return session.set("LC_ALL", "C"_s); });
        row("another character set", "locale", "warning", "de_DE.ISO-8859-1",
            [](Session& session) { return session.set("LC_ALL", "de_DE.ISO-8859-1"_s); });
    }

    EmulatorProcess mEmulator;
};

QTEST_GUILESS_MAIN(TestDoctor)
#include "tst_doctor.moc"
