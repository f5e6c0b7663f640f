/*
 * Builds the client's translated texts in the Client context, most of them from the
 * ClientSession's fields. lobby picks the watcher's text or the last result followed by the
 * computer hint, and ready picks what a ready player waits for; kParagraph joins the parts with a
 * blank line. connectionError and endsTheGame group the connection errors the same way, and invite
 * chooses one of four texts by the master server's reach findings.
 */
#include "clienttexts.h"

#include "game/gamedisplay.h"
#include "network/endpoint.h"
#include "network/invitecode.h"

namespace {

// A blank line between the parts of one text.
const QString kParagraph = QStringLiteral("\n\n");

}  // namespace

QString ClientTexts::readyHint(bool splitscreen) {
    return splitscreen ? tr("Press 'r' when both players are ready.")
                       : tr("Press 'r' when you are ready.");
}

QString ClientTexts::lastResult(const ClientSession& session) {
    QString outcome;
    // None returns early with only the ready hint; every other result is followed by the hint for
    // a new game. Example: Scored with lastScore 120 gives the GAME OVER line with 120 points, a
    // blank line, then "Press 'r' for a new game.".
    switch (session.lastResult) {
        case LastResult::None:
            return readyHint(session.splitscreen);
        case LastResult::Restarted:
            outcome = tr("Game restarted by the server.");
            break;
        case LastResult::StartAborted:
            outcome = tr("Start abortet.");
            break;
        case LastResult::Scored:
            // tr picks the plural form from lastScore through %n.
            outcome = tr("GAME OVER (%n Point(s))", nullptr, session.lastScore);
            break;
    }
    return outcome + kParagraph + tr("Press 'r' for a new game.");
}

QString ClientTexts::lobby(const ClientSession& session) {
    // A watcher gets its own text and never the computer hint.
    if (session.watching) {
        return watching(session);
    }
    return lastResult(session) + computerHint(session);
}

QString ClientTexts::watching(const ClientSession& session) {
    QString text = tr("You are watching this game.");
    // Only a scored game is shown to a watcher; Restarted and StartAborted leave the plain
    // watching line.
    if (session.lastResult == LastResult::Scored) {
        text = tr("GAME OVER (%n Point(s))", nullptr, session.lastScore) + kParagraph + text;
    }
    if (session.placeFree()) {
        text += kParagraph + tr("A place is free: press 'r' to play.");
    }
    return text;
}

QString ClientTexts::computerHint(const ClientSession& session) {
    // An empty string when no computer can be seated, so callers append it unconditionally.
    return session.canSeatComputer() ? kParagraph + tr("Press 'c' to add a computer player.")
                                     : QString();
}

QString ClientTexts::ready(const ClientSession& session) {
    const QString notReady = kParagraph + tr("Press 'r' if you are not ready anymore.");
    QString text;
    // Someone still waiting comes first and offers no key; only when nobody waits does the host
    // get the start key and others the server wait, both with the unready hint.
    if (session.players.someoneWaiting()) {
        text = tr("Waiting for other players...");
    } else if (session.isHost) {
        text = tr("Press 's' to start the game.") + notReady;
    } else {
        text = tr("Waiting for the server to start the game...") + notReady;
    }
    return text + computerHint(session);
}

QString ClientTexts::joined(const QString& name) {
    return tr("%1 has joined the game.").arg(name);
}

QString ClientTexts::left(const QString& name, bool kicked) {
    return kicked ? tr("%1 was kicked by the server.").arg(name)
                  : tr("%1 has left the game.").arg(name);
}

QString ClientTexts::statsNotice(int sender) {
    if (sender == ChatSender::kStatsUploaded) {
        return tr("Stats successfully uploaded.");
    }
    if (sender == ChatSender::kStatsFailed) {
        return tr("The stats could not be sended.");
    }
    return QString();
}

QString ClientTexts::spectating() {
    return tr("Waiting for other game to finish...");
}

QString ClientTexts::paused() {
    return tr("Game paused...");
}

QString ClientTexts::startingIn(int count) {
    // The count follows as digits: 3 gives the translated word, a space and "3...".
    return tr("Starting in") + QLatin1Char(' ') + QString::number(count) + QStringLiteral("...");
}

QString ClientTexts::resumingIn(int count) {
    return tr("Resuming in") + QLatin1Char(' ') + QString::number(count) + QStringLiteral("...");
}

QString ClientTexts::highscoreNotSaved() {
    return tr("The highcore could not be saved locally.");
}

QString ClientTexts::connectionError(ConnectionInterface::ConnectionError error,
                                     const QString& label) {
    switch (error) {
        case ConnectionInterface::InitError:
            return tr("The connection could not be initialized.");
        case ConnectionInterface::HostNotFound:
        // HostNotFound and Refused share one text, naming the server by label.
        case ConnectionInterface::Refused:
            return tr("The server '%1' could not be found.").arg(label);
        case ConnectionInterface::ServerFull:
            return tr("The server '%1' is already full.").arg(label);
        case ConnectionInterface::WrongPassword:
            return tr("The server '%1' did not accept your password.").arg(label);
        case ConnectionInterface::ConnectionLost:
        case ConnectionInterface::Timeout:
        // The three lost-connection kinds share one text, the same three endsTheGame reports.
        case ConnectionInterface::PacketLoss:
            return tr("The connection to the server was lost.");
    }
    // Reached only for a value outside the listed cases.
    return QString();
}

bool ClientTexts::endsTheGame(ConnectionInterface::ConnectionError error) {
    return error == ConnectionInterface::ConnectionLost || error == ConnectionInterface::Timeout ||
           error == ConnectionInterface::PacketLoss;
}

QString ClientTexts::invite(const PayloadCodec::RegistrationAnswer& invite) {
    using PayloadCodec::Reach;
    // The code as InviteCode formats it for showing.
    const QString code = InviteCode::display(invite.code);
    // Either reach still Unknown means the check is under way; this comes before any other case.
    if (invite.stream == Reach::Unknown || invite.datagram == Reach::Unknown) {
        return tr("Invite code %1 (Ctrl+C copies it): the master server checks whether friends "
                  "can reach the game...")
            .arg(code);
    }
    // Only when both kinds of reach are Yes is the address and port shown.
    if (invite.stream == Reach::Yes && invite.datagram == Reach::Yes) {
        return tr("Invite code %1 (Ctrl+C copies it): friends can join from anywhere, the game is "
                  "reachable at %2")
            .arg(code, Endpoint{QHostAddress(invite.address), invite.port}.text());
    }
    // Any other mix of Yes and No falls to the relay text when a relay is known, else to the last
    // text.
    if (!invite.relay.isEmpty()) {
        return tr("Invite code %1 (Ctrl+C copies it): the master server cannot reach the game "
                  "directly, so friends join through both routers where they can be opened, "
                  "else through the relay at %2")
            .arg(code, invite.relay);
    }
    return tr("Invite code %1 (Ctrl+C copies it): the master server cannot reach the game, so "
              "friends join only where both routers can be opened towards each other (players "
              "on this network always)")
        .arg(code);
}
