// Watchers: they follow the game without a place in it. Everything the
// players hear reaches them too; what is theirs alone is their name, the
// running game when they come, and their chat.

#include "game/gamedisplay.h"
#include "game/playernames.h"
#include "server.h"
#include "serverlog.h"

void Server::welcomeWatcher(int connId, const PayloadCodec::Players& players) {
    const QString given = players.names.value(0);
    const PlayerSession* session = sessions_.find(connId);
    const bool first = session && session->name.isEmpty();
    sessions_.nameWatcher(
        connId, given.isEmpty() ? tr("Watcher %1").arg(connId - PlayerSessions::kFirstWatcherId + 1)
                                : PlayerNames::sanitised(given, QStringLiteral("_")));
    if (!first) {
        return;
    }
    qCDebug(lcServer) << "watcher" << connId << "arrived";
    players_.chat(ChatSender::kWatcher, tr("%1 is watching").arg(sessions_.find(connId)->name));
    sendPlayerList();  // who plays, for the newcomer
    broadcast_.sendGameState(connId);
}

void Server::watcherChat(int connId, const QString& text) {
    const PlayerSession* session = sessions_.find(connId);
    if (!session || session->name.isEmpty()) {
        return;  // not introduced yet
    }
    if (!chat_.allow(connId)) {
        qCDebug(lcServer) << "watcher chat flood dropped" << connId;
        return;
    }
    players_.chat(ChatSender::kWatcher,
                  tr("%1 (watching): %2").arg(session->name, PlayerNames::sanitisedChat(text)));
}
