#pragma once

#include <string>
#include <string_view>

// Spanish display labels of the order status, execution type, side and settlement type
// value names, and back. Exact whole-text matches; a text without an entry comes back as
// given. The tables are built once on first use and read-only afterwards (no locks).
// (The names say "crypt" but nothing here is cryptography.)
class ProtoConverter {
public:
    // Value name -> label ("BUY" -> "Compra", "TRADE" -> "Ejecutado").
    static std::string routingDecryptStatus(std::string_view valueName);
    // Label -> value name ("Compra" -> "BUY", "Ejecutado" -> "FILLED", "Palo" -> "TRADE").
    static std::string routingEncryptStatus(std::string_view label);
};
