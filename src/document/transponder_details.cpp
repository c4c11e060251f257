#include "document/transponder_details.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"
#include "formats/enigma/transponder_index.h"
#include "model/code_tables.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

constexpr std::string_view POSITION = "sat_pos_button";
constexpr std::string_view SIDE = "pos_side_box";
constexpr std::string_view SYSTEM_BOX = "sys_combo_box";

enum class Kind { THOUSANDS, CODE, INVERSION, PILOT, CABLE_SYSTEM, NUMBER };

// One widget and the transponder value it shows (counted from 1 after the type letter).
struct Slot {
    std::string_view widget;
    size_t value;
    Kind kind;
    const CodeTable* shown = nullptr;  // CODE: the table a stored code is shown by
    const CodeTable* saved = nullptr;  // CODE: the table a chosen text is saved by
    long long max = 0;                 // NUMBER: the largest value the receiver keeps
    const char* fallback = "0";        // written when a value the text lacks is needed
};

// Satellite FEC codes as the receiver stores them; the services list shows them through FEC, which
// reads 10 and above otherwise, so only these come back as chosen.
const CodeTable SAT_FEC = {{"0", "Auto"}, {"1", "1/2"}, {"2", "2/3"}, {"3", "3/4"}, {"4", "5/6"},
                           {"5", "7/8"},  {"6", "8/9"}, {"7", "3/5"}, {"8", "4/5"}, {"9", "9/10"}};

constexpr long long INT_MAX_VALUE = 2147483647;
// Frequencies and symbol rates are shown in thousands and stored as ints.
constexpr long long MAX_THOUSANDS = INT_MAX_VALUE / 1000;

const std::vector<Slot>& satellite_slots() {
    static const std::vector<Slot> slots = {
        {"freq_entry", 1, Kind::THOUSANDS},
        {"rate_entry", 2, Kind::THOUSANDS},
        {"pol_combo_box", 3, Kind::CODE, &POLARIZATION, &POLARIZATION},
        {"fec_combo_box", 4, Kind::CODE, &FEC, &SAT_FEC},
        {"invertion_combo_box", 6, Kind::INVERSION, nullptr, nullptr, 0, "2"},
    };
    return slots;
}

// DVB-S2 values 8 to 11, then the multistream values 12 to 14. The receiver reads the delivery
// system from value 8 (1 for DVB-S2): a transponder turned into a DVB-S2 one gets 1 there.
const std::vector<Slot>& s2_slots() {
    static const std::vector<Slot> slots = {
        {"tr_flag_entry", 8, Kind::NUMBER, nullptr, nullptr, INT_MAX_VALUE, "1"},
        {"mod_combo_box", 9, Kind::CODE, &MODULATION, &MODULATION, 0, "2"},
        {"rolloff_combo_box", 10, Kind::CODE, &ROLL_OFF, &ROLL_OFF},
        {"pilot_combo_box", 11, Kind::PILOT, nullptr, nullptr, 0, "2"},
    };
    return slots;
}

const std::vector<Slot>& multistream_slots() {
    static const std::vector<Slot> slots = {
        {"stream_id_entry", 12, Kind::NUMBER, nullptr, nullptr, 255},
        {"pls_code_entry", 13, Kind::NUMBER, nullptr, nullptr, 262143},
        {"pls_mode_combo_box", 14, Kind::CODE, &PLS_MODE, &PLS_MODE},
    };
    return slots;
}

const std::vector<Slot>& terrestrial_slots() {
    static const std::vector<Slot> slots = {
        {"freq_entry", 1, Kind::THOUSANDS},
        {"pol_combo_box", 2, Kind::CODE, &BANDWIDTH, &BANDWIDTH},
        {"fec_combo_box", 3, Kind::CODE, &T_FEC, &T_FEC},
        {"rate_lp_combo_box", 4, Kind::CODE, &T_FEC, &T_FEC},
        {"mod_combo_box", 5, Kind::CODE, &T_MODULATION, &T_MODULATION},
        {"rolloff_combo_box", 6, Kind::CODE, &TRANSMISSION_MODE, &TRANSMISSION_MODE},
        {"pilot_combo_box", 7, Kind::CODE, &GUARD_INTERVAL, &GUARD_INTERVAL},
        {"pls_mode_combo_box", 8, Kind::CODE, &HIERARCHY, &HIERARCHY},
        {"invertion_combo_box", 9, Kind::INVERSION, nullptr, nullptr, 0, "2"},
        // Value 10 holds the transponder's flags; the receiver reads the system from value 11.
        {"sys_combo_box", 11, Kind::CODE, &T_SYSTEM, &T_SYSTEM},
    };
    return slots;
}

const std::vector<Slot>& cable_slots() {
    static const std::vector<Slot> slots = {
        {"freq_entry", 1, Kind::THOUSANDS},
        {"rate_entry", 2, Kind::THOUSANDS},
        {"invertion_combo_box", 3, Kind::INVERSION, nullptr, nullptr, 0, "2"},
        {"mod_combo_box", 4, Kind::CODE, &C_MODULATION, &C_MODULATION},
        {"fec_combo_box", 5, Kind::CODE, &FEC_DEFAULT, &FEC_DEFAULT},
        // As for terrestrial transponders, value 6 holds the flags and value 7 the system.
        {"sys_combo_box", 7, Kind::CABLE_SYSTEM},
    };
    return slots;
}

const std::vector<Slot>& atsc_slots() {
    static const std::vector<Slot> slots = {
        {"freq_entry", 1, Kind::THOUSANDS},
        {"invertion_combo_box", 2, Kind::INVERSION, nullptr, nullptr, 0, "2"},
        {"mod_combo_box", 3, Kind::CODE, &A_MODULATION, &A_MODULATION},
    };
    return slots;
}

const std::vector<Slot>& slots_of(TrType type) {
    switch (type) {
        case TrType::Terrestrial:
            return terrestrial_slots();
        case TrType::Cable:
            return cable_slots();
        case TrType::ATSC:
            return atsc_slots();
        case TrType::Satellite:
            break;
    }
    return satellite_slots();
}

// A whole number typed in decimal digits only.
std::optional<long long> digits(std::string_view text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return parse_integer(text);
}

std::string shown(const Slot& slot, std::string_view stored) {
    switch (slot.kind) {
        case Kind::THOUSANDS: {
            const auto value = parse_integer(stored);
            if (!value) {
                return std::string(stored);
            }
            return std::to_string(*value >= 0 ? *value / 1000 : -((-*value + 999) / 1000));
        }
        case Kind::CODE:
            return code_text(*slot.shown, stored).value_or("");
        case Kind::INVERSION:
            switch (inversion_from_text(stored)) {
                case Inversion::Off:
                    return "Off";
                case Inversion::On:
                    return "On";
                case Inversion::Auto:
                    return "Auto";
            }
            return "Auto";
        case Kind::PILOT:
            switch (pilot_from_text(stored)) {
                case Pilot::Off:
                    return "Off";
                case Pilot::On:
                    return "On";
                case Pilot::Auto:
                    return "Auto";
            }
            return "Auto";
        case Kind::CABLE_SYSTEM:
            try {
                return std::string(member_name(system_cable_from_text(stored)));
            } catch (const std::invalid_argument&) {
                return "";
            }
        case Kind::NUMBER:
            return std::string(stored);
    }
    return "";
}

// The stored value of a text; nothing when the text cannot be stored.
std::optional<std::string> stored_value(const Slot& slot, std::string_view text) {
    switch (slot.kind) {
        case Kind::THOUSANDS: {
            const auto value = digits(text);
            if (!value || *value > MAX_THOUSANDS) {
                return std::nullopt;
            }
            return std::to_string(*value) + "000";
        }
        case Kind::CODE:
            return get_key_by_value(*slot.saved, text);
        case Kind::INVERSION:
            return get_value_by_name("Inversion", text);
        case Kind::PILOT:
            return get_value_by_name("Pilot", text);
        case Kind::CABLE_SYSTEM:
            return get_value_by_name("SystemCable", text);
        case Kind::NUMBER: {
            const auto value = digits(text);
            if (!value || *value > slot.max) {
                return std::nullopt;
            }
            return std::to_string(*value);
        }
    }
    return std::nullopt;
}

std::vector<std::string> texts_of(const CodeTable& table) {
    std::vector<std::string> texts;
    for (const auto& [code, text] : table) {
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    }
    return texts;
}

std::string hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::optional<std::string> attribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                                     std::string_view key) {
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

void set_attribute(std::vector<std::pair<std::string, std::string>>& attributes, std::string_view key,
                   std::string value) {
    for (auto& [name, stored] : attributes) {
        if (name == key) {
            stored = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::string(key), std::move(value));
}

// The Neutrino transponder attributes the satellite widgets show.
struct NeutrinoSlot {
    std::string_view widget;
    std::string_view attribute;
    Slot slot;
};
const std::vector<NeutrinoSlot>& neutrino_slots() {
    static const std::vector<NeutrinoSlot> slots = {
        {"freq_entry", "frq", {"freq_entry", 0, Kind::THOUSANDS}},
        {"rate_entry", "sr", {"rate_entry", 0, Kind::THOUSANDS}},
        {"pol_combo_box", "pol", {"pol_combo_box", 0, Kind::CODE, &POLARIZATION, &POLARIZATION}},
        {"fec_combo_box", "fec", {"fec_combo_box", 0, Kind::CODE, &FEC, &SAT_FEC}},
        {"invertion_combo_box", "inv", {"invertion_combo_box", 0, Kind::INVERSION}},
    };
    return slots;
}

}  // namespace

PositionText position_fields(long tenths) {
    const std::string text = position_text(tenths);
    return {text.substr(0, text.size() - 1), text.substr(text.size() - 1)};
}

std::optional<long> position_tenths(std::string_view degrees, std::string_view side) {
    if (side != "E" && side != "W") {
        return std::nullopt;
    }
    const std::string text(trim(degrees));
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(text.begin(), text.end(), '.') > 1) {
        return std::nullopt;
    }
    const double value = std::strtod(text.c_str(), nullptr);
    if (!(value >= 0 && value <= 180)) {
        return std::nullopt;
    }
    const long tenths = std::lround(value * 10);
    return side == "W" ? -tenths : tenths;
}

TransponderDetails::TransponderDetails(SettingsType kind, const Service& service) : kind_(kind) {
    const auto type = tr_type_from_text(service.transponder_type());
    if (!type) {
        throw EditError("Not implemented yet!");
    }
    type_ = *type;
    if (kind == SettingsType::NEUTRINO_MP) {
        if (type_ != TrType::Satellite) {
            throw EditError("Not implemented yet!");
        }
        attributes_ = get_attributes(service.transponder());
        for (const auto& [widget, key, slot] : neutrino_slots()) {
            const auto value = attribute(attributes_, key);
            loaded_[std::string(widget)] = shown(slot, value.value_or(key == "inv"   ? "2"
                                                                      : key == "pol" ? "0"
                                                                                     : ""));
        }
        loaded_[std::string(SYSTEM_BOX)] = service.system().value_or("DVB-S");
    } else {
        const std::string_view text = service.transponder();
        const auto space = text.find(' ');
        letter_ = std::string(text.substr(0, space));
        if (space != std::string_view::npos) {
            for (const auto value : split(text.substr(space + 1), ":")) {
                stored_.emplace_back(value);
            }
        }
        const auto load = [&](const std::vector<Slot>& slots) {
            for (const auto& slot : slots) {
                loaded_[std::string(slot.widget)] =
                    slot.value <= stored_.size() ? shown(slot, stored_[slot.value - 1]) : "";
            }
        };
        load(slots_of(type_));
        if (type_ == TrType::Satellite) {
            const bool s2 = stored_.size() > 7;
            loaded_[std::string(SYSTEM_BOX)] = s2 ? "DVB-S2" : "DVB-S";
            load(s2_slots());
            load(multistream_slots());
            if (stored_.size() >= 14 && stored_[11] == "-1") {
                // The "no multistream" values written before T2-MI data.
                for (const auto& slot : multistream_slots()) {
                    loaded_[std::string(slot.widget)] = "";
                }
            }
        } else if (type_ == TrType::ATSC) {
            loaded_[std::string(SYSTEM_BOX)] = "ATSC";
        }
    }
    if (type_ == TrType::Satellite) {
        const std::string& pos = service.pos();
        loaded_[std::string(POSITION)] = pos.size() > 1 ? pos.substr(0, pos.size() - 1) : "0.0";
        loaded_[std::string(SIDE)] = pos.size() > 1 ? pos.substr(pos.size() - 1) : "E";
    }
    texts_ = loaded_;
}

std::vector<std::string> TransponderDetails::widgets() const {
    std::vector<std::string> names;
    for (const auto& [name, text] : texts_) {
        names.push_back(name);
    }
    return names;
}

std::string TransponderDetails::text(std::string_view widget) const {
    const auto found = texts_.find(widget);
    return found == texts_.end() ? std::string() : found->second;
}

void TransponderDetails::set_text(std::string_view widget, std::string_view text) {
    const auto found = texts_.find(widget);
    if (found == texts_.end()) {
        throw EditError("This transponder has no field " + std::string(widget) + ".");
    }
    found->second = std::string(text);
}

bool TransponderDetails::changed(std::string_view widget) const {
    const auto loaded = loaded_.find(widget);
    return loaded == loaded_.end() || text(widget) != loaded->second;
}

std::vector<std::string> TransponderDetails::choices(std::string_view widget) const {
    if (widget == SIDE) {
        return {"E", "W"};
    }
    if (widget == SYSTEM_BOX && type_ == TrType::Satellite) {
        return {"DVB-S", "DVB-S2"};
    }
    if (widget == SYSTEM_BOX && type_ == TrType::ATSC) {
        return {"ATSC"};
    }
    const auto pick = [&](const Slot& slot) -> std::vector<std::string> {
        switch (slot.kind) {
            case Kind::CODE:
                return texts_of(*slot.saved);
            case Kind::INVERSION:
            case Kind::PILOT:
                return {"Off", "On", "Auto"};
            case Kind::CABLE_SYSTEM:
                return {"ANNEX_A", "ANNEX_C"};
            default:
                return {};
        }
    };
    for (const auto* slots : {&slots_of(type_), &s2_slots(), &multistream_slots()}) {
        for (const auto& slot : *slots) {
            if (slot.widget == widget) {
                return pick(slot);
            }
        }
    }
    return {};
}

std::vector<std::string> TransponderDetails::invalid_widgets() const {
    std::vector<std::string> invalid;
    const bool s2 = type_ == TrType::Satellite && text(SYSTEM_BOX) == "DVB-S2";
    const auto check = [&](const Slot& slot, bool empty_allowed) {
        const std::string value = text(slot.widget);
        if (!changed(slot.widget) || (empty_allowed && value.empty())) {
            return;
        }
        if (!stored_value(slot, value)) {
            invalid.emplace_back(slot.widget);
        }
    };
    if (kind_ == SettingsType::NEUTRINO_MP) {
        for (const auto& n : neutrino_slots()) {
            check(n.slot, false);
        }
    } else {
        for (const auto& slot : slots_of(type_)) {
            check(slot, false);
        }
        if (s2) {
            for (const auto& slot : s2_slots()) {
                check(slot, true);
            }
            for (const auto& slot : multistream_slots()) {
                check(slot, true);
            }
        }
    }
    if (type_ == TrType::Satellite) {
        if (changed(SYSTEM_BOX) && text(SYSTEM_BOX) != "DVB-S" && text(SYSTEM_BOX) != "DVB-S2") {
            invalid.emplace_back(SYSTEM_BOX);
        }
        if ((changed(POSITION) || changed(SIDE)) && !document::position_tenths(text(POSITION), text(SIDE))) {
            invalid.emplace_back(POSITION);
        }
    }
    return invalid;
}

long TransponderDetails::position_tenths() const {
    return document::position_tenths(text(POSITION), text(SIDE)).value_or(0);
}

std::string TransponderDetails::transponder(std::optional<unsigned> tsid,
                                            std::optional<unsigned> onid) const {
    const auto invalid = invalid_widgets();
    if (!invalid.empty()) {
        throw EditError("Error getting transponder parameters!");
    }
    return kind_ == SettingsType::NEUTRINO_MP ? neutrino_text(tsid, onid) : enigma_text();
}

std::string TransponderDetails::enigma_text() const {
    std::vector<std::string> values = stored_;
    // A value the user left as it was keeps its stored text; a changed one, or one the text did
    // not have yet, is written from the field (its fallback when the field is empty).
    const auto put = [&](const Slot& slot) {
        const std::string value = text(slot.widget);
        const bool stored = slot.value <= stored_.size();
        if (stored && !changed(slot.widget)) {
            return;
        }
        if (!stored && value.empty() && values.size() < slot.value) {
            values.resize(slot.value, "0");
            values[slot.value - 1] = slot.fallback;
            return;
        }
        if (values.size() < slot.value) {
            values.resize(slot.value, "0");
        }
        values[slot.value - 1] = value.empty() ? std::string(slot.fallback) : *stored_value(slot, value);
    };
    for (const auto& slot : slots_of(type_)) {
        if (type_ != TrType::Satellite && !changed(slot.widget)) {
            continue;  // a value the text lacks is not added unless the user set it
        }
        put(slot);
    }
    if (type_ == TrType::Satellite) {
        if (values.size() < 7) {
            values.resize(7, "0");
        }
        if (changed(POSITION) || changed(SIDE)) {
            values[4] = std::to_string(position_tenths());
        }
        if (text(SYSTEM_BOX) != "DVB-S2") {
            values.resize(7);
        } else {
            for (const auto& slot : s2_slots()) {
                put(slot);
            }
            const auto& ms = multistream_slots();
            const bool filled = std::all_of(ms.begin(), ms.end(),
                                            [&](const Slot& slot) { return !text(slot.widget).empty(); });
            const bool untouched =
                std::none_of(ms.begin(), ms.end(), [&](const Slot& slot) { return changed(slot.widget); });
            if (filled) {
                for (const auto& slot : ms) {
                    put(slot);
                }
            } else if (!untouched || stored_.size() <= 11) {
                if (values.size() > 14) {
                    // T2-MI data stays; the multistream values before it say "none".
                    const auto none = split(enigma::NO_MULTISTREAM, ":");
                    for (size_t i = 0; i < none.size(); ++i) {
                        values[11 + i] = std::string(none[i]);
                    }
                } else {
                    values.resize(11);
                }
            }
        }
    }
    std::string out = letter_ + " ";
    for (size_t i = 0; i < values.size(); ++i) {
        out.append(i ? ":" : "").append(values[i]);
    }
    return out;
}

std::string TransponderDetails::neutrino_text(std::optional<unsigned> tsid,
                                              std::optional<unsigned> onid) const {
    auto attributes = attributes_;
    for (const auto& [widget, key, slot] : neutrino_slots()) {
        if (changed(widget)) {
            set_attribute(attributes, key, *stored_value(slot, text(widget)));
        }
    }
    if (tsid) {
        set_attribute(attributes, "id", hex4(*tsid));
    }
    if (onid) {
        set_attribute(attributes, "on", hex4(*onid));
    }
    return make_attributes(attributes);
}

TransponderFields TransponderDetails::fields(std::optional<unsigned> tsid,
                                             std::optional<unsigned> onid) const {
    const std::string text = transponder(tsid, onid);
    if (kind_ == SettingsType::NEUTRINO_MP) {
        TransponderFields fields;
        fields.transponder_type = "s";
        const auto attributes = get_attributes(text);
        const auto thousandth = [&](std::string_view key) {
            const auto value = attribute(attributes, key).value_or("");
            const auto number = parse_integer(value);
            return number ? std::to_string(*number / 1000) : value;
        };
        fields.freq = thousandth("frq");
        fields.rate = thousandth("sr");
        fields.pol = code_text(POLARIZATION, attribute(attributes, "pol").value_or("0"));
        fields.fec = code_text(FEC, attribute(attributes, "fec").value_or(""));
        fields.system = system();
        fields.pos = position_text(position_tenths());
        fields.transponder = text;
        return fields;
    }
    // Described as the reader describes it, so that the list shows what a reload would.
    enigma::TransponderMap map;
    map.add("00000000:0000:0000", text);
    return *map.fields(map.find("00000000:0000:0000"));
}

}  // namespace brenvik::document
