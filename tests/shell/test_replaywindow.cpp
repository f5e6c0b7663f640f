// A kept game in the window, by the keys a player presses: from the main
// menu to the highscore screen's kept games, played at 8x to the recorded
// result, and back to the list.
#include <QGuiApplication>
#include <QTest>

#include "game/replayfile.h"
#include "tests/shell/gamewindow.h"
#include "tests/support/computergame.h"

class TestReplayWindow : public QObject {
    Q_OBJECT

    static void press(Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QWindow* focus = QGuiApplication::focusWindow();
            QVERIFY(focus != nullptr);
            QTest::keyClick(focus, key);
        }
    }

private Q_SLOTS:
    void keptGamePlaysToItsResult() {
        // The recorded replay must be non-empty, or there would be no kept game to list and play.
        const ComputerGame game = recordComputerGame(24, 2, {}, 500000, {}, true);
        QVERIFY(!game.replay.isEmpty());
        GameWindow g({});
        // The replay is stored in the window's "replays" folder before the window is shown, so the
        // highscore screen finds it; a non-empty return means the store succeeded.
        QVERIFY(!ReplayFile::store(g.dir.filePath("replays"), game.replay, game.result.score,
                                   QDateTime(QDate(2026, 12, 11), QTime(14, 32)))
                     .isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(g.window.get()));
        GuiSession& session = g.gui().session();
        // Keys are sent only once the main menu is on top, so the presses below land in the menu.
        QTRY_COMPARE(session.stack().top(), GuiState::MainMenu);

        press(Qt::Key_Down, 3);  // Highscore
        press(Qt::Key_Return);
        press(Qt::Key_Down, 3);  // Kept games
        press(Qt::Key_Return);
        QVERIFY(session.highscores().showingKept());
        // Only the one stored game should be listed; Return then opens that row.
        QCOMPARE(session.highscores().keptRows().size(), 1);
        press(Qt::Key_Return);
        // While playing back, the game state sits at the bottom of the stack instead of the main
        // menu.
        QCOMPARE(session.stack().base(), GuiState::Game);
        QVERIFY(session.playback());

        const ReplayViewer& viewer = g.w().replays().viewer();
        press(Qt::Key_8);
        QCOMPARE(viewer.speed(), 8);
        // 8x: a tick every 2.5 ms of the game's own timer.
        const int ms = int(viewer.recordedTicks() * GameSimulation::kTickMs / 8);
        // The timeout allows four times the ideal playback time plus 10 s of slack; with ms = 2500
        // that is 20000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.ended(), 4 * ms + 10000);
        QVERIFY2(viewer.outcome().matches, qPrintable(viewer.outcome().error));
        QCOMPARE(session.score().shownScore(), game.result.score);
        QCOMPARE(session.score().shownTime(), game.result.playtime);
        QVERIFY2(session.stack().message().contains(QString::number(game.result.score)),
                 qPrintable(session.stack().message()));

        // Escape ends playback and returns to the highscore menu's kept list, with the main menu
        // beneath it and no field left in the client's mirror.
        press(Qt::Key_Escape);
        QVERIFY(!session.playback());
        QCOMPARE(session.stack().base(), GuiState::MainMenu);
        QCOMPARE(session.stack().top(), GuiState::HighscoreMenu);
        QVERIFY(session.highscores().showingKept());
        QVERIFY(!g.client->field().mirror().hasField());
    }
};

QTEST_MAIN(TestReplayWindow)
#include "test_replaywindow.moc"
