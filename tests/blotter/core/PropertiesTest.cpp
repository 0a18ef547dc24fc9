#include "blotter/Repository.h"
#include "blotter/base/Properties.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

namespace {

std::string resource(const std::string& name) {
    return std::string(BLOTTER_SOURCE_DIR) + "/resources/blotter/enviroment/" + name;
}

}  // namespace

TEST(Properties, SyntaxOfThePropertiesFormat) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a=b", "a", "b"},
        {"a = b  ", "a", "b  "},
        {"a:b", "a", "b"},
        {"a b", "a", "b"},
        {"  a\t=\tb", "a", "b"},
        {"a=b=c", "a", "b=c"},
        {"a=", "a", ""},
        {"a", "a", ""},
        {"url=https://h.invalid/updatehv/", "url", "https://h.invalid/updatehv/"},
        {"k\\:x=v", "k:x", "v"},
        {"k\\ x=v", "k x", "v"},
        {"a=tab\\there\\nnl", "a", "tab\there\nnl"},
        {"a=\\u00f1and\\u00FA", "a",
         "\xC3\xB1"
         "and"
         "\xC3\xBA"},
        {"a=\\q", "a", "q"},
        {"a=\xF1", "a", "\xC3\xB1"},            // ISO-8859-1 byte read as its character
        {"a=one \\\n    two", "a", "one two"},  // continuation, leading blanks dropped
        {"a=x\\\r\n  y\\\r  z", "a", "xyz"},
        {"a=ends\\\\", "a", "ends\\"},  // an even number of backslashes does not continue
        {"a=\\ud83d\\ude00", "a", "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        auto parsed = Properties::parse(c.text);
        ASSERT_EQ(parsed.size(), 1u) << c.text;
        EXPECT_EQ(parsed[0].first, c.key) << c.text;
        EXPECT_EQ(parsed[0].second, c.value) << c.text;
    }
}

TEST(Properties, CommentsBlankLinesAndDuplicates) {
    Properties p;
    p.load("# comment=1\n! also=2\n\n   \nkey=first\n  # indented comment\nother=x\nkey=last\n#tail \\\nnext=n\n");
    EXPECT_EQ(p.keys(), (std::vector<std::string>{"key", "other", "next"}));
    EXPECT_EQ(p.getProperty("key"), "last");
    EXPECT_EQ(p.getProperty("next"), "n");  // a comment line never continues
    EXPECT_FALSE(p.getProperty("comment"));
    EXPECT_FALSE(p.getProperty("Key"));  // keys are case-sensitive
}

TEST(Properties, MalformedUnicodeEscapeAddsNothing) {
    Properties p;
    EXPECT_THROW(p.load("good=1\nbad=\\u12G4\n"), std::invalid_argument);
    EXPECT_THROW(p.load("bad=\\u12"), std::invalid_argument);
    EXPECT_TRUE(p.empty());
}

TEST(Properties, EnvironmentsAreTheWebSocketKeys) {
    Properties p;
    p.load("url=https://u.invalid/\nproduction=wss://p.invalid/hv3/\nqa=ws://q.invalid:8095/websocket/\n"
           "test=http://t.invalid/\nlocalhost=WS://x\n");
    EXPECT_EQ(p.environmentKeys(), (std::vector<std::string>{"production", "qa"}));
}

TEST(Properties, DeploymentResources) {
    struct Case {
        const char* file;
        std::optional<std::string> version;
        std::vector<std::string> environments;
        const char* application;
    };
    const Case cases[] = {
        {"application.prod.properties", "3.1.8", {"production"}, "Halvane"},
        {"application.localhost.properties", std::nullopt, {"localhost"}, "HalvaneQA"},
        {"application.qa.properties", "3.1.4.8", {"qa"}, "HalvaneQA"},
        {"application.qa2.properties", std::nullopt, {"qa"}, "HalvaneQA2"},
        {"application.test.properties", std::nullopt, {"production"}, "HalvaneQA"},
    };
    for (const Case& c : cases) {
        Repository::resetForTests();
        Repository::loadProperties(QString::fromStdString(resource(c.file)));
        const Properties& p = Repository::properties;
        EXPECT_EQ(p.getProperty("version"), c.version) << c.file;
        EXPECT_EQ(p.environmentKeys(), c.environments) << c.file;
        EXPECT_EQ(p.getProperty("application"), c.application) << c.file;
        EXPECT_EQ(p.getProperty("company"), "nq") << c.file;
        EXPECT_EQ(p.getProperty("forex-symbol"), "USD/CLP") << c.file;
        EXPECT_EQ(p.getProperty("forex-md-source"), "DATATEC_XBCL") << c.file;
        EXPECT_EQ(p.getProperty("main_class"), "cl.nq.blotter.MainApp") << c.file;
    }
    Repository::resetForTests();
}

TEST(Properties, UnreadableResourceIsAnInputOutputFailure) {
    Repository::resetForTests();
    EXPECT_THROW(Repository::loadProperties(QStringLiteral(":/no/such/resource.properties")), std::runtime_error);
    EXPECT_TRUE(Repository::properties.empty());
}
