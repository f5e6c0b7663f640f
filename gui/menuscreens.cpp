// The menu screens: their entries in order, their values and which can act.
#include <QLocale>

#include "game/appinfo.h"
#include "gui/guisession.h"
#include "gui/menumodel.h"

namespace {

using E = MenuEntries;

}  // namespace

// Entry ids, not positions, name entries: activate() and hitMap() key on them. The host,
// highscore, options and server list screens come from their own builders. Any state without a
// menu gets an empty screen with no title.
MenuScreen MenuModel::menu(GuiState state) const {
    MenuScreen s;
    switch (state) {
        case GuiState::MainMenu:
            s.entries = {E::entry(0, tr("Singleplayer")), E::entry(1, tr("Multiplayer")),
                         E::entry(2, tr("Splitscreen")),  E::entry(3, tr("Highscore")),
                         E::entry(4, tr("Options")),      E::entry(5, tr("Exit program")),
                         E::entry(6, tr("About"))};
            break;
        case GuiState::MultiplayerMenu:
            s.title = tr("Multiplayer");
            s.entries = {E::entry(0, tr("Host")), E::entry(1, tr("Join (serverlist)")),
                         E::entry(2, tr("Join (direct)")), E::entry(3, tr("Back"))};
            break;
        case GuiState::SplitscreenMenu:
            s.title = tr("Splitscreen");
            s.entries = {E::entry(0, tr("Local")), E::entry(1, tr("Network (host)")),
                         E::entry(2, tr("Network (join via serverlist)")),
                         E::entry(3, tr("Network (join direct)")), E::entry(4, tr("Back"))};
            break;
        case GuiState::HostMenu:
            return host_.screen();
        case GuiState::JoinMenu:
            s.title =
                session_.splitscreenScreens() ? tr("Splitscreen (join)") : tr("Multiplayer (join)");
            s.text = tr("Address, host name or invite code (XXXX-XXXX)");
            // The ids here are not in screen order: Watch has id 3 but sits between Connect (1)
            // and Back (2), so Back keeps id 2 as on the password screen.
            s.entries = {E::field(0, tr("Address"), address_, GuiState::EditAddress,
                                  QStringLiteral("123.123.123.123:12345")),
                         E::entry(1, tr("Connect")), E::entry(3, tr("Watch")),
                         E::entry(2, tr("Back"))};
            break;
        case GuiState::PasswordMenu: {
            s.title =
                session_.splitscreenScreens() ? tr("Splitscreen (join)") : tr("Multiplayer (join)");
            s.text = tr("You need a password to enter this server.");
            MenuEntry password =
                E::field(0, tr("Password"), joinPassword_, GuiState::EditJoinPassword,
                         QStringLiteral("************"));
            // Masked, the password is not shown as typed.
            password.masked = true;
            s.entries = {password, E::entry(1, tr("Connect")), E::entry(2, tr("Back"))};
            break;
        }
        case GuiState::GameMenu:
            // Restart can act only for the host, and only once the game runs: over the lobby it
            // stays inactive.
            s.entries = {E::entry(0, tr("Continue game")),
                         E::entry(1, tr("Restart game"), QString(),
                                  session_.host() && session_.stack().base() == GuiState::Game),
                         E::entry(2, tr("Exit game")),
                         E::entry(3, tr("Highscore")),
                         E::entry(4, tr("Options")),
                         E::entry(5, tr("Exit program"))};
            break;
        case GuiState::HighscoreMenu:
            return highscoreScreen();
        case GuiState::OptionsMenu:
            return optionsScreen();
        case GuiState::ServerList:
            return serverListScreen();
        default:
            break;
    }
    return s;
}

QString MenuModel::qualityName(int quality) {
    const QStringList names{tr("Low"), tr("Normal"), tr("High")};
    // value() gives an empty string for any number outside 0 to 2, e.g. -1 or 3.
    return names.value(quality);
}

MenuScreen MenuModel::optionsScreen() const {
    MenuScreen s;
    s.title = tr("Options");
    QStringList pads = session_.gamepads();
    // Empty names are dropped first. No names gives "Gamepad: none", one gives "Gamepad: X", and
    // two give "Gamepads: A, B".
    pads.removeAll(QString());
    s.text = pads.isEmpty()     ? tr("Gamepad: none")
             : pads.size() == 1 ? tr("Gamepad: %1").arg(pads.first())
                                : tr("Gamepads: %1").arg(pads.join(QStringLiteral(", ")));
    // While a measuring line is set, it replaces the gamepad line completely.
    if (!measuringLine_.isEmpty()) {
        s.text = measuringLine_;
    }
    const ClientSettings::Options& o = options_;
    // showPreview indexes this list: 0 shows No, 1 Top and 2 Bottom; any other value shows empty.
    const QStringList preview{tr("No"), tr("Top"), tr("Bottom")};
    const QString placeholder = QStringLiteral("WWWWWWWWWWWW");
    // Ids run 0 to 14 in screen order. Play ranked can act only when the options were opened from
    // the main menu, not over a lobby or game, and so can the quality measure.
    s.entries = {
        E::field(0, tr("Playername") + QStringLiteral(" 1"), o.name1, GuiState::EditPlayerName1,
                 placeholder),
        E::field(1, tr("Playername") + QStringLiteral(" 2"), o.name2, GuiState::EditPlayerName2,
                 placeholder),
        E::entry(2, tr("Invert horiz. controls"), E::yesNo(o.invertControl)),
        E::entry(3, tr("Show next blocks"), preview.value(o.showPreview)),
        E::entry(4, tr("Show target-marker"), E::yesNo(o.showPointer)),
        E::entry(5, tr("Draw all blocks with the same color"), E::yesNo(o.ignoreColors)),
        E::entry(6, tr("Resolution"), ResolutionList::display(resolution_)),
        E::entry(7, tr("Visual quality"), qualityName(o.quality)),
        E::entry(8, tr("Activate VSync"), E::yesNo(o.enableVSync)),
        E::entry(9, tr("Play sounds"), E::yesNo(o.playSounds)),
        E::entry(10, tr("Play ranked (local)"), E::yesNo(o.enableStatsSP),
                 session_.stack().base() == GuiState::MainMenu),
        E::entry(kPredictMoves, tr("Predict own moves"), E::yesNo(o.predictMoves)),
        // Measuring draws a game in place of the screen: not over a game.
        E::entry(kOptionsMeasure, tr("Find the best visual quality"), QString(),
                 session_.stack().base() == GuiState::MainMenu),
        E::entry(kOptionsSave, tr("Save")),
        E::entry(kOptionsBack, tr("Back")),
    };
    return s;
}

MenuScreen MenuModel::serverListScreen() const {
    MenuScreen s;
    const ServerListModel& servers = session_.servers();
    s.title = session_.splitscreenScreens() ? tr("Splitscreen (join)") : tr("Multiplayer (join)");
    // On page 2 of 5 this reads "Page 2/5" followed by the watch hint.
    s.text = tr("Page") + QStringLiteral(" %1/%2").arg(servers.page()).arg(servers.pageCount()) +
             QStringLiteral("   ") + tr("'v': watch (+N: watching)");
    const ServerListModel::Filters& f = servers.filters();
    const QStringList yesNoAll{tr("All"), tr("Yes"), tr("No")};
    const QStringList players{tr("All"), tr("Not empty"), tr("Not full"), tr("Not empty / full")};
    const MasterserverResult r = servers.result();
    // Filters can act only once the master server has answered: not before any result, and not
    // when it was unreachable.
    const bool filters =
        r != MasterserverResult::ResultNone && r != MasterserverResult::MasterUnreachable;
    // Filter values start at -1, so adding 1 maps -1 to "All", 0 to "Yes" and 1 to "No". Players
    // goes up to 2, "Not empty / full". Version shows "Same" only for 1.
    s.entries = {
        E::entry(ServerListModel::FilterRanked, tr("Ranked"), yesNoAll.value(f.ranked + 1),
                 filters),
        E::entry(ServerListModel::FilterPassword, tr("Password"), yesNoAll.value(f.password + 1),
                 filters),
        E::entry(ServerListModel::FilterVersion, tr("Version"),
                 f.version == 1 ? tr("Same") : tr("All"), filters),
        E::entry(ServerListModel::FilterPlayers, tr("Players"), players.value(f.players + 1),
                 filters),
        E::entry(ServerListModel::Update, tr("Update")),
        E::entry(ServerListModel::Back, tr("Back")),
    };
    // Page links appear only where the model allows them. Each is labelled with its target, e.g.
    // "Page 2" and "Page 4" while on page 3.
    if (servers.entryShown(ServerListModel::PreviousPage)) {
        s.entries.append(E::entry(ServerListModel::PreviousPage,
                                  tr("Page") + QStringLiteral(" %1").arg(servers.page() - 1)));
    }
    if (servers.entryShown(ServerListModel::NextPage)) {
        s.entries.append(E::entry(ServerListModel::NextPage,
                                  tr("Page") + QStringLiteral(" %1").arg(servers.page() + 1)));
    }
    const QStringList headers{tr("Name"), tr("Version"), tr("Players"), tr("Ping")};
    // The column headers get consecutive ids from FirstHeader and can act only while the list
    // itself is shown.
    for (int i = 0; i < headers.size(); ++i) {
        s.entries.append(
            E::entry(ServerListModel::FirstHeader + i, headers[i], QString(), servers.listShown()));
    }
    return s;
}

MenuScreen MenuModel::highscoreScreen() const {
    MenuScreen s;
    const HighscoreModel& highscores = session_.highscores();
    if (highscores.showingKept()) {
        s.title = tr("Kept games");
        // keptPage counts from 0 and is shown from 1: page 0 of 3 reads "Page 1 of 3".
        s.text = tr("Page %1 of %2").arg(highscores.keptPage() + 1).arg(highscores.keptPages());
        s.entries = {E::entry(0, tr("Back")), E::entry(1, tr("Newer")), E::entry(2, tr("Older"))};
        const QList<HighscoreModel::KeptGame> rows = highscores.keptRows();
        for (int i = 0; i < rows.size(); ++i) {
            const HighscoreModel::KeptGame& g = rows[i];
            // Row i gets id kFirstKept + i, so the first row is 10, clear of Back, Newer and
            // Older. Its label is the date in the locale's short format and a 24-hour time. A
            // negative score shows as "?".
            s.entries.append(
                E::entry(kFirstKept + i,
                         QLocale().toString(g.when.date(), QLocale::ShortFormat) +
                             QLatin1Char(' ') + g.when.time().toString(QStringLiteral("HH:mm")),
                         g.score < 0 ? QStringLiteral("?") : QString::number(g.score)));
        }
        return s;
    }
    s.title = tr("Highscore");
    const int page = highscores.page();
    // The page is a player count, e.g. "2 Players". Entries 1 and 2 name the counts
    // HighscoreModel::neighbour gives on either side of it.
    s.text = tr("%n Player(s)", nullptr, page);
    s.entries = {E::entry(0, tr("Back")),
                 E::entry(1, tr("%n Player(s)", nullptr, HighscoreModel::neighbour(page, false))),
                 E::entry(2, tr("%n Player(s)", nullptr, HighscoreModel::neighbour(page, true)))};
    // A kept game plays in the game view: not over a game of its own.
    if (session_.stack().base() == GuiState::MainMenu) {
        s.entries.append(E::entry(kKeptGames, tr("Kept games")));
    }
    return s;
}
