#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik {

// A code as stored in the receiver files to the text the lists show, in table order (which
// decides get_key_by_value).
using CodeTable = std::vector<std::pair<std::string, std::string>>;

extern const CodeTable ROLL_OFF;
extern const CodeTable POLARIZATION;
extern const CodeTable PLS_MODE;
extern const CodeTable FEC;
extern const CodeTable FEC_DEFAULT;
extern const CodeTable SYSTEM;
extern const CodeTable MODULATION;
extern const CodeTable SERVICE_TYPE;
extern const CodeTable BANDWIDTH;
extern const CodeTable T_MODULATION;
extern const CodeTable TRANSMISSION_MODE;
extern const CodeTable GUARD_INTERVAL;
extern const CodeTable HIERARCHY;
extern const CodeTable T_FEC;
extern const CodeTable T_SYSTEM;
extern const CodeTable C_MODULATION;
extern const CodeTable A_MODULATION;
// Keyed by "C:" and the first two hex digits of the CA system id, upper case.
extern const CodeTable CAS;

// The display text of a code; nothing when the table lacks it.
std::optional<std::string> code_text(const CodeTable& table, std::string_view code);
// The same as a view into the table, which lives as long as the program.
std::optional<std::string_view> code_text_view(const CodeTable& table, std::string_view code);

// The first code, in table order, whose text is `text`.
std::optional<std::string> get_key_by_value(const CodeTable& table, std::string_view text);

// Provider names by original network id. Process-wide and growing: the Neutrino provider
// bouquets add names. Touched on the main loop only.
std::optional<std::string> provider_name(long network_id);
// Stores a name for a network id that has none yet; earlier names are never replaced.
void add_provider(long network_id, const std::string& name);

}  // namespace brenvik
