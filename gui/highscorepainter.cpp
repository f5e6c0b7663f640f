/*
 * Draws the highscore screen from the controller's HighscoreMenu entries and the session's
 * highscore model. At the top are the title and the page caption between the previous and next
 * buttons; below come either the results table or the kept-game rows, then Back at the foot. Entry
 * 0 is Back and entries 1 and 2 are the page buttons. Entries from index 3 are either the kept
 * games or, in the table view, a second button beside Back.
 */
#include "gui/highscorepainter.h"

#include <QFontMetrics>
#include <QPainter>

#include "gui/guicontroller.h"
#include "gui/guimetrics.h"

using namespace OverlayColours;

void HighscorePainter::paint(QPainter& p) {
    const MenuScreen screen = menus_.menu(GuiState::HighscoreMenu);
    const int w = m_.width();
    // Centres a column 620 units wide but keeps at least 15 at each side. At scale 1, w 1000 gives
    // a margin of 190; w 640 gives (640 - 620) / 2 = 10, which is raised to 15, leaving a width of
    // 610.
    const int margin = std::max(scaled(15), (w - scaled(620)) / 2);
    const int width = w - 2 * margin;

    int y = scaled(15);
    p.setFont(m_.font(GuiMetrics::Menu));
    p.setPen(kWhite);
    int h = QFontMetrics(p.font()).height();
    p.drawText(QRect(0, y, w, h), Qt::AlignCenter, screen.title);
    y += h + scaled(6);

    p.setFont(m_.font(GuiMetrics::SmallMenu));
    h = QFontMetrics(p.font()).height() + scaled(4);
    p.setPen(kText);
    p.drawText(QRect(0, y, w, h), Qt::AlignCenter, screen.text);
    // value() yields a default entry when one is missing, so a screen without page buttons draws
    // bare arrows.
    MenuEntry previous = screen.entries.value(1);
    MenuEntry next = screen.entries.value(2);
    previous.text = QStringLiteral("< ") + previous.text;
    next.text += QStringLiteral(" >");
    // The buttons take the left and right thirds, and the caption above is centred over the whole
    // width between them.
    paintButton(p, previous, QRect(margin, y, width / 3, h), GuiMetrics::SmallMenu, Qt::AlignLeft);
    paintButton(p, next, QRect(margin + width * 2 / 3, y, width / 3, h), GuiMetrics::SmallMenu,
                Qt::AlignRight);
    y += h + scaled(10);
    if (session_.highscores().showingKept()) {
        paintKept(p, screen, margin, y, width);
        return;
    }

    const double columns[6] = {0.0, 0.46, 0.56, 0.65, 0.76, 1.0};
    const auto cell = [&](int c, int top, int height) {
        const int x0 = margin + int(width * columns[c]);
        const int x1 = margin + int(width * columns[c + 1]);
        return QRect(x0, top, x1 - x0 - scaled(6), height);
    };
    p.setFont(m_.font(GuiMetrics::Underlined));
    const int rowH = QFontMetrics(p.font()).height() + scaled(8);
    p.setPen(kWhite);
    const QString headers[5] = {tr("Player(s)"), tr("Pts."), tr("Lns."), tr("Playtime"),
                                tr("Date")};
    for (int c = 0; c < 5; ++c) {
        p.drawText(cell(c, y, rowH),
                   (c >= 1 && c <= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   headers[c]);
    }
    y += rowH;
    p.setFont(m_.font(GuiMetrics::List));
    const QFontMetrics fm(p.font());
    const QList<const GameResult*> rows = session_.highscores().rows();
    // An empty page shows a "..." row, but y does not advance past it.
    if (rows.isEmpty()) {
        p.setPen(kNormal);
        p.drawText(QRect(margin, y, width, rowH), Qt::AlignCenter, QStringLiteral("..."));
    }
    for (int i = 0; i < rows.size(); ++i) {
        const GameResult* r = rows[i];
        // The best game on the page is drawn in white.
        p.setPen(i == 0 ? kWhite : kText);
        const QString cells[5] = {QStringLiteral("%1. ").arg(i + 1) + r->players(),
                                  QString::number(r->score()), QString::number(r->lines()),
                                  r->playtime(), r->date()};
        for (int c = 0; c < 5; ++c) {
            const QRect cr = cell(c, y, rowH);
            p.drawText(cr, (c >= 1 && c <= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       fm.elidedText(cells[c], Qt::ElideRight, cr.width()));
        }
        y += rowH;
    }

    p.setFont(m_.font(GuiMetrics::SmallMenu));
    h = QFontMetrics(p.font()).height() + scaled(4);
    // Back sits 10 below the table, or lower, at the screen's foot. At scale 1 with height 480 and
    // h 20, it lands at 440 unless the table ends below 430.
    const int backY = std::max(y + scaled(10), m_.height() - h - scaled(20));
    // A fourth entry shares the bottom row with Back, each taking half the width.
    if (screen.entries.size() > 3) {
        // Back and the kept games side by side.
        paintButton(p, screen.entries.value(0), QRect(margin, backY, width / 2, h),
                    GuiMetrics::SmallMenu, Qt::AlignCenter);
        paintButton(p, screen.entries.value(3), QRect(margin + width / 2, backY, width / 2, h),
                    GuiMetrics::SmallMenu, Qt::AlignCenter);
        return;
    }
    paintButton(p, screen.entries.value(0), QRect(margin, backY, width, h), GuiMetrics::SmallMenu,
                Qt::AlignCenter);
}

void HighscorePainter::paintKept(QPainter& p, const MenuScreen& screen, int margin, int y,
                                 int width) {
    p.setFont(m_.font(GuiMetrics::Underlined));
    const int rowH = QFontMetrics(p.font()).height() + scaled(8);
    const QRect header(margin, y, width - scaled(6), rowH);
    p.setPen(kWhite);
    p.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, tr("Played"));
    p.drawText(header, Qt::AlignRight | Qt::AlignVCenter, tr("Pts."));
    y += rowH;
    p.setFont(m_.font(GuiMetrics::List));
    // The rows are menu entries, so the current entry is highlighted and each bar goes into the
    // hit map under its entry index for mouse picking.
    const QList<MenuEntry> rows = screen.entries.mid(3);
    if (rows.isEmpty()) {
        p.setPen(kNormal);
        p.drawText(QRect(margin, y, width, rowH), Qt::AlignCenter, tr("No kept games yet"));
    }
    for (const MenuEntry& e : rows) {
        const QRect bar(margin, y, width, rowH);
        const bool current = menus_.currentEntry() == e.index;
        if (current) {
            p.fillRect(bar, kBar);
        }
        p.setPen(entryColour(e, current));
        const QRect inner = bar.adjusted(scaled(6), 0, -scaled(6), 0);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, e.text);
        p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, e.value);
        menus_.hitMap().insert(e.index, bar);
        y += rowH;
    }
    p.setFont(m_.font(GuiMetrics::SmallMenu));
    const int h = QFontMetrics(p.font()).height() + scaled(4);
    const int backY = std::max(y + scaled(10), m_.height() - h - scaled(20));
    paintButton(p, screen.entries.value(0), QRect(margin, backY, width, h), GuiMetrics::SmallMenu,
                Qt::AlignCenter);
}
