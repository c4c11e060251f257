/*
 * Loads one service's transponder into editable field texts and writes the edited texts back. An
 * Enigma2 transponder text is a letter, a space and ':'-separated values. Slot tables say which
 * value, counted from 1, each field shows and how it converts: divided by a thousand, through a
 * code table, as a named value, or as a checked number. A Neutrino satellite transponder is an
 * attribute list, read through neutrino_slots. The constructor fills loaded_ and copies it to
 * texts_. set_text edits texts_, changed compares it with loaded_, and invalid_fields checks only
 * changed fields. transponder and fields build the result, throwing while any field is invalid;
 * values left as loaded keep their stored text.
 */
#include "document/transponder_details.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"
#include "formats/enigma/transponder_index.h"
#include "model/code_tables.h"
#include "model/identifiers.h"
#include "model/positions.h"

namespace brenvik::document {
namespace {

using Field = TransponderField;

// How a slot's stored value becomes its shown text and back. This is chosen per slot, not per
// field.
enum class Kind { THOUSANDS, CODE, INVERSION, PILOT, CABLE_SYSTEM, NUMBER };

// One field and the transponder value it shows (counted from 1 after the type letter).
struct Slot {
    Field field;
    size_t value;
    Kind kind;
    const CodeTable* codes = nullptr;  // CODE: the table a code is shown and saved by
    Range range{};                     // NUMBER: what the receiver keeps
    const char* fallback = "0";        // written when a value the text lacks is needed
};

// Shown divided by 1000 and stored multiplied by 1000.
Slot thousands(Field field, size_t value) {
    return {field, value, Kind::THOUSANDS};
}
// The table comes from field_codes for the given type and field, so a field with no table leaves
// codes null.
Slot code(TrType type, Field field, size_t value, const char* fallback = "0") {
    return {field, value, Kind::CODE, field_codes(type, field), {}, fallback};
}
Slot number(Field field, size_t value, const Range& range, const char* fallback = "0") {
    return {field, value, Kind::NUMBER, nullptr, range, fallback};
}
// Inversion writes "2" as its fallback instead of "0".
Slot inversion(size_t value) {
    return {Field::INVERSION, value, Kind::INVERSION, nullptr, {}, "2"};
}

const std::vector<Slot>& satellite_slots() {
    // Value 5 has no slot because it takes the position from the POSITION and SIDE fields. Value 7
    // has no slot either and keeps its text, or "0" when it is added.
    static const std::vector<Slot> slots = {
        thousands(Field::FREQUENCY, 1),
        thousands(Field::SYMBOL_RATE, 2),
        code(TrType::Satellite, Field::POLARIZATION, 3),
        code(TrType::Satellite, Field::FEC, 4),
        inversion(6),
    };
    return slots;
}

// DVB-S2 values 8 to 11, then the multistream values 12 to 14. The receiver reads the delivery
// system from value 8 (1 for DVB-S2): a transponder turned into a DVB-S2 one gets 1 there.
const std::vector<Slot>& s2_slots() {
    static const std::vector<Slot> slots = {
        number(Field::FLAG, 8, STORED_VALUES, "1"),
        code(TrType::Satellite, Field::MODULATION, 9, "2"),
        code(TrType::Satellite, Field::ROLL_OFF, 10),
        {Field::PILOT, 11, Kind::PILOT, nullptr, {}, "2"},
    };
    return slots;
}

const std::vector<Slot>& multistream_slots() {
    static const std::vector<Slot> slots = {
        number(Field::STREAM_ID, 12, STREAM_IDS),
        number(Field::PLS_CODE, 13, PLS_CODES),
        code(TrType::Satellite, Field::PLS_MODE, 14),
    };
    return slots;
}

const std::vector<Slot>& terrestrial_slots() {
    static const std::vector<Slot> slots = {
        thousands(Field::FREQUENCY, 1),
        code(TrType::Terrestrial, Field::BANDWIDTH, 2),
        code(TrType::Terrestrial, Field::FEC, 3),
        code(TrType::Terrestrial, Field::CODE_RATE_LP, 4),
        code(TrType::Terrestrial, Field::MODULATION, 5),
        code(TrType::Terrestrial, Field::TRANSMISSION_MODE, 6),
        code(TrType::Terrestrial, Field::GUARD_INTERVAL, 7),
        code(TrType::Terrestrial, Field::HIERARCHY, 8),
        inversion(9),
        // Value 10 holds the transponder's flags; the receiver reads the system from value 11.
        code(TrType::Terrestrial, Field::SYSTEM, 11),
    };
    return slots;
}

const std::vector<Slot>& cable_slots() {
    static const std::vector<Slot> slots = {
        thousands(Field::FREQUENCY, 1),
        thousands(Field::SYMBOL_RATE, 2),
        inversion(3),
        code(TrType::Cable, Field::MODULATION, 4),
        code(TrType::Cable, Field::FEC, 5),
        // As for terrestrial transponders, value 6 holds the flags and value 7 the system.
        {Field::SYSTEM, 7, Kind::CABLE_SYSTEM},
    };
    return slots;
}

const std::vector<Slot>& atsc_slots() {
    static const std::vector<Slot> slots = {
        thousands(Field::FREQUENCY, 1),
        inversion(2),
        code(TrType::ATSC, Field::MODULATION, 3),
    };
    return slots;
}

// Satellite, and any value not listed, falls back to the satellite slots.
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

std::string shown(const Slot& slot, std::string_view stored) {
    switch (slot.kind) {
        case Kind::THOUSANDS: {
            const auto value = parse_integer(stored);
            if (!value) {
                // A stored value that does not parse is shown as it is.
                return std::string(stored);
            }
            // This is floor division: 11727000 shows as 11727, 1500 as 1 and -1500 as -2.
            return std::to_string(*value >= 0 ? *value / 1000 : -((-*value + 999) / 1000));
        }
        case Kind::CODE:
            // A code missing from the table shows as empty text.
            return code_text(*slot.codes, stored).value_or("");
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
                // A value that system_cable_from_text rejects with invalid_argument shows as
                // empty.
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
            if (!typed_in_range(text, STORED_THOUSANDS)) {
                return std::nullopt;
            }
            // The number is re-emitted without leading zeros, so "011727" is stored as "11727000".
            // STORED_THOUSANDS keeps the product within an int.
            return std::to_string(*typed_number(text)) + "000";
        }
        case Kind::CODE:
            return get_key_by_value(*slot.codes, text);
        case Kind::INVERSION:
            return get_value_by_name("Inversion", text);
        case Kind::PILOT:
            return get_value_by_name("Pilot", text);
        case Kind::CABLE_SYSTEM:
            return get_value_by_name("SystemCable", text);
        case Kind::NUMBER:
            if (!typed_in_range(text, slot.range)) {
                return std::nullopt;
            }
            return std::to_string(*typed_number(text));
    }
    return std::nullopt;
}

std::string hex4(unsigned value) {
    char text[16];
    // Lower-case hex padded to four digits: 1 gives "0001", and 0x1abcd gives "1abcd".
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::optional<std::string> attribute(const std::vector<std::pair<std::string, std::string>>& attributes,
                                     std::string_view key) {
    // The first attribute with the name wins.
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

void set_attribute(std::vector<std::pair<std::string, std::string>>& attributes, std::string_view key,
                   std::string value) {
    // Replaces the first attribute with the name, or appends one at the end.
    for (auto& [name, stored] : attributes) {
        if (name == key) {
            stored = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::string(key), std::move(value));
}

// The Neutrino transponder attributes the satellite fields show.
struct NeutrinoSlot {
    std::string_view attribute;
    Slot slot;
};
const std::vector<NeutrinoSlot>& neutrino_slots() {
    // The value numbers are unused here, because Neutrino values are found by attribute name.
    static const std::vector<NeutrinoSlot> slots = {
        {"frq", thousands(Field::FREQUENCY, 0)},
        {"sr", thousands(Field::SYMBOL_RATE, 0)},
        {"pol", code(TrType::Satellite, Field::POLARIZATION, 0)},
        {"fec", code(TrType::Satellite, Field::FEC, 0)},
        {"inv", inversion(0)},
    };
    return slots;
}

}  // namespace

TransponderDetails::TransponderDetails(SettingsType kind, const Service& service) : kind_(kind) {
    // A type tr_type_from_text cannot read throws before anything is loaded. So does any type
    // other than satellite for Neutrino.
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
        for (const auto& [key, slot] : neutrino_slots()) {
            const auto value = attribute(attributes_, key);
            // An absent attribute is shown from a default: "2" for inv, "0" for pol, and empty
            // text otherwise.
            loaded_[slot.field] = shown(slot, value.value_or(key == "inv" ? "2" : key == "pol" ? "0" : ""));
        }
        loaded_[Field::SYSTEM] = service.system().value_or("DVB-S");
    } else {
        const std::string_view text = service.transponder();
        const auto space = text.find(' ');
        // The letter is everything before the first space. With no space, the whole text is the
        // letter and there are no values.
        letter_ = std::string(text.substr(0, space));
        if (space != std::string_view::npos) {
            for (const auto value : split(text.substr(space + 1), ":")) {
                stored_.emplace_back(value);
            }
        }
        const auto load = [&](const std::vector<Slot>& slots) {
            for (const auto& slot : slots) {
                loaded_[slot.field] =
                    slot.value <= stored_.size() ? shown(slot, stored_[slot.value - 1]) : "";
            }
        };
        load(slots_of(type_));
        if (type_ == TrType::Satellite) {
            // More than seven values means a DVB-S2 transponder.
            const bool s2 = stored_.size() > 7;
            loaded_[Field::SYSTEM] = s2 ? "DVB-S2" : "DVB-S";
            load(s2_slots());
            load(multistream_slots());
            // stored_[11] is value 12, the stream id.
            if (stored_.size() >= 14 && stored_[11] == "-1") {
                // The "no multistream" values written before T2-MI data.
                for (const auto& slot : multistream_slots()) {
                    loaded_[slot.field] = "";
                }
            }
        } else if (type_ == TrType::ATSC) {
            loaded_[Field::SYSTEM] = "ATSC";
        }
    }
    if (type_ == TrType::Satellite) {
        // A position that cannot be read is loaded as position 0.
        const auto position = position_parts(position_from_text(service.pos()).value_or(0));
        loaded_[Field::POSITION] = degrees_text(position.degrees);
        loaded_[Field::SIDE] = position.west ? "W" : "E";
    }
    // Because texts_ starts as a copy, no field counts as changed until set_text. texts_'s keys
    // are also the form's field list.
    texts_ = loaded_;
}

std::vector<TransponderField> TransponderDetails::form_fields() const {
    std::vector<TransponderField> fields;
    // Every loaded field is listed, including empty ones.
    for (const auto& [field, text] : texts_) {
        fields.push_back(field);
    }
    return fields;
}

std::string TransponderDetails::text(TransponderField field) const {
    const auto found = texts_.find(field);
    return found == texts_.end() ? std::string() : found->second;
}

void TransponderDetails::set_text(TransponderField field, std::string_view text) {
    const auto found = texts_.find(field);
    // Only fields the constructor loaded can be set.
    if (found == texts_.end()) {
        throw EditError("This transponder has no such field.");
    }
    found->second = std::string(text);
}

bool TransponderDetails::changed(TransponderField field) const {
    const auto loaded = loaded_.find(field);
    // A field that was never loaded counts as changed.
    return loaded == loaded_.end() || text(field) != loaded->second;
}

std::vector<std::string> TransponderDetails::choices(TransponderField field) const {
    return field_choices(type_, field);
}

std::vector<TransponderField> TransponderDetails::invalid_fields() const {
    std::vector<TransponderField> invalid;
    // S2 and multistream fields are checked only while the system text is DVB-S2.
    const bool s2 = type_ == TrType::Satellite && text(Field::SYSTEM) == "DVB-S2";
    const auto check = [&](const Slot& slot, bool empty_allowed) {
        const std::string value = text(slot.field);
        // Unchanged fields are never reported, even when their stored text could not be shown. S2
        // and multistream fields may also be emptied.
        if (!changed(slot.field) || (empty_allowed && value.empty())) {
            return;
        }
        if (!stored_value(slot, value)) {
            invalid.push_back(slot.field);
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
        // The system text must be a value of the SYSTEM table.
        if (changed(Field::SYSTEM) && !get_key_by_value(brenvik::SYSTEM, text(Field::SYSTEM))) {
            invalid.push_back(Field::SYSTEM);
        }
        // Position and side are checked together, and a failure is reported on POSITION.
        if ((changed(Field::POSITION) || changed(Field::SIDE)) &&
            !brenvik::position_tenths(text(Field::POSITION), text(Field::SIDE))) {
            invalid.push_back(Field::POSITION);
        }
    }
    return invalid;
}

long TransponderDetails::position_tenths() const {
    // Gives 0 when the texts do not parse. transponder checks them before this is used.
    return brenvik::position_tenths(text(Field::POSITION), text(Field::SIDE)).value_or(0);
}

std::string TransponderDetails::transponder(std::optional<unsigned> tsid,
                                            std::optional<unsigned> onid) const {
    // Throwing here means the writers below can dereference stored_value for every changed field.
    // tsid and onid are used only for Neutrino.
    if (!invalid_fields().empty()) {
        throw EditError("Error getting transponder parameters!");
    }
    return kind_ == SettingsType::NEUTRINO_MP ? neutrino_text(tsid, onid) : enigma_text();
}

std::string TransponderDetails::enigma_text() const {
    std::vector<std::string> values = stored_;
    // A value the user left as it was keeps its stored text; a changed one, or one the text did
    // not have yet, is written from the field (its fallback when the field is empty).
    const auto put = [&](const Slot& slot) {
        const std::string value = text(slot.field);
        const bool stored = slot.value <= stored_.size();
        if (stored && !changed(slot.field)) {
            return;
        }
        // A value the text lacked and the user left empty is added only while values is still too
        // short. The gap is filled with "0" and the value gets the slot's fallback. For example, a
        // seven-value DVB-S transponder switched to DVB-S2 gets "1" at value 8 and "2" at value 9.
        if (!stored && value.empty() && values.size() < slot.value) {
            values.resize(slot.value, "0");
            values[slot.value - 1] = slot.fallback;
            return;
        }
        if (values.size() < slot.value) {
            values.resize(slot.value, "0");
        }
        // An emptied field writes its fallback. Otherwise the field's stored form is written,
        // which invalid_fields has already accepted.
        values[slot.value - 1] = value.empty() ? std::string(slot.fallback) : *stored_value(slot, value);
    };
    for (const auto& slot : slots_of(type_)) {
        if (type_ != TrType::Satellite && !changed(slot.field)) {
            continue;  // a value the text lacks is not added unless the user set it
        }
        put(slot);
    }
    if (type_ == TrType::Satellite) {
        // A satellite text always gets at least seven values, so that value 5 can take the
        // position.
        if (values.size() < 7) {
            values.resize(7, "0");
        }
        if (changed(Field::POSITION) || changed(Field::SIDE)) {
            // The position is written in tenths at value 5, but only when position or side
            // changed.
            values[4] = std::to_string(position_tenths());
        }
        if (text(Field::SYSTEM) != "DVB-S2") {
            // Any system other than DVB-S2 cuts the text to seven values, dropping the S2 values,
            // the multistream values and anything after them.
            values.resize(7);
        } else {
            for (const auto& slot : s2_slots()) {
                put(slot);
            }
            const auto& ms = multistream_slots();
            // The multistream values are written only when all three fields have text. Otherwise,
            // if the user touched them or the text had eleven values or fewer, they are cut or
            // marked as none. Untouched values that were read stay as they are.
            const bool filled = std::all_of(ms.begin(), ms.end(),
                                            [&](const Slot& slot) { return !text(slot.field).empty(); });
            const bool untouched =
                std::none_of(ms.begin(), ms.end(), [&](const Slot& slot) { return changed(slot.field); });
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
    // The output is the letter, one space, then the values joined by ':'.
    std::string out = letter_ + " ";
    for (size_t i = 0; i < values.size(); ++i) {
        out.append(i ? ":" : "").append(values[i]);
    }
    return out;
}

std::string TransponderDetails::neutrino_text(std::optional<unsigned> tsid,
                                              std::optional<unsigned> onid) const {
    // Starting from the attributes as read keeps the ones no field shows. set_attribute adds any
    // that were missing.
    auto attributes = attributes_;
    for (const auto& [key, slot] : neutrino_slots()) {
        if (changed(slot.field)) {
            set_attribute(attributes, key, *stored_value(slot, text(slot.field)));
        }
    }
    if (tsid) {
        // tsid and onid are written as lower-case hex of at least four digits.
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
        // Neutrino frq and sr are divided by 1000, truncating. A value that does not parse is kept
        // as text.
        const auto thousandth = [&](std::string_view key) {
            const auto value = attribute(attributes, key).value_or("");
            const auto number = parse_integer(value);
            return number ? std::to_string(*number / 1000) : value;
        };
        fields.freq = thousandth("frq");
        fields.rate = thousandth("sr");
        // pol is read with "0" as its default when missing.
        fields.pol = code_text(POLARIZATION, attribute(attributes, "pol").value_or("0"));
        fields.fec = code_text(FEC, attribute(attributes, "fec").value_or(""));
        fields.system = system();
        fields.pos = position_text(position_tenths());
        fields.transponder = text;
        return fields;
    }
    // Described as the reader describes it, so that the list shows what a reload would.
    enigma::TransponderMap map;
    // The text goes into a one-entry TransponderMap, and the fields of that same entry are
    // returned.
    map.add("00000000:0000:0000", text);
    return *map.fields(map.find("00000000:0000:0000"));
}

}  // namespace brenvik::document
