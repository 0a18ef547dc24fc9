#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

class QTabWidget;
namespace Ui {
class DatosdeMercado;
}

// A stand-alone holder of market-data portfolio tabs (view "DatosdeMercado"): the tab "Datos
// del Mercado" with an inner tab pane that ends with "+". The main window carries the same
// structure of its own and fills it; nothing fills or opens this holder.
class DatosdeMercadoControler : public QWidget {
    Q_OBJECT
public:
    explicit DatosdeMercadoControler(QWidget* parent = nullptr);
    ~DatosdeMercadoControler() override;

    QTabWidget* getTpMkData() const { return tpMkData_; }
    void setTpMkData(QTabWidget* pane) { tpMkData_ = pane; }

    // Field-wise over tpMkData (by identity).
    bool equals(const DatosdeMercadoControler& other) const;
    std::int32_t hashCode() const;
    QString toString() const;

private:
    std::unique_ptr<Ui::DatosdeMercado> ui_;
    QTabWidget* tpMkData_ = nullptr;
};
