// Menus and input without a widget: what each entry sends, on a clock moved by hand.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include "guifixture.h"

// Each private slot runs as one Qt Test case with a fresh GuiFixture. A slot ending in _data fills
// the table that QFETCH reads in the slot of the same name without the suffix.
class TestGuiMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a key script, the exact list of events it must emit in order, and the
    // GuiState left on top afterwards.
    void menusEmitWhatTheClientNeeds_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<GuiState>("top");
        // The top state defaults to GuiState::Notice, so rows that end on a notice screen leave it
        // out.
        const auto row = [](const char* name, const QString& script, const QStringList& events,
                            GuiState top = GuiState::Notice) {
            QTest::newRow(name) << script << events << top;
        };
        row("singleplayer", "Enter", {"host '' 27403 4 T F T T '' 0 normal T F F"});
        row("splitscreen local", "Down Down Enter Enter",
            {"host '' 27403 4 T T T T '' 0 normal T F F"});
        row("host skips the password while it is off", "Down Enter Enter Down*10 Enter",
            {"host Quadrell-Server 27403 4 F F T F P 0 normal T T T"});
        row("host seats computers as far as places are free, router left alone, invite only",
            "Down Enter Enter Down*3 Left Left Down Down Enter Down Enter Down Left*3 Down Right "
            "Right Down Enter Down Enter",
            {"host Quadrell-Server 27403 2 F F T F P 1 easy F F F"});
        row("splitscreen host of two has no place for computers",
            "Down Down Enter Down Enter Down Down Enter Down Enter type:pw Enter Down Right Down*4 "
            "Enter",
            {"host Quadrell-Server 27403 2 F T T T Ppw 0 normal T T T"});
        row("host back restores the values",
            "Down Enter Enter Down Enter Down*4 Right Down Enter Down*5 Enter Enter Up Up Enter",
            {"host Quadrell-Server 27403 4 F F T F P 0 normal T T T"});
        row("join direct", "Down Enter Down Down Enter Enter type:10.0.0.1:5000 Enter Down Enter",
            {"join F 10.0.0.1:5000 T ''"});
        row("join by host name",
            "Down Enter Down Down Enter Enter type:lan-party-server.games.example.org:27403 Enter "
            "Down Enter",
            {"join F lan-party-server.games.example.org:27403 T ''"});
        row("join escape restores the address",
            "Down Enter Down Down Enter Enter type:1.2.3.4 Enter Esc Down Down Enter Down Enter",
            {"join F ... T ''"});
        row("splitscreen server list", "Down Down Enter Down Down Enter", {"serverlist"},
            GuiState::ServerList);
        row("exit program", "Up Up Enter", {"close"}, GuiState::MainMenu);
        // A right click acts as a left click does on every screen; only values step backwards.
        const auto click = [](const char* script, int entry) {
            return QStringLiteral("%1 rclick:%2").arg(script).arg(entry);
        };
        // This is a shared prefix for the join-screen rows. The password rows extend it, so a
        // change in menu layout shows up in all of them together.
        const QString join = "Down Enter Down Down Enter";
        const QString password = join + " Down Enter Password";
        row("click options save", click("Up*3 Enter", MenuModel::kOptionsSave),
            {"options Player1 Player2 F 1 T F F 0 0 2 T T T F T"}, GuiState::MainMenu);
        row("click options back", click("Up*3 Enter", MenuModel::kOptionsBack), {},
            GuiState::MainMenu);
        row("click join", join + " rclick:1", {"join F ... T ''"});
        row("click join back", join + " rclick:2", {}, GuiState::MultiplayerMenu);
        // Two events are expected here: the first join from the join screen, then the retry with
        // "USEOLDONE" sent from the password screen.
        row("click password join", password + " rclick:1",
            {"join F ... T ''", "join F USEOLDONE T P"});
        row("click password back", password + " rclick:2", {"join F ... T ''"}, GuiState::JoinMenu);
        // "serverlist" appears twice because opening the screen emits it once and the Update click
        // emits it again.
        row("click server list update", click("Down Enter Down Enter", ServerListModel::Update),
            {"serverlist", "serverlist"}, GuiState::ServerList);
        row("click server list back", click("Down Enter Down Enter", ServerListModel::Back),
            {"serverlist"}, GuiState::MultiplayerMenu);
        row("click host", "Down Enter Enter rclick:11",
            {"host Quadrell-Server 27403 4 F F T F P 0 normal T T T"});
    }

    // QCOMPARE on the whole list checks both the count and the order of the events. An extra or
    // reordered event fails the row just as a missing one does.
    void menusEmitWhatTheClientNeeds() {
        QFETCH(QString, script);
        QFETCH(QStringList, events);
        QFETCH(GuiState, top);
        GuiFixture f;
        f.play(script);
        QCOMPARE(f.events, events);
        QCOMPARE(f.top(), top);
    }

    // After a password join the stored joinPassword must already be empty. Refusing the join
    // brings the password screen back, and the second attempt checks that Escape also leaves it
    // empty.
    void passwordScreenRetriesTheOldAddress() {
        GuiFixture f;
        f.play("Down Enter Down Down Enter Down Enter Password");
        f.play("Enter type:ab Enter Down Right Left Enter");
        QCOMPARE(f.events, (QStringList{"join F ... T ''", "join F USEOLDONE T Pab"}));
        QVERIFY(f.menus().joinPassword().isEmpty());
        f.stack().setNextGuiState(false);  // refused: back on the password screen
        f.play("Enter type:x Enter Esc");  // Escape acts like Back: empty, popped
        QVERIFY(f.menus().joinPassword().isEmpty() && f.top() == GuiState::JoinMenu);
    }

    // Each fixture below starts from a fresh state. guest and host differ only in the third
    // argument to lobby(), so the restart entry's presence follows from that argument alone.
    void entriesSkippedWhereTheyCannotAct() {
        GuiFixture guest;
        guest.lobby(4, false, false, {0, 1});
        guest.stack().setBaseState(GuiState::Game, QString());
        guest.play("Esc Down");
        QCOMPARE(guest.menus().currentEntry(), 2);  // restart only for the host
        guest.play("Down Down Enter Up*4");
        QCOMPARE(guest.top(), GuiState::OptionsMenu);
        QCOMPARE(guest.menus().currentEntry(), 9);  // ranked play only from the main menu
        // Nor measuring the quality, over a game.
        QVERIFY(
            !guest.menus().menu(GuiState::OptionsMenu).entries[MenuModel::kOptionsMeasure].enabled);
        // Activating the disabled entry directly, bypassing the cursor, must still emit nothing
        // beyond the earlier "menuOpen T".
        guest.menus().activate(MenuModel::kOptionsMeasure, MenuModel::Action::Enter);
        QCOMPARE(guest.events, QStringList{"menuOpen T"});

        GuiFixture host;
        host.lobby(4, false, true, {0, 1});
        host.stack().setBaseState(GuiState::Game, QString());
        host.play("Esc Down Enter");
        // The host's restart emits "restart" right after the game menu opened, and the menu closes
        // back to GameState::Game.
        QCOMPARE(host.events, (QStringList{"menuOpen T", "restart"}));
        QCOMPARE(host.top(), GuiState::Game);
        GuiFixture alone;
        // With -1 in every other place, Enter on the kick entry leaves the cursor on entry 0 and
        // emits nothing.
        alone.lobby(4, false, true, {0, -1, -1, -1});
        alone.play("Down Enter");
        QCOMPARE(alone.menus().currentEntry(), 0);
        QVERIFY(alone.events.isEmpty());  // nobody to kick

        GuiFixture f;
        f.session().resetGui({true, 4, false, true, false, 0});
        f.stack().setBaseState(GuiState::Lobby, QString());
        f.key(Qt::Key_R);
        QVERIFY(f.events.isEmpty());  // keys wait 500 ms after entering the lobby
        // Each event below follows one key in order: Down Enter gives "kick 2", S gives "start", C
        // gives "addComputer", D, A and A step the colour, and R gives "ready". That makes seven
        // events in all.
        f.lobby(4, false, true, {0, 2, -1, 1});
        f.play("Down Enter");
        f.play("S C D A A R");
        QCOMPARE(f.events, (QStringList{"kick 2", "start", "addComputer", "colors 0 -1",
                                        "colors -1 -1", "colors 5 -1", "ready"}));
        f.lobby(4, false, true, {0, 1}, GamePlayer::Ready);
        f.key(Qt::Key_D);  // colours change only while waiting
        // The count stays at seven, so D with players in the Ready state adds no colour event.
        QCOMPARE(f.events.size(), 7);

        GuiFixture visitor;
        visitor.lobby(4, false, false, {0, 1});
        visitor.play("C S");
        QVERIFY(visitor.events.isEmpty());  // seating and starting are the host's

        GuiFixture split;
        split.lobby(2, true, true, {0, 0});
        split.play("Down Enter Right");
        QCOMPARE(split.events, QStringList{"colors -1 0"});  // no kicking, arrows for player 2
        // Chat from the game menu: U is player 2's line; an empty line is not sent.
        split.play("Esc U");
        QCOMPARE(split.top(), GuiState::ChatInput);
        split.play("type:hi Enter T Enter");
        // Of "T Enter", only the chat line "hi" was sent. The empty second line added no event,
        // and the menu returns to GameMenu.
        QCOMPARE(split.events, (QStringList{"colors -1 0", "menuOpen T", "say 1 hi"}));
        QCOMPARE(split.top(), GuiState::GameMenu);
    }

    // Ctrl+C in the lobby copies the own game's invite code, and without one does nothing: it
    // never seats a computer as C does. A link the game starts with joins as the join screen does.
    void lobbyCopiesTheInviteCodeAndALinkJoins() {
        GuiFixture f;
        f.lobby(4, false, true, {0, 1});
        // The clipboard is preset so that the unchanged "mine" proves Ctrl+C without an invite
        // code wrote nothing.
        QGuiApplication::clipboard()->setText("mine");
        f.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "mine");
        f.session().setInviteCode("ABCD-EFGH");
        f.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "ABCD-EFGH");
        // mid(1) skips the stack's first message and checks only the copy notice.
        QCOMPARE(f.stack().messages().mid(1),
                 QStringList{"Invite code ABCD-EFGH copied to the clipboard."});
        QVERIFY(f.events.isEmpty());

        // The constructor text is written as the fixture's settings file before the GUI starts.
        GuiFixture linked("[Client]\nGeneral\\ShowIntro=true\n");
        linked.menus().joinDirect("ABCD-EFGH");
        QCOMPARE(linked.events, QStringList{"join F ABCD-EFGH T ''"});
        linked.stack().setNextGuiState(false);  // not found: back on the join screen
        // The expected stack is the path the join screen would have opened, so the refusal lands
        // on JoinMenu with Back still leading out.
        QCOMPARE(linked.states(), (QList<GuiState>{GuiState::MainMenu, GuiState::MultiplayerMenu,
                                                   GuiState::JoinMenu}));
    }

    // The file sets MaxPlayers to 1. The splitscreen host raises it to 2, Left from 2 wraps to 4,
    // and Right goes back to 2. The plain multiplayer host keeps 1.
    void splitscreenHostNeverBelowTwo() {
        GuiFixture f("[Server]\nGeneral\\MaxPlayers=1\n");
        f.play("Down Down Enter Down Enter");
        QCOMPARE(f.menus().hosting().maxPlayers, 2);
        f.play("Down*3 Left");
        QCOMPARE(f.menus().hosting().maxPlayers, 4);
        f.play("Right");
        QCOMPARE(f.menus().hosting().maxPlayers, 2);
        f.play("Esc Esc Down Enter Enter Down*3 Left");
        QCOMPARE(f.menus().hosting().maxPlayers, 1);  // alone is fine in multiplayer
    }

    // Measured while the options are open, the quality is edited like the entry (Back undoes it);
    // over the main menu (the first start) it is saved at once. The resolution saves with the rest.
    void optionsSaveMeasuredQualityAndResolution() {
        GuiFixture f;
        // The modes are given out of order. Two Rights from the current value land on "800x600" in
        // entry 6.
        f.menus().resolutions().rebuild(
            {{800, 600, 32, 60}, {1280, 1024, 32, 60}, {640, 480, 32, 60}});
        f.play("Down*4 Enter");  // the options, from the main menu
        f.menus().setCurrentEntry(MenuModel::kOptionsMeasure);
        f.play("Enter");
        QCOMPARE(f.events, QStringList{"measure"});
        // With the options open, the measurement changes only the edited quality (0) and emits no
        // save. Esc then restores the saved 2.
        f.menus().takeMeasuredQuality(0);
        QCOMPARE(f.menus().options().quality, 0);
        QCOMPARE(f.events, QStringList{"measure"});
        f.play("Esc");
        QCOMPARE(f.menus().options().quality, 2);
        // Over the main menu the measurement saves at once, so events[1] carries quality 1 in the
        // options line.
        f.menus().takeMeasuredQuality(1);
        QCOMPARE(f.events.value(1), "options Player1 Player2 F 1 T F F 0 0 1 T T T F T");

        f.play("Down*4 Enter Down*6 Right Right");
        QCOMPARE(f.menus().menu(GuiState::OptionsMenu).entries[6].value, "800x600");
        f.play("Down*5 Enter Down Down Enter");  // and no prediction
        // mid(2) skips "measure" and the earlier save. The save order is the options line first,
        // then the resolution.
        QCOMPARE(f.events.mid(2),
                 (QStringList{"options Player1 Player2 F 1 T F F 800 600 1 T T T F F",
                              "resolution 800 600"}));
        QCOMPARE(f.top(), GuiState::MainMenu);
    }

    // Trace with limit 8: Shift+Right twice from Home selects "he". Ctrl+X leaves "llo", and the
    // paste at End gives "llohe". The space in " a" is dropped, giving "llohea", then "xyzw" fits
    // only "xy", giving "lloheaxy". Backspace removes "y" and Delete at Home removes "l", leaving
    // "loheax".
    void textFieldEditing() {
        QString text = "hello";
        TextField field;
        field.begin(&text, 8, false, false);
        const auto key = [&](int k, Qt::KeyboardModifiers m = {}, const QString& t = {},
                             bool repeat = false) {
            return field.key(QKeyEvent(QEvent::KeyPress, k, m, t, repeat));
        };
        key(Qt::Key_Home);
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text, "llo");
        QCOMPARE(QGuiApplication::clipboard()->text(), "he");
        key(Qt::Key_End);
        key(Qt::Key_V, Qt::ControlModifier);
        key(Qt::Key_A, {}, " a");  // no spaces here
        QCOMPARE(text, "llohea");
        key(Qt::Key_A, {}, "xyzw");  // up to the limit, then nothing
        QCOMPARE(text, "lloheaxy");
        key(Qt::Key_Backspace, {}, {}, true);
        key(Qt::Key_Home);
        key(Qt::Key_Delete);
        QCOMPARE(text, "loheax");
        // An Escape flagged as auto-repeat returns Edited and does not cancel. Only a plain Escape
        // cancels and restores the value held at begin().
        QCOMPARE(key(Qt::Key_Escape, {}, {}, true), TextField::Result::Edited);
        QCOMPARE(key(Qt::Key_Escape), TextField::Result::Cancel);
        QCOMPARE(text, "hello");

        QString port = "27403";
        // Shift+Home selects the whole "27403", so typing replaces it. From "8a0 8" only the
        // digits survive, giving "808".
        field.begin(&port, 5, false, true);
        key(Qt::Key_Home, Qt::ShiftModifier);
        key(Qt::Key_8, {}, "8a0 8");
        QCOMPARE(port, "808");
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        QCOMPARE(key(Qt::Key_Enter), TextField::Result::Confirm);
        QCOMPARE(port, "27403");  // emptied and confirmed: the old value again
    }

    // Each row checks indexFor for a key, splitscreen and inverted flag. A result of -1 means the
    // key counts for nothing.
    void gameKeysMapToCounters() {
        // key, splitscreen, inverted -> counter; letters are player 1's in splitscreen.
        const struct {
            int key;
            bool split, invert;
            int index;
        } rows[] = {{Qt::Key_Up, false, false, 0},    {Qt::Key_S, false, false, 1},
                    {Qt::Key_Shift, false, false, 4}, {Qt::Key_Up, true, false, 5},
                    {Qt::Key_D, true, false, 2},      {Qt::Key_Shift, true, false, 9},
                    {Qt::Key_Right, false, true, 3},  {Qt::Key_Left, true, true, 7},
                    {Qt::Key_R, false, false, -1}};
        for (const auto& r : rows) {
            QCOMPARE(KeyCounters::indexFor(r.key, r.split, r.invert), r.index);
        }
        GuiFixture f;
        f.lobby(1, false, true, {0});
        f.stack().setBaseState(GuiState::Game, QString());
        f.key(Qt::Key_Left);
        // All ten counters stay zero before startPlayTime, even with a key pressed.
        QVERIFY(f.gui->input().keys().counters() == QList<int>(10, 0));  // play time not running
        f.session().startPlayTime();
        const auto count = [&](int i) { return f.gui->input().keys().counters()[i]; };
        f.key(Qt::Key_Left);
        f.key(Qt::Key_Left, {}, {}, true);  // the keyboard's own repeat counts nothing
        QCOMPARE(count(3), 1);
        // Left repeats first after 160 ms held and then every 80 ms. The count reads 1 at 159 ms,
        // 2 at 160 ms and 3 at 240 ms.
        f.timers.advance(159);
        QCOMPARE(count(3), 1);
        f.timers.advance(1);
        QCOMPARE(count(3), 2);
        f.timers.advance(80);
        QCOMPARE(count(3), 3);
        f.release(Qt::Key_Left);
        f.key(Qt::Key_W);
        // W was pressed at 240 ms. Its second count comes at +160 and its third at +320 ms, with
        // the check 1 ms before each.
        f.timers.advance(160 + 159);
        QCOMPARE(count(0), 2);  // rotation repeats every 160 ms
        f.timers.advance(1);
        QCOMPARE(count(0), 3);
        f.release(Qt::Key_W);
        f.key(Qt::Key_Space);
        f.timers.advance(1000);
        // Space counted once in 1000 ms, so it does not repeat. The last event is the "input" line
        // joining all ten counters with commas.
        QCOMPARE(f.gui->input().keys().counters(), (QList<int>{3, 0, 0, 3, 1, 0, 0, 0, 0, 0}));
        QCOMPARE(f.events.last(), "input 3,0,0,3,1,0,0,0,0,0");

        f.session().resetGui({false, 1, false, true, true, 0});  // a spectator sends nothing
        f.session().startPlayTime();
        f.key(Qt::Key_Space);
        // Counter 4 stood at 1 before the reset. It reads 0 after resetGui and a Space press.
        QCOMPARE(count(4), 0);
    }

    // Kept games, newest first ten a page, by the name the game gave them or else by their
    // last change; Enter asks for one, Escape goes back to the highscores, and over a game
    // there is no way to them.
    void keptGamesListedNewestFirst() {
        // Twelve .qrpl files make two pages: 10 rows, then 2 rows. notes.txt is not listed.
        // downloaded.qrpl has no score in its name, so it reads -1.
        GuiFixture f;
        QDir(f.dir.path()).mkdir("replays");
        const auto touch = [&](const QString& name) {
            QFile file(f.dir.filePath("replays/" + name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        for (int day = 1; day <= 10; ++day) {
            // The day is zero-padded to two digits, so the names sort in the same order as their
            // numbers.
            touch(QStringLiteral("2026-11-%1-1432-score%2.qrpl")
                      .arg(day, 2, 10, QChar('0'))
                      .arg(day));
        }
        touch("2026-11-10-1432-score10-2.qrpl");
        touch("downloaded.qrpl");  // changed now: the newest
        touch("notes.txt");
        QStringList asked;
        connect(&f.menus(), &MenuModel::openReplay, this, [&](const QString& p) { asked << p; });
        f.key(Qt::Key_Escape);
        // These eight keys lead from the main menu to the kept list. showingKept() below checks
        // that they arrived there.
        for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Down,
                      Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
            f.key(k);
        }
        const HighscoreModel& kept = f.session().highscores();
        QVERIFY(kept.showingKept());
        QCOMPARE(kept.keptPages(), 2);
        const QList<HighscoreModel::KeptGame> first = kept.keptRows();
        QCOMPARE(first.size(), HighscoreModel::kRows);
        QCOMPARE(first[0].score, -1);
        QVERIFY(first[1].path.endsWith("2026-11-10-1432-score10-2.qrpl"));
        QCOMPARE(first[2].score, 10);
        QCOMPARE(first[9].score, 3);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Return);
        // Down moves to the second row, and Return emits openReplay with that row's full path,
        // once.
        QCOMPARE(asked, QStringList{first[1].path});
        f.key(Qt::Key_Right);
        QCOMPARE(kept.keptRows().size(), 2);
        QCOMPARE(kept.keptRows()[1].score, 1);
        f.key(Qt::Key_Escape);
        QVERIFY(!kept.showingKept());
        QCOMPARE(f.stack().top(), GuiState::HighscoreMenu);
        f.key(Qt::Key_Escape);
        QCOMPARE(f.stack().top(), GuiState::MainMenu);

        f.stack().setBaseState(GuiState::Lobby, QString());
        f.menus().openGameMenu();
        f.menus().activate(3, MenuModel::Action::Enter);  // the game menu's Highscore
        // The game menu's Highscore opens a menu of exactly three entries. The count is what shows
        // that the kept-games way is absent.
        QCOMPARE(f.menus().menu(GuiState::HighscoreMenu).entries.size(), 3);
    }

    void serverListScreenJoinsAndSavesTheFilter() {
        GuiFixture f;
        f.play("Down Enter Down Enter");
        // Opening the list puts the cursor on the first column header, not on a server.
        QCOMPARE(f.menus().currentEntry(), int(ServerListModel::FirstHeader));
        f.session().addServer(server("old", 5, false, false, 1, 4, "Beta 0.91"));
        f.session().addServer(server("here", 7));
        f.session().processMasterserverResult(MasterserverResult::MasterListDone);
        // Six steps up from the header reach the ranked-only filter. Neither added server passes
        // it, so filtered() is 0.
        f.play("Up*6 Enter");  // the first filter: ranked only
        QCOMPARE(f.session().servers().filtered(), 0);
        f.play("Enter Enter Down*10 Enter");
        // Three presses on the same filter emit 1, 2, then 0, so the value wraps. The last Enter
        // joins "here" by its address.
        QCOMPARE(f.events, (QStringList{"serverlist", "filter 1", "filter 2", "filter 0",
                                        "join F 10.0.0.7:27403 F ''"}));
        // Without a master LAN games still list, sort and join; a LAN round drops the silent.
        GuiFixture offline;
        offline.play("Down Enter Down Enter");
        GuiSession& s = offline.session();
        s.processMasterserverResult(MasterserverResult::MasterUnreachable);
        QVERIFY(!s.servers().listShown());
        ServerData gone = server("gone", 5);
        gone.setLan(true);
        s.addServer(gone);
        s.beginLanRound();
        ServerData lan = server("lan", 7);
        lan.setLan(true);
        s.addServer(lan);
        QVERIFY(s.servers().listShown());
        s.beginLanRound();
        QCOMPARE(s.servers().received(), 1);
        offline.play("Enter");  // the first header: sorted by name
        QCOMPARE(s.servers().sortColumn(), 0);
        offline.play("Down*4 Enter");
        QCOMPARE(offline.events, (QStringList{"serverlist", "join F 10.0.0.7:27403 F ''"}));
    }
};

// QTEST_MAIN builds the GUI application object, which QGuiApplication::clipboard() needs. It then
// runs every private slot in this class.
QTEST_MAIN(TestGuiMenus)
#include "test_guimenus.moc"
