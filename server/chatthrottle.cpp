/*
 * Each allowed line moves a connection's refill time one interval later, and refill times already
 * past are dropped, so an idle connection starts again from now.
 */
#include "chatthrottle.h"

#include <algorithm>

ChatThrottle::ChatThrottle(const Clock& clock, int burst, int intervalMs)
    : clock_(clock),
      burstMs_(qint64(std::max(burst, 1)) * std::max(intervalMs, 0)),
      intervalMs_(std::max(intervalMs, 0)) {}

bool ChatThrottle::allow(int connId) {
    const qint64 now = clock_.nowMs();
    fullAt_.removeIf([now](const auto& entry) { return entry.value() <= now; });
    const qint64 from = std::max(fullAt_.value(connId, now), now);
    // Burst 3, interval 1000: a fourth quick line would owe 4000 ms, more than 3000.
    if (from + intervalMs_ - now > burstMs_) {
        return false;
    }
    fullAt_.insert(connId, from + intervalMs_);
    return true;
}
