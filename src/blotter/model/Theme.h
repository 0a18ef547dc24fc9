#pragma once

#include "blotter/model/market/BookSideModel.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <optional>

// Colours that depend on a row's or a cell's content, which a style sheet cannot reach: the
// models hand them out through Qt::BackgroundRole / Qt::ForegroundRole. Night and day values
// follow the two sheets (an invalid colour means "keep the sheet's colour").
class Theme {
public:
    Theme() = delete;

    struct Colors {
        QColor background;  // invalid: the table's own (alternating) row colour
        QColor foreground;  // invalid: the table's text colour
        bool bold = false;
        bool centred = false;
        bool valid() const { return background.isValid() || foreground.isValid(); }
    };

    // Style class of a console row for a notification level ("row-success", "row-info",
    // "row-error", "row-warn"); unknown levels count as info.
    static QString consoleRowClass(int level);
    // Console row colours by level: night only (the day sheet has no level colours).
    static Colors consoleRow(int level, bool day);

    // Buyer/seller cell of a trade tape: own broker (.nq) or any other broker (.notnq).
    static Colors brokerCell(bool ownBroker, bool day);
    // Best bid / best offer cells of the books (night only).
    static Colors bestBid(bool day);
    static Colors bestOffer(bool day);
    // Text of the buy and sell columns of the positions table.
    static QColor buyOrderText(bool day);
    static QColor sellOrderText(bool day);
    // Text of an order's status cell (an ExecType/OrdStatus value); invalid: the table's own.
    static QColor orderStatusText(int status, bool day);
    // A level cell of the single-instrument books, by side, column and owner. Highlighted owners
    // get a background, a border and white text, the same in both styles; plain levels only
    // their side's text colour (the style's buy and sell texts, the offer's price a shade apart
    // from its quantity).
    struct BookLevel {
        QColor background;  // invalid: the table's own
        QColor border;      // invalid: none
        QColor foreground;
    };
    static BookLevel bookLevel(BookSideModel::Side side, int column, BookSideModel::Owner owner, bool day);
    // A level cell of a ten-book pane: own account (green background) or house broker (blue
    // background), the same on both sides; plain levels the style's sell and buy texts.
    static BookLevel paneLevel(BookSideModel::Side side, BookSideModel::Owner owner, bool day);
    // Text of a plain level the user has selected, on the selection's navy (#2b3178) of both
    // styles: a light tint of its side's colour, where the side's own colour would read 1.4:1.
    static QColor selectedLevelText(BookSideModel::Side side);
    // Font of the numeric cells of the books (Qt::FontRole); none in the day style.
    static std::optional<QFont> bookNumberFont(bool day);
    // Bid and ask quote texts (the footer labels' colours).
    static QColor bidText(bool day);
    static QColor askText(bool day);
};
