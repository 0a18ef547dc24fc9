/*
 * Returns the code-to-mnemonic table as literals; the keys are text, so leading zeros count and
 * "971" and "9713" are separate entries, and the shared "NQC" means a mnemonic cannot identify one
 * code.
 */
#include "module/protocolbuff/utils/Corredoras.h"

std::map<std::string, std::string> Corredoras::getAll() {
    return {
        {"035", "LVC"}, {"070", "BTG"}, {"086", "BCH"}, {"066", "CDC"}, {"085", "SCO"},  {"082", "BIC"}, {"058", "BCI"},
        {"051", "NVS"}, {"043", "ITA"}, {"041", "NQC"}, {"069", "FYN"}, {"088", "SAN"},  {"042", "SUR"}, {"090", "CON"},
        {"004", "RT4"}, {"057", "NEV"}, {"059", "TAN"}, {"039", "VTT"}, {"020", "SEC"},  {"046", "JPM"}, {"054", "EST"},
        {"062", "MBI"}, {"076", "EUR"}, {"032", "DUP"}, {"061", "MER"}, {"967", "NQC"},  {"995", "NQC"}, {"977", "NQC"},
        {"971", "NQC"}, {"553", "NQC"}, {"939", "NQC"}, {"975", "NQC"}, {"9713", "NQC"}, {"945", "NQC"},
    };
}
