#pragma once

#include "routing.pb.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class ColumnFit;
class PreDigitadosTableModel;
class QSortFilterProxyModel;
class QTableView;
class RowHold;
namespace Ui {
class PreDigitadosView;
}

// The pre-typed orders (view "PreDigitadosView"): the orders the server keeps for the user,
// sorted by time, with an "X" per row that asks the server to delete the row's order. Every
// list from the server replaces the rows whole; a list that arrived before the table was built
// is taken over, otherwise the table asks the server for it once, and again after a
// reconnection while no list has come. Choosing a row emits orderChosen. UI thread.
class PreDigitadosController : public QWidget {
    Q_OBJECT
public:
    explicit PreDigitadosController(QWidget* parent = nullptr);
    ~PreDigitadosController() override;

    // The server's whole list.
    void setPreselect(const std::vector<messages::Order>& orders);
    const std::vector<messages::Order>& data() const;
    QTableView* tableExecutionReports() const;
    // The orders in the order the table shows them.
    std::vector<messages::Order> shownOrders() const;

    // The side colours of the day style, or of the night one.
    void setDayMode(bool day);
    // Adds the "Eliminar" column unless the table has it.
    void addDeleteColumn();
    // Asks the server for the list, unless this table asked already.
    void requestPreselectSnapshotIfNeeded();
    bool requestedPreselectSnapshot() const { return requestedPreselectSnapshot_; }

signals:
    void orderChosen(const messages::Order& order);

private:
    void initialize();
    void connectModels();
    void deleteShownRow(int row);
    void onConnection(bool connected);

    std::unique_ptr<Ui::PreDigitadosView> ui_;
    PreDigitadosTableModel* model_ = nullptr;
    QSortFilterProxyModel* sortedData_ = nullptr;
    RowHold* hold_ = nullptr;
    ColumnFit* fit_ = nullptr;
    bool requestedPreselectSnapshot_ = false;
    // A list came from the server (or was taken over): nothing more to ask for.
    bool listArrived_ = false;
    // The request may not have reached the server: the link was down when it went, or dropped
    // before an answer came.
    bool requestMayBeLost_ = false;
    // A request made before the session's Connect came: that Connect is no reconnection.
    bool firstConnectPending_ = false;
    bool deleteColumn_ = false;
};
