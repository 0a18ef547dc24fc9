#pragma once

#include <QtWidgets/QWidget>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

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
    // What the window that holds the tape lays its pane out by (TapeTable.h).
    int leastWidth() const;
    int shownWidth() const;
    // The table's object name, for a window that holds two tapes and tells their tables apart.
    void setTableName(const QString& name);
    TradeGeneralTableModel* model() const { return model_; }
    TradeSortProxy* sortedTrades() const { return sorted_; }
    const std::map<std::string, std::string>& getAllbrokercode() const { return allbrokercode_; }
    // The text colours of the style of the window the tape is in (the night one until told),
    // as the instrument tape takes them.
    void setDayMode(bool day);

    // Rows [first, first + count) of the shared list are new: every open tape catches up. UI thread.
    static void appended(std::size_t first, std::size_t count);

signals:
    // The table's columns took new widths (they grow as rows come).
    void columnsResized();

private:
    std::unique_ptr<Ui::TradeGenerales> ui_;
    std::map<std::string, std::string> allbrokercode_;
    TradeGeneralTableModel* model_ = nullptr;
    TradeSortProxy* sorted_ = nullptr;
};
