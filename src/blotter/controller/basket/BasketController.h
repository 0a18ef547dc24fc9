#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <map>
#include <memory>
#include <string>

class BasketTabController;
class RoutingController;
class QTabWidget;
class QToolButton;
namespace Ui {
class BasketMainView;
}

// The basket window (view "BasketMainView"): the template button, the button that sends the
// basket on the clipboard once the user confirms it, and one tab per basket the server
// reports. It is made, hidden, when the first basket arrives (or when the main window's
// "Baskets" entry asks for it) and takes every basket the orders model already holds, so no
// basket goes without its tab. UI thread only.
class BasketController : public QWidget {
    Q_OBJECT
public:
    explicit BasketController(QWidget* parent = nullptr);
    ~BasketController() override;

    // The window the terminal shows; null until one was made.
    static BasketController* current();
    // The current window of `owner`, made (hidden) when it has none.
    static BasketController* ensure(QWidget* owner);

    QTabWidget* tabBasket() const;
    QToolButton* excelDownload() const;
    QToolButton* basketCopy() const;
    QWidget* menubasket() const;
    // The tab of a basket id; null when it has none.
    BasketTabController* tabFor(const std::string& basketID) const;

    void exportBasketsFormat();
    // Reads the clipboard's basket and, confirmed, sends it as one Basket message.
    void sendClipboardBasket();
    void setDayMode(bool day);
    // The blotter of the owner: the baskets' orders tables follow its bar and report their clicks to it.
    void setBlotter(RoutingController* blotter);

private:
    void onBasketChanged(const std::string& basketID);

    std::unique_ptr<Ui::BasketMainView> ui_;
    std::map<std::string, BasketTabController*> tabs_;
    bool dayMode_ = false;
    QPointer<RoutingController> blotter_;
};
