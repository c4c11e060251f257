/*
 * Turns one service record into the editable texts of the details dialog and turns those texts
 * back into a record. The constructor parses the record into decimal field texts, held twice:
 * `loaded_` is the baseline and `texts_` is the working copy, and `changed` compares the two.
 * Enigma services are parsed from the colon-separated data line and the comma-separated tail;
 * Neutrino services are parsed from attribute strings. `invalid_fields` checks the texts against
 * the receiver's limits. `service()` refuses to build while anything is invalid, then starts from
 * a copy of the old record and rewrites only the parts whose fields differ from the baseline.
 */
#include "document/service_details.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"
#include "document/entry_texts.h"
#include "document/transponder_codes.h"
#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

// Message thrown by service() when invalid_fields or the transponder's checks report anything.
constexpr const char* VERIFY = "Error. Verify the data!";

// The PID entries and the cache slots they show.
struct PidEntry {
    ServiceField field;
    std::string_view slot;
};
// The slot text is the first four characters of a tail item. The table's order is also the order
// in which the PID entries are written back when the tail is rebuilt.
constexpr PidEntry PID_ENTRIES[] = {
    {ServiceField::VIDEO_PID, "c:00"},    {ServiceField::AUDIO_PID, "c:01"},
    {ServiceField::TELETEXT_PID, "c:02"}, {ServiceField::PCR_PID, "c:03"},
    {ServiceField::AC3_PID, "c:04"},      {ServiceField::BITSTREAM_PID, "c:07"},
    {ServiceField::PCM_PID, "c:08"},
};
// Shown for the user to fill, but the receiver has no slot for them: validated only.
constexpr ServiceField UNSTORED_PIDS[] = {ServiceField::AC3PLUS_PID, ServiceField::AAC_PID,
                                          ServiceField::HE_AAC_PID};

// Identifier entries: decimal digits, never empty, at most the largest value the receiver stores.
struct Identifier {
    ServiceField field;
    // Inclusive upper bound checked by invalid_fields; the lower bound is always 0.
    long long max;
};
// Enigma identifiers include the namespace; the Neutrino table below has no namespace field at
// all.
constexpr Identifier ENIGMA_IDS[] = {
    {ServiceField::SID, 0xFFFF},
    {ServiceField::NAMESPACE, 0xFFFFFFFF},
    {ServiceField::TRANSPONDER_ID, 0xFFFF},
    {ServiceField::NETWORK_ID, 0xFFFF},
    {ServiceField::SERVICE_TYPE, 0xFFFF},
};
constexpr Identifier NEUTRINO_IDS[] = {
    {ServiceField::SID, 0xFFFF},
    {ServiceField::TRANSPONDER_ID, 0xFFFF},
    {ServiceField::NETWORK_ID, 0xFFFF},
    {ServiceField::SERVICE_TYPE, 0xFFFF},
};

// Zero-padded to at least `width` digits: hex(26, 4) gives "001a", and hex(0xC00000, 1, true)
// gives "C00000" because the value is longer than the width.
std::string hex(long long value, int width, bool upper = false) {
    char text[32];
    std::snprintf(text, sizeof text, upper ? "%0*llX" : "%0*llx", width, value);
    return text;
}

// Text that does not parse as a non-negative hex number comes back unchanged, so the field shows
// exactly what the record held: "1a" becomes "26", while "zz" stays "zz".
std::string decimal_of_hex(std::string_view text) {
    const auto value = parse_integer(text, 16);
    return value && *value >= 0 ? std::to_string(*value) : std::string(text);
}

bool is_hex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// "C:" + one to four hex digits, comma-separated; empty (or blank) is valid.
bool is_cas_list(std::string_view text) {
    // A list that is all blank is valid, so an empty field stores no CA entries.
    if (trim(text).empty()) {
        return true;
    }
    for (const auto item : split(text, ",")) {
        // Each item must be "C:" plus one to four hex digits: "C:0B00" passes, while "C:" (size 2)
        // and "C:12345" (size 7) fail.
        if (!item.starts_with("C:") || item.size() < 3 || item.size() > 6 || !is_hex(item.substr(2))) {
            return false;
        }
    }
    return true;
}

// "c:" + two decimal digits + four hex digits, comma-separated; empty (or blank) is valid.
bool is_pid_list(std::string_view text) {
    if (trim(text).empty()) {
        return true;
    }
    for (const auto item : split(text, ",")) {
        // Exactly eight characters, for example "c:051234": "c:", the two-digit slot "05" and the
        // four hex digits "1234".
        if (item.size() != 8 || !item.starts_with("c:") ||
            item.substr(2, 2).find_first_not_of("0123456789") != std::string_view::npos ||
            !is_hex(item.substr(4))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> attribute(std::string_view attributes, std::string_view key) {
    // When a key occurs more than once, the first occurrence wins.
    for (auto& [name, value] : get_attributes(attributes)) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::string with_attributes(std::string_view attributes,
                            const std::vector<std::pair<std::string, std::string>>& values) {
    // Existing keys keep their position and get the new value; keys not yet present are appended
    // at the end, so the other attributes stay in their original order.
    auto all = get_attributes(attributes);
    for (const auto& [key, value] : values) {
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const auto& pair) { return pair.first == key; });
        if (found != all.end()) {
            found->second = value;
        } else {
            all.emplace_back(key, value);
        }
    }
    return make_attributes(all);
}

// No padding: 26 gives "1a". Used where the Neutrino formats store identifiers unpadded.
std::string stripped_lower_hex(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

}  // namespace

ServiceDetails::ServiceDetails(SettingsType kind, const Service& service)
    : transponder(kind, service), kind_(kind), old_(service) {
    // REFERENCE starts out empty so that reference() has an empty fallback at the end of the
    // constructor.
    loaded_[ServiceField::NAME] = std::string(service.service());
    loaded_[ServiceField::PACKAGE] = std::string(service.package());
    loaded_[ServiceField::REFERENCE] = "";
    if (kind == SettingsType::NEUTRINO_MP) {
        // The Neutrino path reads the SID from the ssid and the TSID and ONID from the
        // transponder's "id" and "on" attributes, defaulting to 0. The type comes from the "t"
        // attribute, defaulting to 3. All are converted from hex to decimal.
        loaded_[ServiceField::SID] = decimal_of_hex(service.ssid());
        loaded_[ServiceField::TRANSPONDER_ID] =
            decimal_of_hex(attribute(service.transponder(), "id").value_or("0"));
        loaded_[ServiceField::NETWORK_ID] =
            decimal_of_hex(attribute(service.transponder(), "on").value_or("0"));
        loaded_[ServiceField::SERVICE_TYPE] = decimal_of_hex(attribute(service.data_id(), "t").value_or("3"));
    } else {
        // Example: "0001:00c00000:0002:0003:1:0" gives SID "1", namespace "12582912", TSID "2",
        // ONID "3" and type "1". Missing fields read as empty text.
        const auto fields = split(service.data_id(), ":");
        const auto value_at = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
        loaded_[ServiceField::SID] = decimal_of_hex(value_at(0));
        loaded_[ServiceField::NAMESPACE] = decimal_of_hex(value_at(1));
        loaded_[ServiceField::TRANSPONDER_ID] = decimal_of_hex(value_at(2));
        loaded_[ServiceField::NETWORK_ID] = decimal_of_hex(value_at(3));
        // The service type is taken as it stands, without hex conversion; enigma_service writes it
        // back in decimal.
        loaded_[ServiceField::SERVICE_TYPE] = std::string(value_at(4));

        std::vector<std::string> cas;
        std::vector<std::string> extra;
        for (const auto& pid : PID_ENTRIES) {
            loaded_[pid.field] = "";
        }
        bool package_seen = false;
        for (const auto item : split(service.flags_cas(), ",")) {
            // Only the first "p:" entry is skipped, because the provider comes from
            // service.package(). A second "p:" entry falls through to other_entries_ and is kept
            // as is.
            if (item.starts_with("p:") && !package_seen) {
                package_seen = true;
            } else if (item.starts_with("C:")) {
                cas.emplace_back(item);
            } else if (item.starts_with("c:")) {
                const auto slot = item.substr(0, 4);
                const auto pid = std::find_if(std::begin(PID_ENTRIES), std::end(PID_ENTRIES),
                                              [&](const PidEntry& p) { return p.slot == slot; });
                // A value is taken only if the item is exactly eight characters long with hex
                // digits after the slot.
                const auto value = item.size() == 8 ? parse_integer(item.substr(4), 16) : std::nullopt;
                // Example: "c:011234" sets the audio PID to "4660". An unknown slot, a malformed
                // value or a second item for a slot that is already filled goes to the extra list
                // unchanged.
                if (pid != std::end(PID_ENTRIES) && value && *value >= 0 && is_hex(item.substr(4)) &&
                    loaded_[pid->field].empty()) {
                    loaded_[pid->field] = std::to_string(*value);
                } else {
                    extra.emplace_back(item);
                }
            } else if (item.starts_with("f:") && !flags_entry_) {
                flags_entry_ = std::string(item);
                old_flags_ = parse_flags(item.substr(2)).value_or(0);
            } else if (!item.empty()) {
                // Empty items are dropped, so the rebuilt tail never has empty entries between
                // commas.
                other_entries_.emplace_back(item);
            }
        }
        loaded_[ServiceField::CAS] = join(cas, ",");
        loaded_[ServiceField::EXTRA_PIDS] = join(extra, ",");
        for (const auto field : UNSTORED_PIDS) {
            loaded_[field] = "";
        }
        // For Neutrino these four buttons and their baselines keep their default of false.
        keep = loaded_keep_ = is_keep(old_flags_);
        hide = loaded_hide_ = is_hide(old_flags_);
        use_pids = loaded_pids_ = is_pids(old_flags_);
        is_new = loaded_new_ = brenvik::is_new(old_flags_);
    }
    texts_ = loaded_;
    // Computing the reference from the loaded texts and storing it in both maps means the
    // reference field never reads as changed on load.
    texts_[ServiceField::REFERENCE] = loaded_[ServiceField::REFERENCE] = reference();
}

std::vector<ServiceField> ServiceDetails::form_fields() const {
    std::vector<ServiceField> fields;
    // The keys of texts_ in map order, which is the enum's order. Only fields filled in by the
    // constructor appear, so the list depends on the receiver kind.
    for (const auto& [field, text] : texts_) {
        fields.push_back(field);
    }
    return fields;
}

std::string ServiceDetails::text(ServiceField field) const {
    const auto found = texts_.find(field);
    return found == texts_.end() ? std::string() : found->second;
}

void ServiceDetails::set_text(ServiceField field, std::string_view text) {
    const auto found = texts_.find(field);
    if (found == texts_.end()) {
        // Writing to a field that the constructor did not create for this kind would otherwise add
        // a field silently.
        throw EditError("This service has no such field.");
    }
    found->second = std::string(text);
}

bool ServiceDetails::changed(ServiceField field) const {
    const auto loaded = loaded_.find(field);
    // A field missing from the baseline always counts as changed.
    return loaded == loaded_.end() || text(field) != loaded->second;
}

bool ServiceDetails::identifiers_changed() const {
    for (const auto field : {ServiceField::SID, ServiceField::NAMESPACE, ServiceField::TRANSPONDER_ID,
                             ServiceField::NETWORK_ID, ServiceField::SERVICE_TYPE}) {
        // The contains check skips the namespace, which Neutrino services do not have.
        if (texts_.contains(field) && changed(field)) {
            return true;
        }
    }
    return false;
}

bool ServiceDetails::tail_changed_apart_from_flags() const {
    for (const auto field : {ServiceField::PACKAGE, ServiceField::CAS, ServiceField::EXTRA_PIDS}) {
        if (changed(field)) {
            return true;
        }
    }
    return std::any_of(std::begin(PID_ENTRIES), std::end(PID_ENTRIES),
                       [&](const PidEntry& pid) { return changed(pid.field); });
}

std::vector<ServiceField> ServiceDetails::invalid_fields() const {
    std::vector<ServiceField> invalid;
    // Optional fields may be left empty; a required field fails when empty because it is then not
    // a number in range.
    const auto check_number = [&](ServiceField field, long long max, bool required) {
        const std::string value = text(field);
        if (!required && value.empty()) {
            return;
        }
        if (!typed_in_range(value, Range{0, max})) {
            invalid.push_back(field);
        }
    };
    if (kind_ == SettingsType::NEUTRINO_MP) {
        // The name travels inside an attribute string, whose separators it must not hold.
        if (changed(ServiceField::NAME) && text(ServiceField::NAME).find("_::_") != std::string::npos) {
            invalid.emplace_back(ServiceField::NAME);
        }
        for (const auto& id : NEUTRINO_IDS) {
            check_number(id.field, id.max, true);
        }
    } else {
        // The provider is one entry of the comma-separated tail.
        if (changed(ServiceField::PACKAGE) && text(ServiceField::PACKAGE).find(',') != std::string::npos) {
            invalid.emplace_back(ServiceField::PACKAGE);
        }
        for (const auto& id : ENIGMA_IDS) {
            // Identifiers are required; the PID fields below may stay empty, and an empty PID
            // field writes no entry.
            check_number(id.field, id.max, true);
        }
        for (const auto& pid : PID_ENTRIES) {
            check_number(pid.field, 0xFFFF, false);
        }
        for (const auto field : UNSTORED_PIDS) {
            check_number(field, 0xFFFF, false);
        }
        // Lists as read are written back as read.
        if (changed(ServiceField::CAS) && !is_cas_list(text(ServiceField::CAS))) {
            invalid.emplace_back(ServiceField::CAS);
        }
        if (changed(ServiceField::EXTRA_PIDS) && !is_pid_list(text(ServiceField::EXTRA_PIDS))) {
            invalid.emplace_back(ServiceField::EXTRA_PIDS);
        }
    }
    return invalid;
}

std::vector<TransponderField> ServiceDetails::invalid_transponder_fields() const {
    return edit_transponder ? transponder.invalid_fields() : std::vector<TransponderField>();
}

std::string ServiceDetails::reference() const {
    const auto number = [&](ServiceField field) { return typed_number(text(field)).value_or(0); };
    for (const auto field : {ServiceField::SID, ServiceField::TRANSPONDER_ID, ServiceField::NETWORK_ID,
                             ServiceField::SERVICE_TYPE}) {
        // While any of these is not a number, the reference shown before the edit stays. In the
        // constructor that fallback is the empty text.
        if (!typed_number(text(field))) {
            return text(ServiceField::REFERENCE);
        }
    }
    if (kind_ == SettingsType::NEUTRINO_MP) {
        // Example: TSID 2, ONID 3 and SID 1 give "2" + "0003" + "0001" = "200030001".
        return stripped_lower_hex(number(ServiceField::TRANSPONDER_ID)) +
               hex(number(ServiceField::NETWORK_ID), 4) + hex(number(ServiceField::SID), 4);
    }
    if (!typed_number(text(ServiceField::NAMESPACE))) {
        return text(ServiceField::REFERENCE);
    }
    // Example: type 1, SID 1, TSID 2, ONID 3 and namespace 12582912 give
    // "1:0:1:1:2:3:C00000:0:0:0".
    return "1:0:" + hex(number(ServiceField::SERVICE_TYPE), 1, true) + ":" +
           hex(number(ServiceField::SID), 1, true) + ":" +
           hex(number(ServiceField::TRANSPONDER_ID), 1, true) + ":" +
           hex(number(ServiceField::NETWORK_ID), 1, true) + ":" +
           hex(number(ServiceField::NAMESPACE), 1, true) + ":0:0:0";
}

Service ServiceDetails::service() const {
    if (!valid()) {
        throw EditError(VERIFY);
    }
    return kind_ == SettingsType::NEUTRINO_MP ? neutrino_service() : enigma_service();
}

Service ServiceDetails::enigma_service() const {
    Service made = old_;
    // Dereferencing without a check relies on service() having already passed valid().
    const auto number = [&](ServiceField field) { return *typed_number(text(field)); };
    if (changed(ServiceField::NAME)) {
        made.set_service(clean_name(text(ServiceField::NAME)));
    }
    if (identifiers_changed()) {
        // The service number and any fields after it stay as they were.
        const auto old_fields = split(old_.data_id(), ":");
        // Example: with SID changed to 10, the old line "0001:00c00000:0002:0003:1:0:x" becomes
        // "000a:00c00000:0002:0003:1:0:x".
        std::string line = hex(number(ServiceField::SID), 4) + ":" + hex(number(ServiceField::NAMESPACE), 8) +
                           ":" + hex(number(ServiceField::TRANSPONDER_ID), 4) + ":" +
                           hex(number(ServiceField::NETWORK_ID), 4) + ":" +
                           std::to_string(number(ServiceField::SERVICE_TYPE));
        if (old_fields.size() > 5) {
            for (size_t i = 5; i < old_fields.size(); ++i) {
                line.append(":").append(old_fields[i]);
            }
        } else {
            // A line that had only five fields, or fewer, gets ":0" as its sixth field.
            line.append(":0");
        }
        const std::string fav_id = enigma_fav_id(line);
        const std::string type = std::to_string(number(ServiceField::SERVICE_TYPE));
        made.set_data_id(line);
        made.set_fav_id(fav_id);
        made.set_ssid(hex(number(ServiceField::SID), 4));
        made.set_picon_id(enigma_picon_id(enigma_reference(type, fav_id).value_or(fav_id)));
        made.set_service_type(code_text(SERVICE_TYPE, type).value_or("Data"));
    }
    const bool flags_changed =
        keep != loaded_keep_ || hide != loaded_hide_ || use_pids != loaded_pids_ || is_new != loaded_new_;
    std::optional<std::string> flags_entry = flags_entry_;
    if (flags_changed) {
        // Bits the dialog does not show stay set.
        constexpr unsigned SHOWN = 0x01 | 0x02 | 0x04 | 0x40;
        // The four bits cleared here are set again from the buttons; every other bit of the old
        // flags value carries over.
        unsigned flags = old_flags_ & ~SHOWN;
        flags |= keep ? static_cast<unsigned>(Flag::KEEP) : 0;
        flags |= hide ? static_cast<unsigned>(Flag::HIDE) : 0;
        flags |= use_pids ? static_cast<unsigned>(Flag::PIDS) : 0;
        flags |= is_new ? static_cast<unsigned>(Flag::NEW) : 0;
        // A flags value of 0 writes no flags entry at all, so the old entry is removed.
        flags_entry = flags ? std::optional("f:" + hex(flags, 2)) : std::nullopt;
    }
    if (flags_changed && !tail_changed_apart_from_flags()) {
        // Only the flags entry changes, in its place; the rest of the tail stays as it was.
        std::vector<std::string> tail;
        bool placed = false;
        // The first item equal to the old flags entry is replaced, or dropped when the new value
        // is 0. When there was no old entry, the new one is appended at the end.
        for (const auto item : split(old_.flags_cas(), ",")) {
            if (!placed && flags_entry_ && item == *flags_entry_) {
                placed = true;
                if (flags_entry) {
                    tail.push_back(*flags_entry);
                }
            } else {
                tail.emplace_back(item);
            }
        }
        if (!placed && flags_entry) {
            tail.push_back(*flags_entry);
        }
        made.set_flags_cas(join(tail, ","));
        made.hide = hide;
    } else if (flags_changed || tail_changed_apart_from_flags()) {
        const std::string package = clean_name(text(ServiceField::PACKAGE));
        // The provider entry is always written, even when the provider is empty.
        std::vector<std::string> tail = {"p:" + package};
        const std::string cas(trim(text(ServiceField::CAS)));
        if (!cas.empty()) {
            tail.push_back(cas);
        }
        for (const auto& pid : PID_ENTRIES) {
            if (const auto value = text(pid.field); !value.empty()) {
                tail.push_back(std::string(pid.slot) + hex(*typed_number(value), 4));
            }
        }
        const std::string extra(trim(text(ServiceField::EXTRA_PIDS)));
        if (!extra.empty()) {
            tail.push_back(extra);
        }
        tail.insert(tail.end(), other_entries_.begin(), other_entries_.end());
        if (flags_entry) {
            tail.push_back(*flags_entry);
        }
        made.set_flags_cas(join(tail, ","));
        made.set_package(package);
        made.coded = !cas.empty();
        made.hide = hide;
    }
    if (edit_transponder) {
        // Replaces the transponder with one rebuilt from the edited transponder fields.
        made.on_transponder = transponder.fields();
    }
    return made;
}

Service ServiceDetails::neutrino_service() const {
    Service made = old_;
    const auto number = [&](ServiceField field) { return *typed_number(text(field)); };
    std::vector<std::pair<std::string, std::string>> attributes;
    if (changed(ServiceField::NAME)) {
        made.set_service(clean_name(text(ServiceField::NAME)));
        // Each changed field adds one attribute. They are applied together below, so an edit to a
        // single attribute leaves the rest of the data string untouched.
        attributes.emplace_back("n", std::string(made.service()));
    }
    const bool sid_changed = changed(ServiceField::SID);
    const bool tsid_changed = changed(ServiceField::TRANSPONDER_ID);
    const bool onid_changed = changed(ServiceField::NETWORK_ID);
    if (changed(ServiceField::SERVICE_TYPE)) {
        const long long type = number(ServiceField::SERVICE_TYPE);
        // Stored as unpadded hex: a type of 1 is written as "1".
        attributes.emplace_back("t", stripped_lower_hex(type));
        made.set_service_type(code_text(SERVICE_TYPE, std::to_string(type)).value_or("Data"));
    }
    if (sid_changed) {
        attributes.emplace_back("i", hex(number(ServiceField::SID), 4));
        made.set_ssid(hex(number(ServiceField::SID), 4));
    }
    // The system attribute is written only when it differs from the old one, which defaults to
    // DVB-S.
    if (edit_transponder && transponder.system() != old_.system().value_or("DVB-S")) {
        attributes.emplace_back("s", get_key_by_value(SYSTEM, transponder.system()).value_or("0"));
    }
    if (!attributes.empty()) {
        made.set_data_id(with_attributes(old_.data_id(), attributes));
    }
    // Only changed values are passed, as nullopt otherwise, so the transponder builder gets a TSID
    // or ONID only when the user edited it.
    const auto tsid = tsid_changed
                          ? std::optional(static_cast<unsigned>(number(ServiceField::TRANSPONDER_ID)))
                          : std::nullopt;
    const auto onid =
        onid_changed ? std::optional(static_cast<unsigned>(number(ServiceField::NETWORK_ID))) : std::nullopt;
    if (edit_transponder || tsid || onid) {
        made.on_transponder = transponder.fields(tsid, onid);
        if (edit_transponder) {
            // Editing the transponder also rewrites the orbital position attribute, in tenths, in
            // the service's own attribute string.
            made.set_flags_cas(with_attributes(
                old_.flags_cas(), {{"position", std::to_string(transponder.position_tenths())}}));
        }
    }
    if (sid_changed || tsid_changed || onid_changed) {
        // Example: TSID 2, ONID 3 and SID 1 give the key "2:3:1".
        const std::string key = stripped_lower_hex(number(ServiceField::TRANSPONDER_ID)) + ":" +
                                stripped_lower_hex(number(ServiceField::NETWORK_ID)) + ":" +
                                stripped_lower_hex(number(ServiceField::SID));
        made.set_fav_id(key);
        made.set_picon_id(reference() + ".png");
    }
    return made;
}

}  // namespace brenvik::document
