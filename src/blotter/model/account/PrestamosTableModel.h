#pragma once

#include "blotter.pb.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

// The rows of the stock loans table: "Nemotécnico", "Cantidad Vigente", "Precio ayer", "Monto",
// "Fecha ingreso", "Plazo" and "Fecha Vencimiento". The quantity and the amount show as whole
// numbers, yesterday's price with four decimals (the shared grid formats); the texts as sent.
// SortRole gives the raw values. UI thread only.
class PrestamosTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Nemotecnico, CantidadVigente, PrecioAyer, Monto, FechaIngreso, Plazo, FechaVencimiento, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    explicit PrestamosTableModel(QObject* parent = nullptr);

    // Replaces every row in one change.
    void setRows(std::vector<messages::Prestamos> rows);
    const std::vector<messages::Prestamos>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<messages::Prestamos> rows_;
};
