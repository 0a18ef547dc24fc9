#pragma once

#include "blotter.pb.h"

#include <string>
#include <vector>

// The rows of the stock loans tab: the loans of every kept account whose code contains the
// filter text (letter case ignored, blanks kept; an empty text keeps every account), one
// account after another, each account's loans in the order of its snapshot.
namespace PrestamosRows {

std::vector<messages::Prestamos> rowsFor(const std::vector<messages::SnapshotPrestamos>& snapshots,
                                         const std::string& filter);

}  // namespace PrestamosRows
