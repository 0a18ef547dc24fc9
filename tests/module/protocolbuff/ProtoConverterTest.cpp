/*
 * Checks the translation between enum names and the Spanish labels shown to users, in both
 * directions. The two directions are not inverses: several names share a label, and some labels
 * cannot be turned back. Text without an entry comes back unchanged, so neither function reports
 * an unknown value.
 */
#include "module/protocolbuff/utils/ProtoConverter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// FILLED and TRADE share one label, so the label alone cannot tell them apart.
TEST(ProtoConverterTest, NameToLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {"NEW", "Nuevo"},
        {"FILLED", "Ejecutado"},
        {"TRADE", "Ejecutado"},
        {"LIVE_TRADE", "Operación en vivo"},
        {"PENDING_ONLY", "Sólo pendiente"},
        {"ALL_STATUS", "Todos los estados"},
        {"EXEC_NEW", "ejecución"},
        {"EXEC_CORRECT", "Ejecución corregida"},
        {"NONE_SIDE", "Sin lado"},
        {"BUY", "Compra"},
        {"SELL", "Venta"},
        {"SELL_SHORT", "Venta corta"},
        {"ALL_SIDE", "Todos los lados"},
        {"CASH", "PH"},
        {"NEXT_DAY", "PM"},
        {"T2", "CN"},
        // No entry: the text itself.
        {"REGULAR", "REGULAR"},
        {"T3", "T3"},
        {"T5", "T5"},
        {"EXEC_PENDING_NE", "EXEC_PENDING_NE"},
        {"UNRECOGNIZED", "UNRECOGNIZED"},
        {"buy", "buy"},
        {"", ""},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(ProtoConverter::routingDecryptStatus(name), label) << name;
}

// Ejecutado goes back to FILLED, so TRADE does not survive a round trip; it is reached from Palo
// instead. Matching is exact: a lower-case first letter or a leading space means no entry.
TEST(ProtoConverterTest, LabelToName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Compra", "BUY"},
        {"Venta", "SELL"},
        {"Venta corta", "SELL_SHORT"},
        {"Ejecutado", "FILLED"},
        {"Palo", "TRADE"},
        {"Vivo/Ejecutada", "LIVE_TRADE"},
        {"Nueva ejecución", "EXEC_NEW"},
        {"CN", "T2"},
        // Shown but not read back, or no entry: the text itself.
        {"Operación en vivo", "Operación en vivo"},
        {"ejecución", "ejecución"},
        {"compra", "compra"},
        {"BUY", "BUY"},
        {" Compra", " Compra"},
        {"", ""},
    };
    for (const auto& [label, name] : cases)
        EXPECT_EQ(ProtoConverter::routingEncryptStatus(label), name) << label;
}

TEST(ProtoConverterTest, FirstUseFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move, and each thread writes only its
    // own, which needs no lock.
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] {
            // SELL_SHORT is a name that does survive the round trip, through Venta corta, so the
            // result can be compared with the input.
            results[i] = ProtoConverter::routingEncryptStatus(ProtoConverter::routingDecryptStatus("SELL_SHORT"));
        });
    }
    // All threads must be joined before the results are read, and a thread still joinable when
    // destroyed would end the program.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "SELL_SHORT");
}

}  // namespace
