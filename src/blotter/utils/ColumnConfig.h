#pragma once

#include <array>

// Which of the 18 columns of the market-data portfolio grids are shown (true = shown).
// Each flag is named as its key in the settings file and its column in the grid.
class ColumnConfig {
public:
    bool symbol = true;
    bool settlTypeCol = true;
    bool imbalanceGen = true;
    bool market = true;
    bool bidQtyGen = true;
    bool bidpriceGen = true;
    bool offerpriceGen = true;
    bool offerQtyGen = true;
    bool openpriceGen = true;
    bool closepriceGen = true;
    bool highpriceGen = true;
    bool lowpriceGen = true;
    bool amountGen = true;
    bool volumeGen = true;
    bool vwapGen = true;
    bool desbalancetheoric = true;
    bool priceTheoric = true;
    bool amountTheoric = true;

    struct Field {
        const char* key;
        bool ColumnConfig::*flag;
    };
    // The 18 keys in the order the file lists them.
    static const std::array<Field, 18>& fields();

    // The flag of a key; nullptr for an unknown key.
    bool* flag(const char* key);

    bool operator==(const ColumnConfig&) const = default;
};
