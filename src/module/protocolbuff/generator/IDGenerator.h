#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "marketdata.pb.h"
#include "routing.pb.h"

// Fresh identifiers for orders, requests and screens, and the market-data source that
// quotes a routing destination.
class IDGenerator {
public:
    // The most significant 64 bits of a random version-4 UUID, as a signed base-36 text
    // (digits 0-9a-z, "-" when negative; 3 to 13 digits). Never fails; any thread.
    static std::string getID();

    // XSGO/XSGO_OFS -> BCS, XBCL -> DATATEC_XBCL (the dollar), XBOG -> BVC, XLIM -> BVL,
    // IB_SMART -> FH_IBKR, MEXC -> MEXC_MKD,
    // ALPACA -> ALPACA_MKD, CRYPTO_MARKET -> CRYPTO_MARKET_MKD, BINANCE -> BINANCE_MKD;
    // any other destination, or none: none.
    static std::optional<messages::SecurityExchangeMarketData> conversorExdestination(
        std::optional<messages::SecurityExchangeRouting> routing);

    // Signed base-36 text of a 64-bit value, as getID writes it.
    static std::string toBase36(std::int64_t value);
    // The identifier value of 16 random bytes (version and variant bits set).
    static std::int64_t fromRandomBytes(const unsigned char (&bytes)[16]);
};
