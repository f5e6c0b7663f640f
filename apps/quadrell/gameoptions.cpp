/*
 * Separates the game's own arguments from Qt's and turns them into GameOptions. withoutQtOptions
 * drops Qt's own options, together with the value word after those that take one. parseGameOptions
 * then takes every "quadrell:" argument out of what remains before the QCommandLineParser reads
 * it, since the parser knows no such argument. After that it reads the flags, the data folder, the
 * replay file, the link's invite code and the latency text. Each conflicting or unreadable value
 * returns a failure with its message instead of options.
 */
#include "gameoptions.h"

#include <QCommandLineParser>
#include <algorithm>

#include "network/invitecode.h"

namespace {

// What QGuiApplication, QApplication and the xcb platform take, each with the
// word after it or alone; Qt accepts them with one dash or two.
const QStringList kQtValueOptions = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("geometry"),
    QStringLiteral("title"),
    QStringLiteral("icon"),
    QStringLiteral("session"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("visual"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"), QStringLiteral("testability"), QStringLiteral("widgetcount"),
    QStringLiteral("nograb"),  QStringLiteral("dograb"),
};
// Only these take their value after '='.
const QStringList kQtJoinedOptions = {
    QStringLiteral("style="),
    QStringLiteral("stylesheet="),
    QStringLiteral("qmljsdebugger="),
};

// The scheme a desktop names in the links it hands the game.
const QString kScheme = QStringLiteral("quadrell:");

// "--style" and "-style" both give "style". An argument without a leading dash gives an empty
// name, so plain words match none of the lists below and are kept.
QString qtOptionName(const QString& argument) {
    if (argument.startsWith(QLatin1String("--"))) {
        return argument.mid(2);
    }
    return argument.startsWith(QLatin1Char('-')) ? argument.mid(1) : QString();
}

}  // namespace

QStringList withoutQtOptions(const QStringList& arguments) {
    QStringList ours;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Index 0 is the program: it gets no name, so it is always kept.
        const QString name = i == 0 ? QString() : qtOptionName(arguments[i]);
        // "--" and every argument after it are kept untouched, without looking for Qt options
        // among them.
        if (arguments[i] == QLatin1String("--")) {
            ours.append(arguments.mid(i));
            break;
        }
        if (kQtValueOptions.contains(name)) {
            // This also drops the following word: "-platform xcb" removes both. When the option is
            // last, the increment only ends the loop.
            ++i;  // its value, if there is one
        } else if (!kQtFlags.contains(name) &&
                   std::none_of(kQtJoinedOptions.begin(), kQtJoinedOptions.end(),
                                [&](const QString& o) { return name.startsWith(o); })) {
            ours.append(arguments[i]);
        }
    }
    return ours;
}

CommandLineResult<GameOptions> parseGameOptions(const QStringList& arguments,
                                                const QString& dataDirVariable,
                                                const QString& latencyVariable) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quadrell, a cooperative falling-block game for up to four players.\n"
                       "Qt's own options (-platform, -style, -geometry, -display, ...) work "
                       "too."));
    const QCommandLineOption windowed(QStringLiteral("windowed"),
                                      QStringLiteral("Starts in a window instead of full screen "
                                                     "(Alt+Enter switches while playing)."));
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Keeps settings, highscores and screenshots in DIR (default: $%1, "
                       "else the user's configuration, data and pictures folders).")
            .arg(QLatin1String(kDataDirVariable)),
        QStringLiteral("DIR"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version."));
    const QCommandLineOption flatOut(
        QStringLiteral("flat-out"),
        QStringLiteral("Draws frames as fast as it can instead of at the screen's refresh rate "
                       "(for benchmarks)."));
    const QCommandLineOption replay(
        QStringLiteral("replay"),
        QStringLiteral("Plays the kept game in FILE again (a .qrpl file from the replays folder "
                       "or the leaderboard)."),
        QStringLiteral("FILE"));
    parser.addOptions({windowed, dataDir, version, flatOut, replay});
    parser.addPositionalArgument(
        QStringLiteral("link"),
        QStringLiteral("%1XXXX-XXXX: joins the game of that invite code.")
            .arg(QLatin1String(InviteCode::kLinkPrefix)),
        QStringLiteral("[%1CODE]").arg(QLatin1String(InviteCode::kLinkPrefix)));
    // The link is the one argument that is neither an option nor a value.
    QStringList ours = withoutQtOptions(arguments);
    QStringList links;
    // The loop walks backwards so that takeAt never shifts an index it has yet to visit, and
    // prepend keeps the links in their given order. It stops before index 0, so the program path
    // is never taken. The match ignores case.
    for (qsizetype i = ours.size() - 1; i > 0; --i) {
        if (ours[i].startsWith(kScheme, Qt::CaseInsensitive)) {
            links.prepend(ours.takeAt(i));
        }
    }
    // When readCommandLine returns a value, parsing ends there and that value is passed on as the
    // result.
    if (const auto stop = readCommandLine(parser, ours, {&dataDir, &replay})) {
        return stopped<GameOptions>(*stop);
    }
    GameOptions options;
    options.windowed = parser.isSet(windowed);
    options.version = parser.isSet(version);
    // This starts from the environment variable's value; readFileOption below can replace it when
    // --data-dir is given.
    options.dataDirectory = dataDirVariable;
    options.flatOut = parser.isSet(flatOut);
    // Example: the links "quadrell:a" and "quadrell:b" fail with "One link at a time, not
    // 'quadrell:a' 'quadrell:b'.", because the join separator and the outer quotes together make
    // each link quoted.
    if (links.size() > 1) {
        return CommandLineResult<GameOptions>::failure(
            QStringLiteral("One link at a time, not '%1'.").arg(links.join(QStringLiteral("' '"))));
    }
    if (!links.isEmpty()) {
        // Past "quadrell:" only the link's own prefix leaves a code to read.
        const std::optional<QString> code = InviteCode::parse(links.constFirst());
        if (!code) {
            return CommandLineResult<GameOptions>::failure(
                QStringLiteral("'%1' is no invite link: one reads %2XXXX-XXXX.")
                    .arg(links.constFirst(), QLatin1String(InviteCode::kLinkPrefix)));
        }
        options.joinCode = *code;
    }
    // An empty variable leaves latency at its default-constructed value.
    if (!latencyVariable.isEmpty()) {
        const std::optional<Latency> latency = Latency::fromText(latencyVariable);
        if (!latency) {
            return CommandLineResult<GameOptions>::failure(
                QStringLiteral("%1 needs %2, not '%3'.")
                    .arg(QLatin1String(kLatencyVariable), Latency::expected(), latencyVariable));
        }
        options.latency = *latency;
    }
    QString error;
    // The || stops at the first failure, so a bad --data-dir leaves --replay unread and error
    // holds only the first message.
    if (!readFileOption(parser, dataDir, options.dataDirectory, error) ||
        !readFileOption(parser, replay, options.replayFile, error)) {
        return CommandLineResult<GameOptions>::failure(error);
    }
    // This is checked only after both values have been read, so either error above is reported
    // first.
    if (!options.replayFile.isEmpty() && !options.joinCode.isEmpty()) {
        return CommandLineResult<GameOptions>::failure(
            QStringLiteral("A replay or a link to join, not both."));
    }
    return CommandLineResult<GameOptions>::run(options);
}
