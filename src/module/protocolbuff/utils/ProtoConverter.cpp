/*
 * Translates between value names such as PARTIALLY_FILLED and their Spanish labels by looking them
 * up in one constant table; no cryptography is involved, whatever the method names suggest. Two
 * hash maps are built from the table, one keyed by name and one by the label read back, and are
 * not changed afterwards. Both public methods go through lookup(), which hands back an unknown
 * text as it came.
 */
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace {

// The two directions are not always inverse. TRADE is shown as "Ejecutado", but that label reads
// back as FILLED; only "Palo" reads back as TRADE.
struct Row {
    const char* name;
    const char* shown;  // label written for the name
    const char* read;   // label read back as the name
};

// Shown and read labels differ only for TRADE, LIVE_TRADE and EXEC_NEW.
constexpr Row kRows[] = {
    {"NEW", "Nuevo", "Nuevo"},
    {"PARTIALLY_FILLED", "Parcialmente completado", "Parcialmente completado"},
    {"FILLED", "Ejecutado", "Ejecutado"},
    {"DONE_FOR_DAY", "Completado por el día", "Completado por el día"},
    {"CANCELED", "Cancelado", "Cancelado"},
    {"REPLACED", "Reemplazado", "Reemplazado"},
    {"PENDING_CANCEL", "Pendiente de cancelación", "Pendiente de cancelación"},
    {"STOPPED", "Detenido", "Detenido"},
    {"REJECTED", "Rechazado", "Rechazado"},
    {"SUSPENDED", "Suspendido", "Suspendido"},
    {"PENDING_NEW", "Nuevo pendiente", "Nuevo pendiente"},
    {"CALCULATED", "Calculado", "Calculado"},
    {"EXPIRED", "Expirado", "Expirado"},
    {"PENDING_REPLACE", "Pendiente de reemplazo", "Pendiente de reemplazo"},
    {"ABORTED", "Abortado", "Abortado"},
    {"TRADE", "Ejecutado", "Palo"},
    {"LIVE_TRADE", "Operación en vivo", "Vivo/Ejecutada"},
    {"LIVE", "En vivo", "En vivo"},
    {"PENDING_LIVE", "Pendiente de activación", "Pendiente de activación"},
    {"PENDING_ONLY", "Sólo pendiente", "Sólo pendiente"},
    {"ALL_STATUS", "Todos los estados", "Todos los estados"},
    {"EXEC_NEW", "ejecución", "Nueva ejecución"},
    {"EXEC_DONE_FOR_DAY", "Ejecución finalizada por el día", "Ejecución finalizada por el día"},
    {"EXEC_CANCELED", "Ejecución cancelada", "Ejecución cancelada"},
    {"EXEC_REPLACED", "Ejecución reemplazada", "Ejecución reemplazada"},
    {"EXEC_PENDING_CANCEL", "Ejecución pendiente de cancelación", "Ejecución pendiente de cancelación"},
    {"EXEC_PENDING_REPLACE", "Ejecución pendiente de reemplazo", "Ejecución pendiente de reemplazo"},
    {"EXEC_REJECTED", "Ejecución rechazada", "Ejecución rechazada"},
    {"EXEC_TRADE", "Ejecución de operación", "Ejecución de operación"},
    {"EXEC_RESTATED", "Ejecución reexpresada", "Ejecución reexpresada"},
    {"EXEC_CORRECT", "Ejecución corregida", "Ejecución corregida"},
    {"NONE_SIDE", "Sin lado", "Sin lado"},
    {"BUY", "Compra", "Compra"},
    {"SELL", "Venta", "Venta"},
    {"SELL_SHORT", "Venta corta", "Venta corta"},
    {"ALL_SIDE", "Todos los lados", "Todos los lados"},
    {"CASH", "PH", "PH"},
    {"NEXT_DAY", "PM", "PM"},
    {"T2", "CN", "CN"},
};

// The transparent hash, together with std::equal_to<>, lets find() take a std::string_view without
// building a std::string for each look-up. It works because a string and a view of the same
// characters hash alike.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Map = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// Built on first use; C++ guarantees one thread builds it while others wait.
const Map& encryptMap() {
    // emplace() keeps the first entry of a repeated key, so a new row whose `read` label is
    // already in the table would be ignored without notice. Keep those labels distinct.
    static const Map map = [] {
        Map m;
        for (const auto& row : kRows)
            m.emplace(row.read, row.name);
        return m;
    }();
    return map;
}

const Map& decryptMap() {
    // Keyed by name, so two rows may share a shown label, as FILLED and TRADE do.
    static const Map map = [] {
        Map m;
        for (const auto& row : kRows)
            m.emplace(row.name, row.shown);
        return m;
    }();
    return map;
}

// The match is exact, letter case and accents included. A miss returns the key itself, so a caller
// cannot tell it from a hit by the result alone. The result is a copy, independent of the map and
// of `key`.
std::string lookup(const Map& map, std::string_view key) {
    const auto it = map.find(key);
    return it != map.end() ? it->second : std::string(key);
}

}  // namespace

std::string ProtoConverter::routingDecryptStatus(std::string_view valueName) { return lookup(decryptMap(), valueName); }

std::string ProtoConverter::routingEncryptStatus(std::string_view label) { return lookup(encryptMap(), label); }
