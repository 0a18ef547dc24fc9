/*
 * Ties each settings key to its bool member of ColumnConfig through one static table of member
 * pointers, which flag() searches by text.
 */
#include "blotter/utils/ColumnConfig.h"

#include <cstring>

// A new column needs an entry here and a larger array size. With fewer entries than the size, the
// remaining ones hold null keys, which strcmp in flag() can't take.
const std::array<ColumnConfig::Field, 18>& ColumnConfig::fields() {
    static const std::array<Field, 18> f{{
        {"symbol", &ColumnConfig::symbol},
        {"settlTypeCol", &ColumnConfig::settlTypeCol},
        {"imbalanceGen", &ColumnConfig::imbalanceGen},
        {"market", &ColumnConfig::market},
        {"bidQtyGen", &ColumnConfig::bidQtyGen},
        {"bidpriceGen", &ColumnConfig::bidpriceGen},
        {"offerpriceGen", &ColumnConfig::offerpriceGen},
        {"offerQtyGen", &ColumnConfig::offerQtyGen},
        {"openpriceGen", &ColumnConfig::openpriceGen},
        {"closepriceGen", &ColumnConfig::closepriceGen},
        {"highpriceGen", &ColumnConfig::highpriceGen},
        {"lowpriceGen", &ColumnConfig::lowpriceGen},
        {"amountGen", &ColumnConfig::amountGen},
        {"volumeGen", &ColumnConfig::volumeGen},
        {"vwapGen", &ColumnConfig::vwapGen},
        {"desbalancetheoric", &ColumnConfig::desbalancetheoric},
        {"priceTheoric", &ColumnConfig::priceTheoric},
        {"amountTheoric", &ColumnConfig::amountTheoric},
    }};
    return f;
}

// The result points into this object, so a write through it changes the column, and it is valid no
// longer than the object.
bool* ColumnConfig::flag(const char* key) {
    for (const Field& f : fields())
        if (std::strcmp(f.key, key) == 0)
            return &(this->*f.flag);
    return nullptr;
}
