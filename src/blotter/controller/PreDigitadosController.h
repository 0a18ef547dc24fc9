#pragma once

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
// Follows the server's lists while it lives; takes a list that arrived before it was
// built. Choosing a row emits orderChosen. UI thread.
class PreDigitadosController : public QWidget {
    Q_OBJECT
public:
    explicit PreDigitadosController(QWidget* parent = nullptr);
    ~PreDigitadosController() override;

    void setPreselect(const std::vector<messages::Order>& orders);
    const std::vector<messages::Order>& data() const { return orders_; }
    QTableView* tableExecutionReports() const;

signals:
    void orderChosen(const messages::Order& order);

private:
    void connectModels();

    std::unique_ptr<Ui::PreDigitadosView> ui_;
    QStandardItemModel* model_ = nullptr;
    std::vector<messages::Order> orders_;
};
