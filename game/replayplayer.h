#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "clock.h"
#include "gamesimulation.h"
#include "randomsource.h"
#include "replayfile.h"

// Plays a replay on a fresh simulation with a clock of its own, and compares
// the result with the recorded one: as fast as it can (play), or tick by
// tick for someone who shows it (Run).
namespace ReplayPlayer {

struct Outcome {
    std::optional<ReplayFile::Result> result;  // none: the game did not end
    qint64 ticks = 0;                          // played
    bool matches = false;                      // the same result, on the very last recorded tick
    QString error;                             // the records ask what the game cannot do
};

// The server's own moves around the simulation, done again one tick at a
// time. The simulation lives as long as the run and calls back into it: a
// run stays where it was made.
class Run {
public:
    // events: also hears what the simulation tells, from the first blocks
    // dealt here on; null: nobody. Plays at most maxTicks ticks.
    explicit Run(ReplayFile::Replay replay, GameEvents* events = nullptr,
                 qint64 maxTicks = ReplayFile::kMaxTicks);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Carries out the records due before the next tick, then the tick. False
    // when there was none left to play: the game ended, the records did, or
    // they asked for what the game cannot do.
    bool tick();
    bool finished() const { return finished_; }
    // What was played so far; final once finished.
    const Outcome& outcome() const { return out_; }
    const ReplayFile::Replay& replay() const { return replay_; }
    const GameSimulation& simulation() const { return sim_; }

private:
    class Sink;
    void seat(const ReplayFile::Seat& s);
    void apply(const ReplayFile::Step& step);
    void leave(int slot);
    void playTick();
    void finish();

    ReplayFile::Replay replay_;
    qint64 maxTicks_;
    Outcome out_;
    RandomSource random_;
    ManualClock clock_;
    std::unique_ptr<Sink> sink_;
    GameSimulation sim_;
    ReplayFile::Steps steps_;
    qint64 quiet_ = 0;                      // ticks of the current record still to play
    std::optional<ReplayFile::Step> keys_;  // counters to set once those are played
    bool finished_ = false;
};

// Plays to the end, at most maxTicks ticks.
Outcome play(const ReplayFile::Replay& replay, qint64 maxTicks = ReplayFile::kMaxTicks);

// One line: the result, or why there is none.
QString describe(const std::optional<ReplayFile::Result>& result);

}  // namespace ReplayPlayer
