/*
 * Holds the tables that turn the codes stored in receiver files into the texts the lists show, and
 * the lookups over them. Each table is a vector of code and text pairs, searched from the front.
 * code_text and get_key_by_value hand the search to the generic to_text and from_text of
 * base/text_table.h, while code_text_view searches the table itself. Provider names are kept apart
 * in one map for the whole process, which add_provider grows and provider_name reads.
 */
#include "model/code_tables.h"

#include <map>

#include "base/text_table.h"

namespace brenvik {
namespace {

// Builds FEC as "0" Auto, then the nine rates three times over with codes 1 to 27, then "28" Auto.
// In block 1, "3/4" (index 2) gets code 1 + 9 + 2 = 12, so "3/4" carries codes 3, 12 and 21.
CodeTable repeat_fec() {
    const std::vector<std::string> rates = {"1/2", "2/3", "3/4", "5/6", "7/8", "8/9", "3/5", "4/5", "9/10"};
    CodeTable table = {{"0", "Auto"}};
    for (int block = 0; block < 3; ++block) {
        for (size_t i = 0; i < rates.size(); ++i) {
            table.emplace_back(std::to_string(1 + block * 9 + static_cast<int>(i)), rates[i]);
        }
    }
    table.emplace_back("28", "Auto");
    return table;
}

// A function-local static, built on the first call, so callers in any translation unit find it
// initialised whatever the order of static initialisation. It starts with two entries.
std::map<long, std::string>& providers() {
    static std::map<long, std::string> table = {{112, "HTB+"}, {253, "Tricolor TV"}};
    return table;
}

}  // namespace

const CodeTable ROLL_OFF = {{"0", "35%"}, {"1", "25%"}, {"2", "20%"}, {"3", "Auto"}};
const CodeTable POLARIZATION = {{"0", "H"}, {"1", "V"}, {"2", "L"}, {"3", "R"}};
const CodeTable PLS_MODE = {{"0", "Root"}, {"1", "Gold"}, {"2", "Combo"}};
// Filled by repeat_fec at static initialisation, unlike the literal tables around it.
const CodeTable FEC = repeat_fec();
const CodeTable FEC_DEFAULT = {{"0", "Auto"}, {"1", "1/2"},  {"2", "2/3"},  {"3", "3/4"},
                               {"4", "5/6"},  {"5", "7/8"},  {"6", "8/9"},  {"7", "3/5"},
                               {"8", "4/5"},  {"9", "9/10"}, {"10", "6/7"}, {"15", "None"}};
const CodeTable SYSTEM = {{"0", "DVB-S"}, {"1", "DVB-S2"}};
const CodeTable MODULATION = {{"0", "Auto"}, {"1", "QPSK"}, {"2", "8PSK"}, {"4", "16APSK"}, {"5", "32APSK"}};
const CodeTable SERVICE_TYPE = {{"-2", "Data"},  {"1", "TV"},         {"2", "Radio"},    {"3", "Data"},
                                {"10", "Radio"}, {"22", "TV (H264)"}, {"25", "TV (HD)"}, {"31", "TV (UHD)"}};
const CodeTable BANDWIDTH = {{"0", "8MHz"}, {"1", "7MHz"},     {"2", "6MHz"}, {"3", "Auto"},
                             {"4", "5MHz"}, {"5", "1.712MHz"}, {"6", "10MHz"}};
const CodeTable T_MODULATION = {
    {"0", "QPSK"}, {"1", "QAM16"}, {"2", "QAM64"}, {"3", "Auto"}, {"4", "QAM256"}};
const CodeTable TRANSMISSION_MODE = {{"0", "2k"}, {"1", "8k"},  {"2", "Auto"}, {"3", "4k"},
                                     {"4", "1k"}, {"5", "16k"}, {"6", "32k"}};
const CodeTable GUARD_INTERVAL = {{"0", "1/32"}, {"1", "1/16"},  {"2", "1/8"},    {"3", "1/4"},
                                  {"4", "Auto"}, {"5", "1/128"}, {"6", "19/128"}, {"7", "19/256"}};
const CodeTable HIERARCHY = {{"0", "None"}, {"1", "1"}, {"2", "2"}, {"3", "4"}, {"4", "Auto"}};
const CodeTable T_FEC = {{"0", "1/2"}, {"1", "2/3"},  {"2", "3/4"}, {"3", "5/6"},
                         {"4", "7/8"}, {"5", "Auto"}, {"6", "6/7"}, {"7", "8/9"}};
const CodeTable T_SYSTEM = {{"0", "DVB-T"}, {"1", "DVB-T2"}, {"-1", "DVB-T/T2"}};
const CodeTable C_MODULATION = {{"0", "Auto"},  {"1", "QAM16"},  {"2", "QAM32"},
                                {"3", "QAM64"}, {"4", "QAM128"}, {"5", "QAM256"}};
const CodeTable A_MODULATION = {{"0", "Auto"},   {"1", "QAM16"},  {"2", "QAM32"}, {"3", "QAM64"},
                                {"4", "QAM128"}, {"5", "QAM256"}, {"6", "8VSB"},  {"7", "16VSB"}};
// Two codes share the text "DRE-Crypt", so that text alone does not tell which of the two codes
// was read.
const CodeTable CAS = {{"C:26", "BISS"},        {"C:0B", "Conax"},     {"C:06", "Irdeto"},
                       {"C:18", "Nagravision"}, {"C:05", "Viaccess"},  {"C:01", "SECA"},
                       {"C:0E", "PowerVu"},     {"C:4A", "DRE-Crypt"}, {"C:7B", "DRE-Crypt"},
                       {"C:56", "Verimatrix"},  {"C:09", "VideoGuard"}};

std::optional<std::string> code_text(const CodeTable& table, std::string_view code) {
    return to_text(table, code);
}

// The returned view points into the pair held by `table`. It stays valid only while that table
// lives, which all the namespace-scope tables here do.
std::optional<std::string_view> code_text_view(const CodeTable& table, std::string_view code) {
    for (const auto& [key, text] : table) {
        if (key == code) {
            return std::string_view(text);
        }
    }
    return std::nullopt;
}

std::optional<std::string> get_key_by_value(const CodeTable& table, std::string_view text) {
    return from_text(table, text);
}

std::optional<std::string> provider_name(long network_id) {
    auto it = providers().find(network_id);
    // Both calls return the same static map, so comparing against end() is sound. The name is
    // copied into the result.
    return it == providers().end() ? std::nullopt : std::optional(it->second);
}

void add_provider(long network_id, const std::string& name) {
    // std::map::emplace leaves an existing entry untouched, which is how an earlier name survives.
    providers().emplace(network_id, name);
}

}  // namespace brenvik
