#pragma once

#include "blotter/order/TicketModel.h"
#include "marketdata.pb.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
namespace Ui {
class OrderLauncherView;
}

// A small order form for one book level (view "OrderLauncherView"): the level's symbol,
// price and size, a side, the logged-in user's accounts and the order types, and an amount
// that follows quantity times price whoever writes either. Its state is a TicketModel the
// controls show and write into. It builds and sends nothing. Numbers are written and read in
// the terminal's convention ("1.500,25"). UI thread.
class OrderLauncherController : public QDialog {
    Q_OBJECT
public:
    explicit OrderLauncherController(QWidget* parent = nullptr);
    ~OrderLauncherController() override;

    // Symbol, price and quantity from the level; the amount follows.
    void initData(const messages::DataBook& dataBook);
    // The model's amount into the amount field: quantity times price (two decimals, half up);
    // empty when either field holds no number.
    void calculateAmount();
    TicketModel& model() const { return *model_; }

    // The amount text of a value: "." grouping, "," and two decimals, rounded half up from
    // the value's shortest decimal ("12.500,00", 1.005 -> "1,01").
    static QString amountText(double value);

    QLineEdit* symbolField() const;
    QComboBox* sideComboBox() const;
    QLineEdit* priceField() const;
    QLineEdit* quantityField() const;
    QLineEdit* amountField() const;
    QComboBox* accountComboBox() const;
    QComboBox* orderTypeComboBox() const;
    const std::optional<messages::DataBook>& dataBook() const { return dataBook_; }

private:
    void initialize();
    void push(TicketModel::Field field);

    std::unique_ptr<Ui::OrderLauncherView> ui_;
    TicketModel* model_ = nullptr;
    std::optional<messages::DataBook> dataBook_;
};
