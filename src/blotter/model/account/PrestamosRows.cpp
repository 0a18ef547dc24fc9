/*
 * Collects the loans of the accounts that match a filter text into one flat list, by copying them
 * from the snapshots in the order given.
 */
#include "blotter/model/account/PrestamosRows.h"

#include <QtCore/QString>

namespace PrestamosRows {

std::vector<messages::Prestamos> rowsFor(const std::vector<messages::SnapshotPrestamos>& snapshots,
                                         const std::string& filter) {
    // Lowered once here, as it is the same for each account.
    const QString wanted = QString::fromStdString(filter).toLower();
    std::vector<messages::Prestamos> rows;
    for (const auto& s : snapshots) {
        if (!filter.empty() && !QString::fromStdString(s.account()).toLower().contains(wanted))
            continue;
        rows.insert(rows.end(), s.prestamos().begin(), s.prestamos().end());
    }
    return rows;
}

}  // namespace PrestamosRows
