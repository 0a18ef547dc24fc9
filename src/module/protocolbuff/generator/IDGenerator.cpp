#include "module/protocolbuff/generator/IDGenerator.h"

#include <openssl/rand.h>

#include <random>

std::string IDGenerator::toBase36(std::int64_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const bool negative = value < 0;
    // Magnitude in unsigned arithmetic so the most negative value is handled too.
    std::uint64_t m =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char buf[16];
    int i = sizeof(buf);
    do {
        buf[--i] = kDigits[m % 36];
        m /= 36;
    } while (m != 0);
    if (negative)
        buf[--i] = '-';
    return std::string(buf + i, buf + sizeof(buf));
}

std::int64_t IDGenerator::fromRandomBytes(const unsigned char (&input)[16]) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = input[i];
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::uint64_t high = 0;
    for (int i = 0; i < 8; ++i)
        high = (high << 8) | bytes[i];
    return static_cast<std::int64_t>(high);
}

std::string IDGenerator::getID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        // The system's own generator (getrandom) is just as strong; it is only the fallback.
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device() & 0xFF);
    }
    return toBase36(fromRandomBytes(bytes));
}

std::optional<messages::SecurityExchangeMarketData> IDGenerator::conversorExdestination(
    std::optional<messages::SecurityExchangeRouting> routing) {
    if (!routing)
        return std::nullopt;
    switch (static_cast<int>(*routing)) {
    case messages::XSGO_OFS:
    case messages::XSGO:
        return messages::BCS;
    case messages::XBCL:
        return messages::DATATEC_XBCL;
    case messages::ALPACA:
        return messages::ALPACA_MKD;
    case messages::XBOG:
        return messages::BVC;
    case messages::XLIM:
        return messages::BVL;
    case messages::MEXC:
        return messages::MEXC_MKD;
    case messages::IB_SMART:
        return messages::FH_IBKR;
    case messages::BINANCE:
        return messages::BINANCE_MKD;
    case messages::CRYPTO_MARKET:
        return messages::CRYPTO_MARKET_MKD;
    default:
        return std::nullopt;
    }
}
