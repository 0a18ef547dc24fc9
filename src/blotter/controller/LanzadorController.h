#pragma once

#include "marketdata.pb.h"
#include "routing.pb.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace Ui {
class Lanzador;
}

// The order ticket (view "Lanzador"): instrument, side, quantity, price and the order's terms.
// The ticket tells its main window when the user changes its instrument (symbolEdited,
// destinationChosen) or when an instrument is copied into it (instrumentFilled); the main
// window then subscribes the instrument and shows its book. UI thread only.
class LanzadorController : public QWidget {
    Q_OBJECT
public:
    explicit LanzadorController(QWidget* parent = nullptr);
    ~LanzadorController() override;

    // The ticket the main window registered; null before (or after it closed).
    static LanzadorController* current();
    static void setCurrent(LanzadorController* ticket);

    // ---- the view's controls, by their names in the form
    QLineEdit* ticket() const;
    QComboBox* secExchOrder() const;
    QComboBox* settltypeOrder() const;
    QComboBox* securityType() const;
    QComboBox* typeOrder() const;
    QComboBox* tifOrder() const;
    QComboBox* brokerOrder() const;
    QComboBox* currency() const;
    QComboBox* sideOrder() const;
    QComboBox* acAccount() const;
    QLineEdit* quantity() const;
    QLineEdit* priceOrder() const;
    QPushButton* routeOrder() const;
    QPushButton* bestR() const;
    QPushButton* hitR() const;
    QPushButton* clean() const;
    QPushButton* addpreselect() const;
    QCheckBox* chkIndivisible() const;
    QGridLayout* gpLauncherLayout() const;

    // ---- selections (none when nothing, or an unknown value, is selected)
    std::optional<messages::SecurityExchangeRouting> selectedDestination() const;
    std::optional<messages::SettlType> selectedSettlType() const;
    std::optional<messages::SecurityType> selectedSecurityType() const;
    // Selects the value, adding it to the list when the list lacks it.
    void selectDestination(messages::SecurityExchangeRouting destination);
    void selectSettlType(messages::SettlType settlType);
    void selectSecurityType(messages::SecurityType securityType);
    // Replaces the settlement choices and selects one.
    void setSettlTypeChoices(const std::vector<messages::SettlType>& choices, messages::SettlType selected);
    // The settlement choices the full ticket offers.
    static std::vector<messages::SettlType> defaultSettlTypes();
    // Selects the item whose value is `value` (adding it under `name` when missing).
    static void selectValue(QComboBox* combo, int value, const QString& name);
    static std::optional<int> selectedValue(const QComboBox* combo);

    // A portfolio row chosen: symbol, settlement, class and destination from the statistic,
    // then instrumentFilled.
    void setFormByStatistic(const messages::Statistic& statistic);
    // A pre-typed order chosen: the ticket takes over the order's fields (no signal: the
    // caller subscribes).
    void presele(const messages::Order& order);
    bool isUpdatingFromPortfolio() const { return updatingFromPortfolio_; }

    // The compact ticket of a user without the advanced profile: the order's terms beyond
    // side, quantity, price and settlement are hidden and fixed (LIMIT, DAY, NQ, CLP, XSGO,
    // settlement up to T2); false brings the full ticket back.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

signals:
    // The user changed the symbol text (upper-cased, not empty).
    void symbolEdited(const QString& symbol);
    // The user chose a routing destination.
    void destinationChosen();
    // An instrument was copied into the ticket by the program.
    void instrumentFilled();

private:
    void initialize();
    void onTicketEdited(const QString& text);
    void setButtonWidths(bool compact);
    void alignCells(bool compact);

    std::unique_ptr<Ui::Lanzador> ui_;
    bool updatingFromPortfolio_ = false;
    bool programmaticChange_ = false;
    bool compact_ = false;
};
