// How the program starts: the command line, where the files go (earlier ones moved out of home
// once, never over newer ones), and German by locale from the first folder with a file.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QLocale>
#include <QTranslator>
#include "gameoptions.h"
#include "shell/translation.h"
#include "shell/userfolders.h"

namespace {

// A file's content names where it was first written; '*': another program's.
QByteArray contentFor(QString origin) {
    // A trailing '*' only marks another program's file; it is removed so the written content names
    // the real path.
    const bool foreign = origin.endsWith('*');
    origin.remove('*');
    // Only settings.ini has a group that tells the game's own file, under [Client], from another
    // program's file, under [Other].
    if (origin.endsWith("settings.ini")) {
        return (foreign ? "[Other]\nFrom=" : "[Client]\nFrom=") + origin.toUtf8() + "\n";
    }
    if (origin.endsWith("masterserver.ini")) {
        return "[Master]\nFrom=" + origin.toUtf8() + "\n";
    }
    return origin.toUtf8();
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosesFoldersAndMovesEarlierFiles_data() {
        QTest::addColumn<QStringList>("before");   // files written first ("cfg": a file in the way)
        QTest::addColumn<QString>("work");         // the working folder
        QTest::addColumn<QString>("named");        // --data-dir; empty: none
        QTest::addColumn<QStringList>("folders");  // settings, highscores, pictures
        QTest::addColumn<QStringList>("after");    // "path<-origin": path holds origin's file
        QTest::addColumn<QString>("notice");       // part of the notice; empty: no notice
        QTest::addColumn<QString>("error");        // part of the error; empty: none
        QTest::addColumn<bool>("readOnly");        // "cfg/quadrell" (a read-only mount for root)

        // These are the folders expected for an installed user: settings, highscores and pictures.
        // The pictures folder is capitalised.
        const QStringList user{"cfg/quadrell", "data/quadrell", "pics/Quadrell"};
        // These are files left in home by earlier starts, which a start from home may move.
        const QStringList earlier{"home/settings.ini", "home/masterserver.ini",
                                  "home/highscore.dat", "home/screenshots/sc_00000.png",
                                  "home/screenshots/notes.txt"};

        // Notice and error default to empty, meaning none is expected, and readOnly defaults to
        // false.
        const auto row = [](const char* name, const QStringList& before, const char* work,
                            const char* named, const QStringList& folders, const QStringList& after,
                            const char* notice = "", const char* error = "",
                            bool readOnly = false) {
            QTest::newRow(name) << before << QString(work) << QString(named) << folders << after
                                << QString(notice) << QString(error) << readOnly;
        };
        // In a portable copy, all three folders are the working folder.
        const QStringList portable(3, "work");
        // A settings.ini in the working folder makes the copy portable, and the highscore in home
        // is left where it is.
        row("portable copy", {"work/settings.ini", "home/highscore.dat"}, "work", "", portable,
            {"work/settings.ini<-work/settings.ini", "home/highscore.dat<-home/highscore.dat"});
        // A highscore file alone in the working folder also makes the copy portable. With an empty
        // list, no file is checked afterwards.
        row("portable highscores", {"work/highscore.dat"}, "work", "", portable, {});
        row("fresh user", {}, "work", "", user, {});
        // Each earlier file moves to its new folder, and the originals must be gone. notes.txt
        // stays behind in home while the picture moves, and the notice names the move.
        row("earlier files, started in home", earlier, "home", "", user,
            {"cfg/quadrell/settings.ini<-home/settings.ini",
             "cfg/quadrell/masterserver.ini<-home/masterserver.ini",
             "data/quadrell/highscore.dat<-home/highscore.dat",
             "pics/Quadrell/screenshots/sc_00000.png<-home/screenshots/sc_00000.png",
             "home/screenshots/notes.txt<-home/screenshots/notes.txt", "home/settings.ini<-",
             "home/highscore.dat<-"},
            "settings.ini -> ");
        // The settings.ini already in cfg is newer, so the one in home stays, and the notice says
        // so. The highscore still moves because data has none.
        row("earlier files, newer ones kept",
            {"home/settings.ini", "home/highscore.dat", "cfg/quadrell/settings.ini"}, "work", "",
            user,
            {"cfg/quadrell/settings.ini<-cfg/quadrell/settings.ini",
             "home/settings.ini<-home/settings.ini",
             "data/quadrell/highscore.dat<-home/highscore.dat"},
            "left in");
        // Another program's settings.ini stays in home, and no settings file is created in cfg.
        row("another program's settings.ini", {"home/settings.ini*"}, "home", "", user,
            {"home/settings.ini<-home/settings.ini*", "cfg/quadrell/settings.ini<-"});
        // A named folder serves all three folders, so neither home's files nor the working
        // folder's settings.ini decide anything.
        row("named folder", earlier + QStringList{"work/settings.ini"}, "work", "named/deeper",
            QStringList(3, "named/deeper"), {"home/settings.ini<-home/settings.ini"});
        // The "cfg" entry writes a plain file where the configuration folder belongs, so it cannot
        // be created. Nothing moves and an error is reported.
        row("configuration folder cannot be made", earlier + QStringList{"cfg"}, "home", "", user,
            {"home/settings.ini<-home/settings.ini", "home/highscore.dat<-home/highscore.dat",
             "home/screenshots/sc_00000.png<-home/screenshots/sc_00000.png"},
            "", "cannot create the configuration folder");
        row("read-only configuration folder", {"home/settings.ini"}, "home", "", user,
            {"home/settings.ini<-home/settings.ini", "cfg/quadrell/settings.ini<-"}, "",
            "cannot write to the configuration folder", true);
    }
    void choosesFoldersAndMovesEarlierFiles() {
        QFETCH(QStringList, before);
        QFETCH(QString, work);
        QFETCH(QString, named);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, after);
        QFETCH(QString, notice);
        QFETCH(QString, error);
        QFETCH(bool, readOnly);

        // The scratch folder and everything below it are removed when the test ends.
        QTemporaryDir scratch;
        const QDir root(scratch.path());
        QVERIFY(root.mkpath("home") && root.mkpath("work"));
        // Each listed file is written with content naming its origin, so the checks below can tell
        // where a moved file came from.
        for (const QString& origin : before) {
            const QString path = root.filePath(QString(origin).remove('*'));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contentFor(origin));
        }

        const QString config = root.filePath("cfg");
        // Permission bits do not stop root from writing, so as root the folder is made read-only
        // with a read-only tmpfs mount instead.
        const bool mounted = readOnly && geteuid() == 0;  // root writes past permissions
        if (mounted) {
            if (!root.mkpath("cfg") || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k",
                                                                   "tmpfs", config}) != 0) {
                QSKIP("root cannot mount a read-only folder here");
            }
            // The quadrell folder is made before the remount, so the resolver finds a folder it
            // cannot write to. On failure the mount is undone first so the scratch folder can
            // still be removed.
            const bool madeReadOnly = QDir(config).mkdir("quadrell") &&
                                      QProcess::execute("mount", {"-o", "remount,ro", config}) == 0;
            if (!madeReadOnly) {
                QProcess::execute("umount", {config});
                QFAIL("the scratch mount could not be made read-only");
            }
        } else if (readOnly) {
            // Without root, the owner keeps only read and execute permission, so writing into the
            // folder fails.
            QVERIFY(
                root.mkpath("cfg/quadrell") &&
                QFile::setPermissions(config + "/quadrell", QFile::ReadOwner | QFile::ExeOwner));
        }

        // Home, the XDG folders and the data folders all below root.
        const FolderEnvironment env{
            .workingDirectory = root.filePath(work),
            .explicitDirectory = named.isEmpty() ? QString() : root.filePath(named),
            .home = root.filePath("home"),
            .configHome = root.filePath("cfg"),
            .dataHome = root.filePath("data"),
            .picturesHome = root.filePath("pics"),
            .dataDirs = {root.filePath("data"), "/usr/share"}};
        const UserFolderResolver::Result result = UserFolderResolver(env).resolve();
        // The mount is undone right after resolving and before any check, because a failing check
        // returns early and would leave it mounted.
        if (mounted) {
            QCOMPARE(QProcess::execute("umount", {config}), 0);
        }

        // contains() of an empty string is always true, so the second condition makes an empty
        // expectation demand an empty result.
        QVERIFY2(result.error.contains(error) && result.error.isEmpty() == error.isEmpty(),
                 qPrintable(result.error));
        QVERIFY2(result.notice.contains(notice) && result.notice.isEmpty() == notice.isEmpty(),
                 qPrintable(result.notice));
        const GameFolders& f = result.folders;
        QCOMPARE((QStringList{f.settings, f.highscores, f.pictures}),
                 (QStringList{root.filePath(folders[0]), root.filePath(folders[1]),
                              root.filePath(folders[2])}));
        // The translation folders are the working folder, then quadrell/translations below each
        // data folder in order.
        QCOMPARE(f.translations,
                 (QStringList{env.workingDirectory, root.filePath("data/quadrell/translations"),
                              "/usr/share/quadrell/translations"}));
        // The settings and highscore folders exist on disk only when resolving succeeded.
        if (error.isEmpty()) {
            QVERIFY(QFileInfo(f.settings).isDir() && QFileInfo(f.highscores).isDir());
        }
        // For example, "data/quadrell/highscore.dat<-home/highscore.dat" needs that file to hold
        // exactly home's content. An empty origin, as in "home/settings.ini<-", needs the file to
        // be absent.
        for (const QString& expected : after) {
            const QStringList parts = expected.split("<-");
            QFile file(root.filePath(parts[0]));
            if (parts[1].isEmpty()) {
                QVERIFY2(!file.exists(), qPrintable(parts[0]));
                continue;
            }
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(parts[0]));
            QCOMPARE(file.readAll(), contentFor(parts[1]));
        }
    }

    // German by locale: from the working or data folder if a file is there, else built in.
    void firstFolderWithAFileWins_data() {
        QTest::addColumn<QString>("locale");        // empty: the system's, from LANG (set by main)
        QTest::addColumn<QByteArray>("working");    // put into the working directory
        QTest::addColumn<QByteArray>("installed");  // put into the installed data folder
        QTest::addColumn<QString>("loaded");        // "working", "installed", "built-in" or ""
        // With no locale given, QLocale::system() reads the German LANG set in main, so the
        // built-in translation loads.
        QTest::newRow("no file") << "" << QByteArray() << QByteArray() << "built-in";
        // Both folders hold a valid file, and the working folder comes first, so it wins.
        QTest::newRow("own file") << "de_AT" << QByteArray("copy") << QByteArray("copy")
                                  << "working";
        QTest::newRow("installed file")
            << "de_DE" << QByteArray() << QByteArray("copy") << "installed";
        // An unreadable file in the working folder is passed over in favour of the installed one.
        QTest::newRow("broken own file")
            << "de_DE" << QByteArray("not a translation") << QByteArray("copy") << "installed";
        // When both files are unreadable, loading falls back to the built-in resource.
        QTest::newRow("broken files")
            << "de_DE" << QByteArray("not a translation") << QByteArray("no") << "built-in";
        // A French locale loads nothing: loadTranslation returns false and the file path stays
        // empty.
        QTest::newRow("no German") << "fr_FR" << QByteArray() << QByteArray() << "";
    }
    void firstFolderWithAFileWins() {
        QFETCH(QString, locale);
        QFETCH(QByteArray, working);
        QFETCH(QByteArray, installed);
        QFETCH(QString, loaded);
        const QTemporaryDir workingDir, installedDir;
        // "copy" copies the built-in translation, other content writes an unreadable file, and
        // empty content writes nothing.
        const auto put = [](const QTemporaryDir& dir, const QByteArray& content) {
            const QString path = dir.filePath(QStringLiteral("quadrell_de.qm"));
            if (content == "copy") {
                QVERIFY(QFile::copy(QStringLiteral(":/i18n/quadrell_de.qm"), path));
            } else if (!content.isEmpty()) {
                QFile broken(path);
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write(content);
            }
        };
        put(workingDir, working);
        put(installedDir, installed);
        QTranslator translator;
        QCOMPARE(loadTranslation(translator, locale.isEmpty() ? QLocale::system() : QLocale(locale),
                                 {workingDir.path(), installedDir.path()}),
                 !loaded.isEmpty());
        // Built-in means the resource path, and no load means an empty path.
        const QString from = loaded == "working"     ? workingDir.filePath("quadrell_de.qm")
                             : loaded == "installed" ? installedDir.filePath("quadrell_de.qm")
                             : loaded.isEmpty()      ? ""
                                                     : ":/i18n/quadrell_de.qm";
        QCOMPARE(translator.filePath(), from);
        if (!loaded.isEmpty()) {
            // With n = -1 no plural form is chosen; with a count, the count picks the plural form.
            const auto tr = [&](const char* context, const char* source, int n = -1) {
                return translator.translate(context, source, nullptr, n);
            };
            // translate() returns the stored template with %n still in it, so only the plural form
            // shows the count's effect: 1 gives Punkt and 0 gives Punkte.
            QCOMPARE(
                (QStringList{tr("MenuModel", "Singleplayer"),
                             tr("Client", "GAME OVER (%n Point(s))", 1),
                             tr("Client", "GAME OVER (%n Point(s))", 0)}),
                (QStringList{"Einzelspieler", "GAME OVER (%n Punkt)", "GAME OVER (%n Punkte)"}));
        }
    }

    // The command line: our options, and Qt's left for QApplication, not refused.
    void readsOwnOptionsAndLeavesQtsAlone_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");  // QUADRELL_DATA_DIR
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("windowed");
        QTest::addColumn<QString>("dataDir");

        // With no arguments the game runs in its default mode, not windowed.
        QTest::newRow("nothing") << QStringList{} << "" << true << false << "";
        // Qt's single-dash options take their values, and --windowed between them is still read as
        // ours.
        QTest::newRow("Qt's options, one dash")
            << QStringList{"-platform", "xcb",         "-style",        "fusion",
                           "-geometry", "640x480+0+0", "-display",      ":1",
                           "-reverse",  "--windowed",  "-qwindowtitle", "Q"}
            << "" << true << true << "";
        QTest::newRow("Qt's options, two dashes and '='")
            << QStringList{"--platform",        "offscreen", "--style=fusion", "-stylesheet=a.qss",
                           "--qwindowgeometry", "1x1",       "--nograb"}
            << "" << true << false << "";
        // Here "--windowed" is the value of -qwindowtitle, so it does not turn on windowed mode.
        QTest::newRow("a Qt option's value is not ours")
            << QStringList{"-qwindowtitle", "--windowed"} << "" << true << false << "";
        // A Qt option given last without its value does not stop the run.
        QTest::newRow("Qt option last, without value")
            << QStringList{"--windowed", "-platform"} << "" << true << true << "";
        // "--platforms" is neither ours nor Qt's, so it is refused.
        QTest::newRow("unknown option")
            << QStringList{"--platforms", "xcb"} << "" << false << false << "";
        // '=' is accepted only in the forms Qt takes, so "-platform=xcb" is refused.
        QTest::newRow("'=' only where Qt takes it")
            << QStringList{"-platform=xcb"} << "" << false << false << "";
        // After "--", "-reverse" is a plain argument, and it is refused.
        QTest::newRow("after --, nothing is an option")
            << QStringList{"--", "-reverse"} << "" << false << false << "";
        QTest::newRow("variable") << QStringList{} << "/srv/q" << true << false << "/srv/q";
        // An explicit --data-dir wins over the QUADRELL_DATA_DIR value.
        QTest::newRow("option beats variable")
            << QStringList{"--data-dir", "/tmp/q"} << "/srv/q" << true << false << "/tmp/q";
        // An empty folder and a repeated --data-dir are both refused.
        QTest::newRow("empty folder") << QStringList{"--data-dir="} << "" << false << false << "";
        QTest::newRow("two folders")
            << QStringList{"--data-dir", "a", "--data-dir", "b"} << "" << false << false << "";
    }
    void readsOwnOptionsAndLeavesQtsAlone() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(bool, runs);
        QFETCH(bool, windowed);
        QFETCH(QString, dataDir);
        // The program name is prepended as the first argument, as a real command line would have
        // it.
        const auto parsed = parseGameOptions(QStringList{"quadrell"} + arguments, variable);
        QCOMPARE(parsed.outcome == CommandLineOutcome::Run, runs);
        QCOMPARE(parsed.options.windowed, windowed);
        QCOMPARE(parsed.options.dataDirectory, dataDir);
    }

    // A link a desktop hands over gives its code to join; any other "quadrell:" argument, or a
    // second link, stops the game with one line naming it. A replay to play is the other way in.
    void inviteLinkAndReplayArguments() {
        const auto parse = [](const QString& arguments) {
            return parseGameOptions(("quadrell " + arguments).split(' '), QString());
        };
        // The code is made uppercase, and the dash and trailing slash are dropped: "abcd-efgh/"
        // gives "ABCDEFGH".
        const auto link = parse("quadrell://join/abcd-efgh/ --windowed");
        QVERIFY(link.outcome == CommandLineOutcome::Run && link.options.windowed);
        QCOMPARE(link.options.joinCode, "ABCDEFGH");
        // The scheme and path match regardless of case, even after a Qt option.
        QCOMPARE(parse("-platform offscreen Quadrell://JOIN/ABCDEFGH").options.joinCode,
                 "ABCDEFGH");
        QCOMPARE(parse("--replay kept.qrpl --windowed").options.replayFile, "kept.qrpl");
        // A replay file and a join link together are refused.
        QVERIFY(parse("--replay kept.qrpl quadrell://join/ABCD-EFGH").outcome ==
                CommandLineOutcome::Error);
        // Each refused argument must give a one-line error that contains the last word of the
        // input, such as the second link in the third case.
        for (const char* bad : {"quadrell:ABCD-EFGH", "quadrell://join/ABCD-EFG1",
                                "quadrell://join/ABCD-EFGH quadrell://join/ABCD-EFGJ"}) {
            const auto refused = parse(bad);
            QVERIFY2(refused.outcome == CommandLineOutcome::Error && !refused.text.contains('\n') &&
                         refused.text.contains(QString(bad).section(' ', -1)),
                     qPrintable(refused.text));
        }
    }

    // The datagram delay from the environment; a bad value names the variable.
    void latencyVariableAndFlatOut() {
        // The third argument is the value of the latency environment variable.
        const auto parse = [](const QStringList& arguments, const QString& latency) {
            return parseGameOptions(QStringList{"quadrell"} + arguments, QString(), latency);
        };
        const auto plain = parse({}, QString());
        QVERIFY(plain.outcome == CommandLineOutcome::Run && !plain.options.flatOut);
        QCOMPARE(plain.options.latency, Latency{});
        // "100,20" becomes Latency{100, 20}, and --flat-out is read alongside it.
        const auto set = parse({"--flat-out"}, "100,20");
        QVERIFY(set.outcome == CommandLineOutcome::Run && set.options.flatOut);
        QCOMPARE(set.options.latency, (Latency{100, 20}));
        // A value with a unit is refused, and the error names the variable so the user can find
        // it.
        const auto bad = parse({}, "100ms");
        QVERIFY(bad.outcome == CommandLineOutcome::Error);
        QVERIFY2(bad.text.contains(QLatin1String(kLatencyVariable)), qPrintable(bad.text));
    }
};

int main(int argc, char* argv[]) {
    // The German locale is set before the application is constructed, so QLocale::system() is
    // German; the "no file" row depends on this.
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
