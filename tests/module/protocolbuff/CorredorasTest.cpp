/*
 * Pins the size, sample entries and by-value return of a table from code to mnemonic.
 */
#include "module/protocolbuff/utils/Corredoras.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CorredorasTest, TableOfCodes) {
    const auto all = Corredoras::getAll();
    EXPECT_EQ(all.size(), 34u);
    for (const char* code : {"041", "967", "995", "977", "971", "553", "939", "975", "9713", "945"}) {
        EXPECT_EQ(all.at(code), "NQC") << code;
    }
    EXPECT_EQ(all.at("035"), "LVC");
    EXPECT_EQ(all.at("004"), "RT4");
    EXPECT_EQ(all.at("061"), "MER");
    // Lookup is by exact text: a lost leading zero or a trailing space finds nothing.
    for (const char* missing : {"41", "000", "004 ", ""})
        EXPECT_EQ(all.count(missing), 0u) << missing;
    std::set<std::string> mnemonics;
    for (const auto& [code, name] : all)
        mnemonics.insert(name);
    // Ten of the 34 codes share NQC, so 25 distinct names mean the other 24 codes have one each.
    EXPECT_EQ(mnemonics.size(), 25u);
}

TEST(CorredorasTest, EveryCallOwnsItsTable) {
    auto first = Corredoras::getAll();
    first.erase("035");
    EXPECT_EQ(first.size(), 33u);
    EXPECT_EQ(Corredoras::getAll().size(), 34u);
}

}  // namespace
