#pragma once

#include "blotter.pb.h"
#include "marketdata.pb.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BookVO;
class RowHold;
class ColumnFit;
class PortfolioStatisticsModel;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QLabel;
class QPushButton;
class QTableView;
class StatisticVO;
namespace Ui {
class MarketDataPortfolioView;
}

// One watch-list grid (view "MarketDataPortfolioView"): a statistics row per instrument, the
// instruments' shared StatisticVO rows, one per market-data topic, sorted by instrument. A row
// click fills the order ticket and becomes the last chosen instrument. The columns shown follow
// the shared column settings (header menu); their order and the widths the user gave them are
// kept in the preferences. Editing the list only sends requests: the rows change when the
// server's answer comes back through the main window. UI thread only.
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
    // As addModelVo for each book, with one insert and one refresh.
    void addModelVos(const std::vector<const BookVO*>& books);
    void removeModelVo(StatisticVO* row);
    // Removes the row of the topic, when listed.
    void removeTopic(const std::string& topic);
    // The row-selection handler: enables "Remover"; a present row fills the ticket.
    void onClick(StatisticVO* row);
    // The grid's own identifier, made once at construction.
    const std::string& id() const { return id_; }

    // "Agregar": asks the server to add the form's instrument to this list.
    void addSymbol();
    // "Remover": asks the server to take the row shown chosen out of this list; none chosen is
    // refused with the reason.
    void removeSymbol();
    // "Eliminar Portafolio": asks the server, after a confirmation, to delete this list; sends
    // nothing, and says so, when the list went while the question was open.
    void deletePorfolio();
    // Whether the list the grid showed under `name` is still listed so (the window's lists are
    // the truth; without this check, the grid's own name is).
    using StillListed = std::function<bool(const QString& name)>;
    void setStillListed(StillListed check) { stillListed_ = std::move(check); }
    // The row shown chosen, if any.
    StatisticVO* selectedItem() const;

    QLineEdit* txtSymbol() const;
    QComboBox* cbMarket() const;
    QComboBox* settlTypeBox() const;
    QComboBox* securityTypeBox() const;
    // The header's menu: one check entry per column, then "Restablecer columnas".
    QMenu* columnMenu() const { return columnMenu_; }
    QAction* columnAction(int column) const;
    // Shows every column (and saves the settings).
    void resetColumns();

    // Fills "Mercado" with the user's market-data sources and selects BCS.
    void fillMarkets(const messages::User& user);

    // Preferences key of the header's order and widths.
    static constexpr const char* kHeaderKey = "grids/portfolioHeader";

    // Makes the statistic the last chosen instrument and offers it to the holder's ticket.
    void setValueSubscribe(const messages::Statistic& statistic);
    void refresh();
    // Selects the first row (none when empty) and returns the selected row.
    StatisticVO* selectFirstRow();
    StatisticVO* selectedRow() const;
    // Selects the first row and handles it as a click would (ticket, last chosen instrument,
    // with no rows only "Remover" is enabled.
    void chooseFirstRow();

    // The floating copy: only the table, with a placeholder text while it has no rows.
    void reduceToTable(const QString& placeholder);

    // The statistic's topic; empty for an absent row or statistic.
    static std::string topicOf(const StatisticVO* row);

    // The instrument last chosen in a grid; none before the first choice.
    static std::optional<messages::Statistic> lastSelectedStatistic();
    static void setLastSelectedStatistic(const std::optional<messages::Statistic>& statistic);

signals:
    // A row was chosen: the holder fills its ticket from the statistic.
    void statisticPicked(const messages::Statistic& statistic);

private:
    void rowClicked(const QModelIndex& index);
    void updatePlaceholder();
    void buildColumnMenu();
    void setColumnShown(int column, bool shown);
    void restoreHeader();
    void saveHeader() const;
    void marketChanged();

    std::unique_ptr<Ui::MarketDataPortfolioView> ui_;
    PortfolioStatisticsModel* model_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QString portfolioName_;
    QString idController_;
    std::set<std::string> loadedKeys_;
    QSortFilterProxyModel* sorted_ = nullptr;
    RowHold* hold_ = nullptr;
    ColumnFit* fit_ = nullptr;
    QMenu* columnMenu_ = nullptr;
    std::vector<QAction*> columnActions_;
    std::string id_;
    StillListed stillListed_;
    bool restoring_ = false;
    mutable bool headerNotKeptTold_ = false;
};
