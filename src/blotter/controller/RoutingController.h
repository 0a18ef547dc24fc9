#pragma once

#include <QtWidgets/QWidget>

#include <memory>

class QPushButton;
class QTabWidget;
namespace Ui {
class RoutingView;
}

// The orders blotter (view "RoutingView", tab "Ruteo"): the tabs "Trabajando" and
// "Ejecutadas" and the buttons "Mejor", "Agredir" and "Modificar", disabled when the view loads.
// The view registers itself as the current blotter when it is built.
class RoutingController : public QWidget {
    Q_OBJECT
public:
    explicit RoutingController(QWidget* parent = nullptr);
    ~RoutingController() override;

    // The registered blotter; null before one is built.
    static RoutingController* current();

    QPushButton* best() const;
    QPushButton* hit() const;
    QPushButton* replaceOrder() const;
    QTabWidget* tabRouting() const;

private:
    std::unique_ptr<Ui::RoutingView> ui_;
};
