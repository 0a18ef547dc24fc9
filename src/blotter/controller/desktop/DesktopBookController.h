#pragma once

#include "blotter/controller/book/BookViewController.h"

#include <QtCore/QPointer>
#include <QtWidgets/QGroupBox>

class HeaderTextProxy;
class ReversedRowsProxy;

// The book of the trading desktop: the offer and bid tables built in code, arranged one above
// the other (offers on top, the best offer next to the best bid) or side by side (bids left), in
// compact mode under the title "Libro de mercado". Prices are headed "Compra" and "Venta". A
// click on a level fills the desktop's own ticket. The offer columns take 130 and 107 or 109
// pixels (13 rows or more, or fewer) as rows come and go. UI thread only.
class DesktopBookController : public BookViewController {
    Q_OBJECT
public:
    static constexpr int kOfferPriceWidth = 130;
    static constexpr int kOfferQuantityWidthLong = 107;
    static constexpr int kOfferQuantityWidthShort = 109;
    static constexpr int kLongBookRows = 13;

    DesktopBookController(LanzadorController* ticket, QWidget* parent = nullptr);
    ~DesktopBookController() override;

    // Rebuilds the arrangement (the tables, their rows and settings stay the same objects).
    void arrange(bool vertical, bool titled);
    bool isVertical() const { return vertical_; }
    // The compact title pane; null when not shown.
    QGroupBox* titlePane() const { return titlePane_.data(); }

protected:
    void arrangeColumns() override;
    void noSelection() override;
    LanzadorController* pickTicket() const override;
    QAbstractItemModel* offerModelFor(BookSideModel* ask) override;
    QAbstractItemModel* bidModelFor(BookSideModel* bid) override;

private:
    void applyOfferWidths();
    void followOfferRows();

    QPointer<LanzadorController> ticket_;
    BookTableView* offer_ = nullptr;
    BookTableView* bid_ = nullptr;
    ReversedRowsProxy* reversed_ = nullptr;
    HeaderTextProxy* offerHeaders_ = nullptr;
    HeaderTextProxy* bidHeaders_ = nullptr;
    QPointer<QWidget> arrangement_;
    QPointer<QGroupBox> titlePane_;
    QList<QMetaObject::Connection> offerRows_;
    bool vertical_ = true;
};
