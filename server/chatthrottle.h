#pragma once

#include <QHash>

#include "game/clock.h"

// How much one connection may say: a burst of lines, then one per interval.
// Every line goes out to every player, so a flood would cost them all.
class ChatThrottle {
public:
    ChatThrottle(const Clock& clock, int burst, int intervalMs);

    // Spends one of the connection's lines; false when it has none left.
    bool allow(int connId);

private:
    const Clock& clock_;
    qint64 burstMs_;
    qint64 intervalMs_;
    // When each connection's lines are all back; one that is past is forgotten.
    QHash<int, qint64> fullAt_;
};
