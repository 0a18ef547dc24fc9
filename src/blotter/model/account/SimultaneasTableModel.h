#pragma once

#include "blotter.pb.h"

#include <QtCore/QAbstractTableModel>

#include <vector>

// The rows of the simultaneous operations table: the 25 shown fields of each record, in the
// order of the record. "Qty", "Monto Contado", "Costo Diario", "M Present" and "M Plazo" show
// their text as a whole number, "Tasa" and the three prices with every decimal they carry; all
// nine right-aligned and sorted by value (a text that carries no number sorts after the
// numbers). The other columns show and sort the text as received.
// UI thread only.
class SimultaneasTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 25;
    static constexpr int SortRole = Qt::UserRole;
    // Columns by the record's field numbers, less one.
    static constexpr int NumCuenta = 3;
    static constexpr int Cantidad = 10;
    static constexpr int Tasa = 11;
    static constexpr int PxMercado = 14;
    static constexpr int MontoContado = 15;
    static constexpr int CostoDiario = 16;
    static constexpr int MontoPresente = 17;
    static constexpr int MontoPlazo = 18;

    explicit SimultaneasTableModel(QObject* parent = nullptr);

    // Replaces every row at once.
    void setRows(std::vector<messages::Simultaneas> rows);
    const std::vector<messages::Simultaneas>& rows() const { return rows_; }

    static bool isNumberColumn(int column);
    // "Tasa", "PX PH", "PX Plazo" and "PX Mercado": numbers with their decimals.
    static bool isDecimalColumn(int column);
    // The columns the tab hides: "T. Sim", "Det. Sim", "Cod Ins", "Vende", "Compra", "F.F.PH", "F.FAC.TP".
    static bool isHiddenColumn(int column);
    static std::string textOf(const messages::Simultaneas& row, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<messages::Simultaneas> rows_;
};
