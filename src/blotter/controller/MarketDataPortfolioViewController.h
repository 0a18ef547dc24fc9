#pragma once

#include "marketdata.pb.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BookVO;
class PortfolioStatisticsModel;
class QLabel;
class QPushButton;
class QTableView;
class StatisticVO;
namespace Ui {
class MarketDataPortfolioView;
}

// One watch-list grid (view "MarketDataPortfolioView"): a statistics row per instrument, the
// instruments' shared StatisticVO rows, one per market-data topic. A row click fills the order
// ticket, becomes the last chosen instrument and replays the row's statistic through the client
// actor. UI thread only.
class MarketDataPortfolioViewController : public QWidget {
    Q_OBJECT
public:
    explicit MarketDataPortfolioViewController(QWidget* parent = nullptr);
    ~MarketDataPortfolioViewController() override;

    const QString& portfolioName() const { return portfolioName_; }
    void setPortfolioName(const QString& name) { portfolioName_ = name; }
    const QString& idController() const { return idController_; }
    void setIdController(const QString& id) { idController_ = id; }

    // The rows the table shows, in order (a row whose book is gone reads null).
    std::vector<StatisticVO*> data() const;
    const std::set<std::string>& loadedKeys() const { return loadedKeys_; }
    bool containsTopic(const std::string& topic) const { return loadedKeys_.count(topic) > 0; }
    void clearData();
    QTableView* marketDataStatisticsTable() const;
    PortfolioStatisticsModel* model() const { return model_; }
    QPushButton* btnRemover() const;

    // Adds the book's statistic row unless its topic is listed (nothing without a statistic).
    void addModelVo(const BookVO* book);
    void removeModelVo(StatisticVO* row);
    // Removes the row of the topic, when listed.
    void removeTopic(const std::string& topic);
    // The row-selection handler: enables "Remover"; a present row fills the ticket.
    void onClick(StatisticVO* row);
    // Fills the main order ticket from the statistic and makes it the last chosen instrument.
    void setValueSubscribe(const messages::Statistic& statistic);
    void refresh();
    // Selects the first row (none when empty) and returns the selected row.
    StatisticVO* selectFirstRow();
    StatisticVO* selectedRow() const;
    // Selects the first row and handles it as a click would (ticket, last chosen instrument,
    // replay); with no rows only "Remover" is enabled.
    void chooseFirstRow();

    // The floating copy: only the table, with a placeholder text while it has no rows.
    void reduceToTable(const QString& placeholder);

    // The statistic's topic; empty for an absent row or statistic.
    static std::string topicOf(const StatisticVO* row);
    // Tells the client actor the statistic, as a server statistic (no actor: nothing).
    static void replayStatistic(const messages::Statistic& statistic);

    // The instrument last chosen in a grid; none before the first choice.
    static std::optional<messages::Statistic> lastSelectedStatistic();
    static void setLastSelectedStatistic(const std::optional<messages::Statistic>& statistic);

private:
    void rowClicked(int row);
    void updatePlaceholder();

    std::unique_ptr<Ui::MarketDataPortfolioView> ui_;
    PortfolioStatisticsModel* model_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QString portfolioName_;
    QString idController_;
    std::set<std::string> loadedKeys_;
};
