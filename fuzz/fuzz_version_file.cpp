// Arbitrary bytes as the update's version file (the local one and the one the server
// publishes). Reading never fails; versions compare as an order (reflexive, antisymmetric);
// a file built for a version reads that version back.
#include "FuzzSupport.h"

#include "blotter/utils/ConfigGenerator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString content = fuzz::utf8(fuzz::bytes(data, size));
    const QString version = ConfigGenerator::getVersionFromConfig(content);
    (void)ConfigGenerator::getUpdateFromConfig(content);

    fuzz::check(ConfigGenerator::compareVersions(version, version) == 0, "a version differs from itself");
    for (const QString& other : {QStringLiteral("0.0.0"), QStringLiteral("3.1.8"), QStringLiteral("10")}) {
        const int ab = ConfigGenerator::compareVersions(version, other);
        const int ba = ConfigGenerator::compareVersions(other, version);
        fuzz::check(ab == -ba && ab >= -1 && ab <= 1, "comparison not antisymmetric");
    }
    (void)ConfigGenerator::compareVersions(std::nullopt, version);

    // The whole input as a version: written and read back without the blanks and control
    // characters at its ends ("0.0.0" when there is nothing between the tags).
    if (!content.contains(QLatin1Char('<'))) {
        const QString written = ConfigGenerator::buildConfigXml(
            content, QStringLiteral("Main"), QStringLiteral("blotter.exe"), QStringLiteral("https://host/p.zip"));
        qsizetype a = 0, b = content.size();
        while (a < b && content.at(a).unicode() <= 0x20)
            ++a;
        while (b > a && content.at(b - 1).unicode() <= 0x20)
            --b;
        const QString expected = content.isEmpty() ? QStringLiteral("0.0.0") : content.mid(a, b - a);
        fuzz::check(ConfigGenerator::getVersionFromConfig(written) == expected,
                    "a written version reads back different");
    }
    return 0;
}
