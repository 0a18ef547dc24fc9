#pragma once

#include "blotter/core/PreselectScreen.h"
#include "routing.pb.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QStandardItemModel;
class QTableView;
namespace Ui {
class PreDigitadosView;
}

// The pre-typed orders (view "PreDigitadosView"): the orders the server keeps for the user.
// Registered for the server's lists while it lives; takes a list that arrived before it was
// built. Choosing a row emits orderChosen. UI thread.
class PreDigitadosController : public QWidget, public PreselectScreen {
    Q_OBJECT
public:
    explicit PreDigitadosController(QWidget* parent = nullptr);
    ~PreDigitadosController() override;

    void setPreselect(const std::vector<messages::Order>& orders) override;
    const std::vector<messages::Order>& data() const { return orders_; }
    QTableView* tableExecutionReports() const;

signals:
    void orderChosen(const messages::Order& order);

private:
    std::unique_ptr<Ui::PreDigitadosView> ui_;
    QStandardItemModel* model_ = nullptr;
    std::vector<messages::Order> orders_;
};
