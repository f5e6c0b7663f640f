// A kept game played into the field copy: paced by the clock at each speed,
// stepped while paused, following one player or the next, and played to
// the end the game had; refused bytes change nothing.
#include <QSignalSpy>
#include <QTest>

#include "client/replayviewer.h"
#include "tests/support/computergame.h"

class TestReplayViewer : public QObject {
    Q_OBJECT

    // Two computers on 24 columns, crowded: a short game.
    const ComputerGame game_ = recordComputerGame(24, 2, {}, 500000, {}, true);

    // Plays ms of the clock in timer-sized pieces.
    static void run(ManualClock& clock, ReplayViewer& viewer, qint64 ms) {
        for (qint64 t = 0; t < ms; t += 20) {
            clock.advance(20);
            viewer.catchUp();
        }
    }

private Q_SLOTS:
    void pacesStepsAndFollows() {
        QVERIFY(!game_.replay.isEmpty());
        ManualClock clock;
        ClientField field(clock);
        ReplayViewer viewer(field, clock);
        QCOMPARE(viewer.open(game_.replay), QString());
        QCOMPARE(viewer.places(), 2);
        QCOMPARE(viewer.players().names, game_.players);
        // The first blocks are dealt as it opens.
        QVERIFY(field.mirror().hasField());
        QCOMPARE(field.mirror().fieldsizeX(), 24);

        run(clock, viewer, 1000);
        QCOMPARE(viewer.ticks(), 50);
        viewer.setSpeed(8);
        run(clock, viewer, 1000);
        QCOMPARE(viewer.ticks(), 450);
        viewer.setSpeed(5);  // the next speed below
        QCOMPARE(viewer.speed(), 4);
        viewer.changeSpeed(false);
        QCOMPARE(viewer.speed(), 2);
        // A timer that stalled for ten seconds plays one call's ticks, no more.
        clock.advance(10000);
        viewer.catchUp();
        QCOMPARE(viewer.ticks(), 450 + ReplayViewer::kMaxTicksPerCall);

        const qint64 before = viewer.ticks();
        viewer.setPaused(true);
        run(clock, viewer, 1000);
        QCOMPARE(viewer.ticks(), before);
        viewer.step();
        QCOMPARE(viewer.ticks(), before + 1);
        QSignalSpy landed(&field, &ClientField::blockLanded);
        viewer.stepPiece();
        QCOMPARE(landed.size(), 1);
        QVERIFY(viewer.ticks() > before + 1);

        // The copy's own block is that of the player followed.
        const auto ownBlock = [&] { return field.mirror().activeBlockIds().value(0, -1); };
        const int first = viewer.followed();
        const int firstBlock = ownBlock();
        QVERIFY(firstBlock > 0);
        viewer.followNext();
        QVERIFY(viewer.followed() != first);
        QVERIFY(ownBlock() > 0);
        QVERIFY(ownBlock() != firstBlock);
        viewer.followNext();
        QCOMPARE(viewer.followed(), first);
        QCOMPARE(ownBlock(), firstBlock);
    }

    void playsToTheRecordedEnd() {
        ManualClock clock;
        ClientField field(clock);
        ReplayViewer viewer(field, clock);
        QSignalSpy ended(&viewer, &ReplayViewer::reachedEnd);
        viewer.open(game_.replay);
        viewer.setSpeed(8);
        while (!viewer.ended() && clock.nowMs() < 3600 * 1000) {
            run(clock, viewer, 1000);
        }
        QCOMPARE(ended.size(), 1);
        QVERIFY2(viewer.outcome().matches, qPrintable(viewer.outcome().error));
        QCOMPARE(viewer.ticks(), viewer.recordedTicks());
        const ReplayFile::Result shown{viewer.score(), viewer.lines(), viewer.playtime()};
        QCOMPARE(shown, game_.result);
        // The copy was fed all the game's landings: its own count of rows agrees.
        QCOMPARE(field.mirror().lines(), game_.result.lines);
        run(clock, viewer, 1000);
        QCOMPARE(ended.size(), 1);

        // Bytes that are no replay leave the game shown as it was.
        QVERIFY(!viewer.open(game_.replay.left(20)).isEmpty());
        QVERIFY(viewer.ended());
        viewer.close();
        QVERIFY(!viewer.active());
        QVERIFY(!field.mirror().hasField());
    }
};

QTEST_GUILESS_MAIN(TestReplayViewer)
#include "test_replayviewer.moc"
