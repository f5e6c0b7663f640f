/*
 * Keeps the own players' lobby status and sends it to the server through the game channels.
 * sendPlayers is the one place that reports names, colours and status, and setReady, setStart and
 * setMenuOpen call it after each status change. The menu handling pauses a running game or
 * countdown, or unreadies a ready player and restores readiness when the menu closes, using
 * readyBeforeMenu_ between the two calls. The server's player list goes into the session's roster,
 * and chat lines announce players who join or leave.
 */
#include "client/clientlobby.h"

#include "client/clienttexts.h"
#include "game/gamedisplay.h"

ClientLobby::ClientLobby(ClientSession& session, ClientScreen& screen,
                         const ClientSettings& settings, ClientChannels& channels, QObject* parent)
    : QObject(parent),
      session_(session),
      screen_(screen),
      settings_(settings),
      channels_(channels) {}

// Two slots each: without splitscreen the second gets an empty name, colour -1 and status -1, and
// with it both slots carry the session's single status.
void ClientLobby::sendPlayers() {
    const ClientSettings::Options& o = settings_.options;
    const bool two = session_.splitscreen;
    const int state = session_.state;
    channels_.players({{o.name1, two ? o.name2 : QString()},
                       {o.color1, two ? o.color2 : -1},
                       {state, two ? state : -1}});
}

void ClientLobby::setReady() {
    ClientSession& s = session_;
    // A watcher has no status to toggle; it only asks for the place, and only while placeFree
    // holds (no watched game running, roster below maxPlayers).
    if (s.watching) {
        if (s.placeFree()) {
            Q_EMIT placeWanted();
        }
        return;
    }
    if (s.state == GamePlayer::Waiting) {
        s.state = GamePlayer::Ready;
        sendPlayers();
        // Clearing the last result makes the lobby text drop the old outcome and show the ready
        // hint again.
        s.lastResult = LastResult::None;
    } else if (s.state == GamePlayer::Ready ||
               (s.state == GamePlayer::Playing && s.countdownRunning && s.countdownIsStart)) {
        s.state = GamePlayer::Waiting;
        sendPlayers();
    }
}

void ClientLobby::setStart() {
    ClientSession& s = session_;
    if (s.state == GamePlayer::Empty || s.state == GamePlayer::Playing ||
        s.state == GamePlayer::Pausing || s.watching) {
        return;
    }
    // In singleplayer there is no ready step: the status goes to Ready and is sent before the
    // start request.
    if (s.singleplayer) {
        s.state = GamePlayer::Ready;
        sendPlayers();
        s.lastResult = LastResult::None;
    }
    channels_.start();
}

void ClientLobby::setMenuOpen(bool open) {
    const GamePlayer::PlayerStatus state = session_.state;
    if (open) {
        // Opening the menu while playing or counting down sends a pause request; the other
        // branches only apply outside a game.
        if (state == GamePlayer::Playing || session_.countdownRunning) {
            channels_.pause();
        } else if (state == GamePlayer::Ready) {
            // Set before setReady, which turns Ready into Waiting, so closing the menu can make
            // the player ready again.
            readyBeforeMenu_ = true;
            setReady();
        } else if (state == GamePlayer::Waiting) {
            // Other statuses, such as Empty, leave the flag as it was.
            readyBeforeMenu_ = false;
        }
    } else if (state == GamePlayer::Pausing) {
        // Closing the menu while Pausing sends the pause request again.
        channels_.pause();
    } else if (readyBeforeMenu_) {
        readyBeforeMenu_ = false;
        setReady();
    }
}

void ClientLobby::restartGame() {
    if (session_.state == GamePlayer::Playing || session_.state == GamePlayer::Pausing) {
        channels_.restart();
    }
}

void ClientLobby::kickPlayer(int id) {
    // Relies on the order of the status values: every status from Waiting upward may kick, Empty
    // may not.
    if (session_.state >= GamePlayer::Waiting) {
        channels_.kick(id);
    }
}

void ClientLobby::sendMessage(int playerNr, QString message) {
    channels_.chat({playerNr, message});
}

void ClientLobby::takePlayerList(const PayloadCodec::PlayerList& list) {
    ClientSession& s = session_;
    QList<GamePlayer::PlayerStatus> status;
    status.reserve(list.status.size());
    for (int v : list.status) {
        status.append(GamePlayer::statusFromInt(v));
    }

    // The first list after connecting announces nobody.
    const bool first = s.players.isEmpty();
    for (const PlayerRoster::Entry& e : s.players.update(list.connIds, list.names, status)) {
        // The own connection and every entry of the first list after connecting produce no join
        // line.
        if (e.isNew && e.connId != s.ownConnId && !first) {
            Q_EMIT screen_.displayChatMessage(ChatSender::kPlayerJoined,
                                              ClientTexts::joined(e.name));
        }
        // The own status is taken from the list only in the lobby, so the in-game statuses set by
        // the game events are not overwritten.
        if (e.connId == s.ownConnId && s.inLobby()) {
            s.state = e.status;
        }
    }
}

void ClientLobby::showText() {
    const ClientSession& s = session_;
    // Singleplayer always shows the plain lobby text, even when Ready.
    const bool ready = !s.singleplayer && s.state == GamePlayer::Ready;
    Q_EMIT screen_.setGuiBaseState(GuiState::Lobby,
                                   ready ? ClientTexts::ready(s) : ClientTexts::lobby(s));
}

void ClientLobby::processMessage(const PayloadCodec::ChatLine& line) {
    const QString notice = ClientTexts::statsNotice(line.player);
    // Stats notices replace the line's text; any other sender's text is shown as sent.
    Q_EMIT screen_.displayChatMessage(line.player, notice.isEmpty() ? line.text : notice);
}

void ClientLobby::showLeaving(int connId, bool kicked) {
    for (const QString& name : session_.players.drop(connId)) {
        Q_EMIT screen_.displayChatMessage(ChatSender::kPlayerLeft, ClientTexts::left(name, kicked));
    }
}
