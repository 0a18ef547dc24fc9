#pragma once

#include <map>
#include <string>

// Exchange broker code (a three- or four-digit text, compared whole) to the broker's
// three-letter mnemonic; the house brokerage is "NQC" under ten codes.
class Corredoras {
public:
    // A new table of the 34 entries on every call; the caller owns it.
    static std::map<std::string, std::string> getAll();
};
