/*
 * Checks how each user's column settings are kept in a JSON file: the exact text written, the
 * defaults used for absent or unreadable parts, and the file's name and folder. The fixture points
 * ConfigManager at a temporary home folder and sets a user name. Tests then plant a file or save
 * one, and load it back. The home folder and Repository's state are shared by the whole process,
 * so they are put back when a test ends.
 */
#include "blotter/Repository.h"
#include "support/TempDir.h"
#include "blotter/utils/ColumnConfig.h"
#include "blotter/utils/ConfigManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ColumnSettings : public ::testing::Test {
protected:
    void SetUp() override {
        Repository::resetForTests();
        ConfigManager::setHomeFolder(QString::fromStdString(dir.path().string()));
        Repository::setUsername(QStringLiteral("trader1"));
        // With no company or application set, the folder is nq/Halvane. The user name goes
        // straight in front of "columnConfig.json", with no separator.
        file = dir.path() / "nq" / "Halvane" / "trader1columnConfig.json";
    }
    void TearDown() override {
        ConfigManager::setHomeFolder(std::nullopt);
        Repository::resetForTests();
    }
    void writeRaw(const std::string& content) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps the bytes as given, without line end translation.
        std::ofstream(file, std::ios::binary) << content;
    }

    TempDir dir;
    fs::path file;
};

// The whole text is compared, so the order of the keys, the two-space indent and the missing final
// line break are all part of what a save must produce.
const char* kAllTrue = "{\n"
                       "  \"symbol\": true,\n"
                       "  \"settlTypeCol\": true,\n"
                       "  \"imbalanceGen\": true,\n"
                       "  \"market\": true,\n"
                       "  \"bidQtyGen\": true,\n"
                       "  \"bidpriceGen\": true,\n"
                       "  \"offerpriceGen\": true,\n"
                       "  \"offerQtyGen\": true,\n"
                       "  \"openpriceGen\": true,\n"
                       "  \"closepriceGen\": true,\n"
                       "  \"highpriceGen\": true,\n"
                       "  \"lowpriceGen\": true,\n"
                       "  \"amountGen\": true,\n"
                       "  \"volumeGen\": true,\n"
                       "  \"vwapGen\": true,\n"
                       "  \"desbalancetheoric\": true,\n"
                       "  \"priceTheoric\": true,\n"
                       "  \"amountTheoric\": true\n"
                       "}";

}  // namespace

TEST_F(ColumnSettings, NoFileGivesDefaultsAndTheFirstSaveWritesTheExactText) {
    ColumnConfig loaded = ConfigManager::loadConfig();
    EXPECT_EQ(loaded, ColumnConfig{});
    EXPECT_TRUE(fs::is_directory(file.parent_path()));  // folder created, file not
    EXPECT_FALSE(fs::exists(file));

    ConfigManager::saveConfig(loaded);
    EXPECT_EQ(readFile(file), kAllTrue);

    loaded.vwapGen = false;
    ConfigManager::saveConfig(loaded);
    std::string expected = kAllTrue;
    // 15 is the length of the replaced text: 9 for the quoted name, 2 for the colon and space, 4
    // for "true".
    expected.replace(expected.find("\"vwapGen\": true"), 15, "\"vwapGen\": false");
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(ConfigManager::loadConfig(), loaded);
    // Replaced in one step: nothing but the file in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ColumnSettings, PartialFilesFillTheRestWithDefaults) {
    writeRaw(R"({"vwapGen": false, "unknown": false})");
    ColumnConfig loaded = ConfigManager::loadConfig();
    ColumnConfig expected;
    expected.vwapGen = false;
    EXPECT_EQ(loaded, expected);
    ConfigManager::saveConfig(loaded);
    EXPECT_EQ(readFile(file).find("unknown"), std::string::npos);  // dropped by the save
}

// A file is taken as a whole or not at all. Text after a complete object spoils it too, so the
// "symbol": false in front of it is not used and the default stands.
TEST_F(ColumnSettings, CorruptFilesGiveTheDefaults) {
    for (const char* content : {"", "[true]", "{\"symbol\": false} trailing", "{\n  \"symbol\": fal", "\x00\xff",
                                "{\"symbol\": false}{\"market\": false}"}) {
        writeRaw(content);
        EXPECT_EQ(ConfigManager::loadConfig(), ColumnConfig{}) << content;
    }
    // A folder where the file should be cannot be read either.
    fs::remove(file);
    // The file has to be removed first, as a folder cannot be created under a name that a file
    // holds.
    fs::create_directories(file);
    EXPECT_EQ(ConfigManager::loadConfig(), ColumnConfig{});
    ColumnConfig c;
    c.market = false;
    ConfigManager::saveConfig(c);  // fails, logged, nothing raised
    EXPECT_TRUE(fs::is_directory(file));
}

// The default passed is true, so a false result means that the value itself was read as false.
// That happens to "yes" and to numbers, even 1. Text counts as true when it spells "true" in any
// case. Null, arrays, objects and missing keys give the default.
TEST(ColumnSettingsFlags, LenientReading) {
    const nlohmann::json object = nlohmann::json::parse(
        R"({"upper": "TRUE", "yes": "yes", "one": 1, "zero": 0.0, "nul": null, "arr": [], "obj": {}, "f": false})");
    struct Case {
        const char* key;
        bool expected;
    };
    const Case cases[] = {{"upper", true}, {"yes", false}, {"one", false}, {"zero", false},  {"nul", true},
                          {"arr", true},   {"obj", true},  {"f", false},   {"missing", true}};
    for (const Case& c : cases)
        EXPECT_EQ(ConfigManager::getBool(object, c.key, true), c.expected) << c.key;
}

// Each character that Windows forbids in file names becomes one underscore. A blank or missing
// user name gives way to the second argument, and when that is blank too, to "default".
TEST(ColumnSettingsFile, NameAndFolder) {
    EXPECT_EQ(ConfigManager::resolveFileName(QStringLiteral("desk:01"), QStringLiteral("os")),
              QStringLiteral("desk_01columnConfig.json"));
    EXPECT_EQ(ConfigManager::resolveFileName(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"), std::nullopt),
              QStringLiteral("a_b_c_d_e_f_g_h_i_jcolumnConfig.json"));
    EXPECT_EQ(ConfigManager::resolveFileName(QStringLiteral("  "), QStringLiteral("osuser")),
              QStringLiteral("osusercolumnConfig.json"));
    EXPECT_EQ(ConfigManager::resolveFileName(std::nullopt, QStringLiteral(" ")),
              QStringLiteral("defaultcolumnConfig.json"));

    TempDir dir;
    Repository::resetForTests();
    ConfigManager::setHomeFolder(QString::fromStdString(dir.path().string()));
    Repository::setUsername(QStringLiteral("u"));
    EXPECT_EQ(ConfigManager::resolveFile(),
              QString::fromStdString((dir.path() / "nq/Halvane/ucolumnConfig.json").string()));
    Repository::properties.load("company=acme\napplication=\n");
    // A present but empty setting stays an empty path component.
    EXPECT_EQ(ConfigManager::resolveFile(), QString::fromStdString(dir.path().string() + "/acme//ucolumnConfig.json"));
    ConfigManager::setHomeFolder(std::nullopt);
    Repository::resetForTests();
}

// Saving takes no argument: it writes the one shared object, so a change must be made on what
// getColumnConfig returns. The file is planted before the first call, and its market value is
// still there after the save.
TEST_F(ColumnSettings, RepositoryHoldsOneObjectForTheRun) {
    writeRaw(R"({"market": false})");
    auto first = Repository::getColumnConfig();
    EXPECT_FALSE(first->market);
    EXPECT_EQ(Repository::getColumnConfig().get(), first.get());
    first->symbol = false;
    Repository::saveColumnConfig();
    ColumnConfig expected;
    expected.market = false;
    expected.symbol = false;
    EXPECT_EQ(ConfigManager::loadConfig(), expected);
}
