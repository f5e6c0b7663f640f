#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "client/clientfield.h"
#include "game/clock.h"
#include "game/replayplayer.h"
#include "network/payloadcodec.h"

// A kept game played again into the client's field copy, the way the
// network path fills it: blocks dealt, moved and merged, with the block of
// the player followed as the own one, so that the view's camera follows it.
// It paces the game by the clock at 1x to 8x; whoever owns it calls
// catchUp often (every tick or frame), which plays the ticks due.
class ReplayViewer : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxSpeed = 8;
    // At most this many ticks a call: a stalled timer does not stall the window.
    static constexpr int kMaxTicksPerCall = 10 * kMaxSpeed;
    // A step to the next landing stops after this many ticks anyway.
    static constexpr int kMaxTicksPerPiece = 50 * 60;

    ReplayViewer(ClientField& field, const Clock& clock, QObject* parent = nullptr);
    ~ReplayViewer() override;

    // Starts the replay in the file's bytes at 1x, running; whatever played
    // before goes. Empty, or why the bytes are no replay (nothing changes then).
    QString open(const QByteArray& bytes);
    // The copy is emptied and the run goes.
    void close();

    bool active() const { return run_ != nullptr; }
    bool paused() const { return paused_; }
    bool ended() const { return run_ && run_->finished(); }
    int speed() const { return speed_; }
    qint64 ticks() const { return run_ ? run_->outcome().ticks : 0; }
    qint64 recordedTicks() const { return run_ ? run_->replay().ticks : 0; }
    int columns() const { return run_ ? run_->replay().columns : 0; }
    // The highest slot anyone takes in the game, plus one.
    int places() const { return places_; }
    // The slot of the player the copy calls its own; -1: nobody plays.
    int followed() const { return followed_; }
    QString followedName() const;
    // What the HUD shows: the running figures, and once ended what the game said.
    int score() const;
    int lines() const;
    QString playtime() const;
    // Who plays now, as a server's list names them (the slot is the connection).
    PayloadCodec::PlayerList players() const;
    ReplayPlayer::Outcome outcome() const;
    ReplayFile::Result recorded() const;

public Q_SLOTS:
    void catchUp();
    void setPaused(bool paused);
    // One tick.
    void step();
    // Up to the next landing of any piece.
    void stepPiece();
    // 1, 2, 4 or 8 (others go to the nearest below); faster/slower doubles or halves.
    void setSpeed(int speed);
    void changeSpeed(bool faster);
    // The next player in slot order.
    void followNext();

Q_SIGNALS:
    // Speed, pause, whom it follows or the figures changed.
    void changed();
    void playersChanged();
    // The last tick was played (or the records stopped it).
    void reachedEnd();

private:
    class Feed;
    // Plays up to n ticks (or until a landing with untilLanding); the ticks played.
    qint64 play(qint64 n, bool untilLanding = false);
    void restartPace();
    void follow(int slot);
    QList<int> followedBlock() const;
    // Whom the copy follows after a player came or went; says what changed.
    void afterTicks(qint64 played);
    QStringList names() const;

    ClientField& field_;
    const Clock& clock_;
    std::unique_ptr<Feed> feed_;
    std::unique_ptr<ReplayPlayer::Run> run_;
    bool paused_ = false;
    int speed_ = 1;
    int followed_ = -1;
    int places_ = 1;
    qint64 anchorMs_ = 0;  // the clock when the pace last started
    qint64 paced_ = 0;     // ticks played since then by the pace
    int landings_ = 0;
    QStringList lastNames_;
};
