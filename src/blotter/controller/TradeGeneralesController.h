#pragma once

#include <QtWidgets/QWidget>

#include <cstddef>
#include <memory>

class QTableView;
class TradeGeneralTableModel;
class TradeSortProxy;
namespace Ui {
class TradeGenerales;
}

// The market-wide trade tape (view "TradeGenerales"): Repository::tradeGenerales through a
// sorted view of its own, newest trade first until the user sorts by another column.
// Every open tape follows the list through appended(), which the main window forwards.
class TradeGeneralesController : public QWidget {
    Q_OBJECT
public:
    explicit TradeGeneralesController(QWidget* parent = nullptr);
    ~TradeGeneralesController() override;

    QTableView* marketDataTradeTable() const;
    TradeGeneralTableModel* model() const { return model_; }

    // Rows [first, first + count) of the shared list are new: every open tape catches up. UI thread.
    static void appended(std::size_t first, std::size_t count);

private:
    std::unique_ptr<Ui::TradeGenerales> ui_;
    TradeGeneralTableModel* model_ = nullptr;
    TradeSortProxy* sorted_ = nullptr;
};
