/*
 * Checks identifiers made of a random signed 64-bit number written in base 36, and the mapping
 * from routing destinations to market data sources. `fromRandomBytes` forces bits 15 to 12 to 0100
 * and `toBase36` writes the result, so the two can be tested with fixed input before `getID` is
 * tested with random draws.
 */
#include "module/protocolbuff/generator/IDGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

TEST(IDGeneratorTest, Base36Examples) {
    // 0x4000 is 16384 = 12·1296 + 23·36 + 4, and the digits 12, 23 and 4 are c, n and 4.
    EXPECT_EQ(IDGenerator::toBase36(0x0000000000004000LL), "cn4");
    // As a signed number this is -45057: a minus sign, then the magnitude in base 36, not the
    // unsigned bit pattern.
    EXPECT_EQ(IDGenerator::toBase36(static_cast<std::int64_t>(0xFFFFFFFFFFFF4FFFULL)), "-yrl");
    EXPECT_EQ(IDGenerator::toBase36(0x7FFFFFFFFFFF4FFFLL), "1y2p0ij32d9mn");
    EXPECT_EQ(IDGenerator::toBase36(static_cast<std::int64_t>(0x8000000000004000ULL)), "-1y2p0ij32dvr4");
    EXPECT_EQ(IDGenerator::toBase36(0), "0");
}

TEST(IDGeneratorTest, RandomBytesGetVersionBits) {
    unsigned char ones[16];
    unsigned char zeros[16] = {};
    for (auto& b : ones)
        b = 0xFF;
    // With all bits set only the version nibble changes, from F to 4; with none set it is all that
    // remains.
    EXPECT_EQ(IDGenerator::fromRandomBytes(ones), static_cast<std::int64_t>(0xFFFFFFFFFFFF4FFFULL));
    EXPECT_EQ(IDGenerator::fromRandomBytes(zeros), 0x4000);
}

TEST(IDGeneratorTest, IdentifiersAreFreshAndCarryTheVersion) {
    std::set<std::string> seen;
    int negative = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        const std::string id = IDGenerator::getID();
        ASSERT_TRUE(seen.insert(id).second) << id;
        // The version bits bound the length: the smallest positive value, 0x4000, already takes
        // three digits, and the longest is 13 digits plus a sign.
        ASSERT_GE(id.size(), 3u);
        ASSERT_LE(id.size(), 14u);
        const bool neg = id[0] == '-';
        negative += neg;
        // Decode and check the version nibble (bits 15..12 are 0100).
        const std::string digits = neg ? id.substr(1) : id;
        const unsigned long long m = std::strtoull(digits.c_str(), nullptr, 36);
        // Negated as unsigned, which wraps by definition and restores the two's complement bits:
        // "-yrl" gives 45057, and 0 - 45057 is 0xFFFFFFFFFFFF4FFF, whose version nibble is 4.
        const auto value = neg ? static_cast<std::uint64_t>(0) - m : m;
        ASSERT_EQ((value >> 12) & 0xF, 4u) << id;
        ASSERT_EQ(id, IDGenerator::toBase36(static_cast<std::int64_t>(value)));
    }
    // About half are negative; 2000 draws make 40%..60% practically certain.
    EXPECT_GT(negative, n * 4 / 10);
    // The count has a standard deviation of about 22 around 1000, so the bounds at 800 and 1200
    // lie some nine deviations away.
    EXPECT_LT(negative, n * 6 / 10);
}

TEST(IDGeneratorTest, RoutingToMarketDataSource) {
    using R = messages::SecurityExchangeRouting;
    using M = messages::SecurityExchangeMarketData;
    // Several destinations may share a source, as XSGO and XSGO_OFS do. Those without one must
    // give an empty result, not a default source, and so must the bare number in the last row.
    const std::pair<R, std::optional<M>> table[] = {
        {messages::XSGO, messages::BCS},
        {messages::XSGO_OFS, messages::BCS},
        {messages::XBOG, messages::BVC},
        {messages::XLIM, messages::BVL},
        {messages::IB_SMART, messages::FH_IBKR},
        {messages::MEXC, messages::MEXC_MKD},
        {messages::ALPACA, messages::ALPACA_MKD},
        {messages::CRYPTO_MARKET, messages::CRYPTO_MARKET_MKD},
        {messages::BINANCE, messages::BINANCE_MKD},
        {messages::XBCL, messages::DATATEC_XBCL},
        {messages::BASKETS, std::nullopt},
        {messages::BBG, std::nullopt},
        {messages::RT_XP, std::nullopt},
        {messages::NUAM, std::nullopt},
        {messages::ALL_SECURITY_EXCHANGE, std::nullopt},
        {messages::NONE_ROUTING, std::nullopt},
        {static_cast<R>(6), std::nullopt},
    };
    for (const auto& [routing, source] : table) {
        EXPECT_EQ(IDGenerator::conversorExdestination(routing), source) << routing;
    }
    // No destination in, no source out: the empty case is accepted as an argument and does not
    // throw.
    EXPECT_EQ(IDGenerator::conversorExdestination(std::nullopt), std::nullopt);
}

}  // namespace
