#include "document/service_details.h"

#include <algorithm>
#include <cstdio>

#include "base/errors.h"
#include "base/text.h"
#include "document/entry_texts.h"
#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"

namespace brenvik::document {
namespace {

constexpr const char* VERIFY = "Error. Verify the data!";

// The PID entries and the cache slots they show.
struct PidEntry {
    std::string_view entry;
    std::string_view slot;
};
constexpr PidEntry PID_ENTRIES[] = {
    {"video_pid_entry", "c:00"}, {"audio_pid_entry", "c:01"}, {"teletext_pid_entry", "c:02"},
    {"pcr_pid_entry", "c:03"},   {"ac3_pid_entry", "c:04"},   {"bitstream_entry", "c:07"},
    {"pcm_entry", "c:08"},
};
// Shown for the user to fill, but the receiver has no slot for them: validated only.
constexpr std::string_view UNSTORED_PIDS[] = {"ac3plus_pid_entry", "acc_pid_entry", "he_acc_pid_entry"};

// Identifier entries: decimal digits, never empty, at most the largest value the receiver stores.
struct Identifier {
    std::string_view entry;
    long long max;
};
constexpr Identifier ENIGMA_IDS[] = {
    {"sid_entry", 0xFFFF},        {"namespace_entry", 0xFFFFFFFF}, {"transponder_id_entry", 0xFFFF},
    {"network_id_entry", 0xFFFF}, {"srv_type_entry", 0xFFFF},
};
constexpr Identifier NEUTRINO_IDS[] = {
    {"sid_entry", 0xFFFF},
    {"transponder_id_entry", 0xFFFF},
    {"network_id_entry", 0xFFFF},
    {"srv_type_entry", 0xFFFF},
};

std::optional<long long> digits(std::string_view text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return parse_integer(text);
}

std::string hex(long long value, int width, bool upper = false) {
    char text[32];
    std::snprintf(text, sizeof text, upper ? "%0*llX" : "%0*llx", width, value);
    return text;
}

std::string decimal_of_hex(std::string_view text) {
    const auto value = parse_integer(text, 16);
    return value && *value >= 0 ? std::to_string(*value) : std::string(text);
}

bool is_hex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// "C:" + one to four hex digits, comma-separated; empty (or blank) is valid.
bool is_cas_list(std::string_view text) {
    if (trim(text).empty()) {
        return true;
    }
    for (const auto item : split(text, ",")) {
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
        if (item.size() != 8 || !item.starts_with("c:") ||
            item.substr(2, 2).find_first_not_of("0123456789") != std::string_view::npos ||
            !is_hex(item.substr(4))) {
            return false;
        }
    }
    return true;
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out.append(out.empty() ? "" : ",").append(item);
    }
    return out;
}

std::optional<std::string> attribute(std::string_view attributes, std::string_view key) {
    for (auto& [name, value] : get_attributes(attributes)) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

std::string with_attributes(std::string_view attributes,
                            const std::vector<std::pair<std::string, std::string>>& values) {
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

std::string stripped_lower_hex(long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

}  // namespace

ServiceDetails::ServiceDetails(SettingsType kind, const Service& service)
    : transponder(kind, service), kind_(kind), old_(service) {
    loaded_["name_entry"] = std::string(service.service());
    loaded_["package_entry"] = std::string(service.package());
    loaded_["reference_entry"] = "";
    if (kind == SettingsType::NEUTRINO_MP) {
        loaded_["sid_entry"] = decimal_of_hex(service.ssid());
        loaded_["transponder_id_entry"] =
            decimal_of_hex(attribute(service.transponder(), "id").value_or("0"));
        loaded_["network_id_entry"] = decimal_of_hex(attribute(service.transponder(), "on").value_or("0"));
        loaded_["srv_type_entry"] = decimal_of_hex(attribute(service.data_id(), "t").value_or("3"));
    } else {
        const auto fields = split(service.data_id(), ":");
        const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
        loaded_["sid_entry"] = decimal_of_hex(field(0));
        loaded_["namespace_entry"] = decimal_of_hex(field(1));
        loaded_["transponder_id_entry"] = decimal_of_hex(field(2));
        loaded_["network_id_entry"] = decimal_of_hex(field(3));
        loaded_["srv_type_entry"] = std::string(field(4));

        std::vector<std::string> cas;
        std::vector<std::string> extra;
        for (const auto& pid : PID_ENTRIES) {
            loaded_[std::string(pid.entry)] = "";
        }
        bool package_seen = false;
        for (const auto item : split(service.flags_cas(), ",")) {
            if (item.starts_with("p:") && !package_seen) {
                package_seen = true;
            } else if (item.starts_with("C:")) {
                cas.emplace_back(item);
            } else if (item.starts_with("c:")) {
                const auto slot = item.substr(0, 4);
                const auto pid = std::find_if(std::begin(PID_ENTRIES), std::end(PID_ENTRIES),
                                              [&](const PidEntry& p) { return p.slot == slot; });
                const auto value = item.size() == 8 ? parse_integer(item.substr(4), 16) : std::nullopt;
                if (pid != std::end(PID_ENTRIES) && value && *value >= 0 && is_hex(item.substr(4)) &&
                    loaded_[std::string(pid->entry)].empty()) {
                    loaded_[std::string(pid->entry)] = std::to_string(*value);
                } else {
                    extra.emplace_back(item);
                }
            } else if (item.starts_with("f:") && !flags_entry_) {
                flags_entry_ = std::string(item);
                old_flags_ = parse_flags(item.substr(2)).value_or(0);
            } else if (!item.empty()) {
                other_entries_.emplace_back(item);
            }
        }
        loaded_["cas_entry"] = join(cas);
        loaded_["extra_pids_entry"] = join(extra);
        for (const auto entry : UNSTORED_PIDS) {
            loaded_[std::string(entry)] = "";
        }
        keep = loaded_keep_ = is_keep(old_flags_);
        hide = loaded_hide_ = is_hide(old_flags_);
        use_pids = loaded_pids_ = is_pids(old_flags_);
        is_new = loaded_new_ = brenvik::is_new(old_flags_);
    }
    texts_ = loaded_;
    texts_["reference_entry"] = loaded_["reference_entry"] = reference();
}

std::vector<std::string> ServiceDetails::entries() const {
    std::vector<std::string> names;
    for (const auto& [name, text] : texts_) {
        names.push_back(name);
    }
    return names;
}

std::string ServiceDetails::text(std::string_view entry) const {
    const auto found = texts_.find(entry);
    return found == texts_.end() ? std::string() : found->second;
}

void ServiceDetails::set_text(std::string_view entry, std::string_view text) {
    const auto found = texts_.find(entry);
    if (found == texts_.end()) {
        throw EditError("This service has no field " + std::string(entry) + ".");
    }
    found->second = std::string(text);
}

bool ServiceDetails::changed(std::string_view entry) const {
    const auto loaded = loaded_.find(entry);
    return loaded == loaded_.end() || text(entry) != loaded->second;
}

bool ServiceDetails::identifiers_changed() const {
    for (const auto* ids :
         {"sid_entry", "namespace_entry", "transponder_id_entry", "network_id_entry", "srv_type_entry"}) {
        if (texts_.contains(std::string_view(ids)) && changed(ids)) {
            return true;
        }
    }
    return false;
}

bool ServiceDetails::tail_changed_apart_from_flags() const {
    for (const auto* entry : {"package_entry", "cas_entry", "extra_pids_entry"}) {
        if (changed(entry)) {
            return true;
        }
    }
    return std::any_of(std::begin(PID_ENTRIES), std::end(PID_ENTRIES),
                       [&](const PidEntry& pid) { return changed(pid.entry); });
}

std::vector<std::string> ServiceDetails::invalid_entries() const {
    std::vector<std::string> invalid;
    const auto check_number = [&](std::string_view entry, long long max, bool required) {
        const std::string value = text(entry);
        if (!required && value.empty()) {
            return;
        }
        const auto number = digits(value);
        if (!number || *number > max) {
            invalid.emplace_back(entry);
        }
    };
    if (kind_ == SettingsType::NEUTRINO_MP) {
        // The name travels inside an attribute string, whose separators it must not hold.
        if (changed("name_entry") && text("name_entry").find("_::_") != std::string::npos) {
            invalid.emplace_back("name_entry");
        }
        for (const auto& id : NEUTRINO_IDS) {
            check_number(id.entry, id.max, true);
        }
    } else {
        // The provider is one entry of the comma-separated tail.
        if (changed("package_entry") && text("package_entry").find(',') != std::string::npos) {
            invalid.emplace_back("package_entry");
        }
        for (const auto& id : ENIGMA_IDS) {
            check_number(id.entry, id.max, true);
        }
        for (const auto& pid : PID_ENTRIES) {
            check_number(pid.entry, 0xFFFF, false);
        }
        for (const auto entry : UNSTORED_PIDS) {
            check_number(entry, 0xFFFF, false);
        }
        // Lists as read are written back as read.
        if (changed("cas_entry") && !is_cas_list(text("cas_entry"))) {
            invalid.emplace_back("cas_entry");
        }
        if (changed("extra_pids_entry") && !is_pid_list(text("extra_pids_entry"))) {
            invalid.emplace_back("extra_pids_entry");
        }
    }
    if (edit_transponder) {
        for (auto& widget : transponder.invalid_widgets()) {
            invalid.push_back(std::move(widget));
        }
    }
    return invalid;
}

std::string ServiceDetails::reference() const {
    const auto number = [&](std::string_view entry) { return digits(text(entry)).value_or(0); };
    for (const auto* entry : {"sid_entry", "transponder_id_entry", "network_id_entry", "srv_type_entry"}) {
        if (!digits(text(entry))) {
            return text("reference_entry");
        }
    }
    if (kind_ == SettingsType::NEUTRINO_MP) {
        return stripped_lower_hex(number("transponder_id_entry")) + hex(number("network_id_entry"), 4) +
               hex(number("sid_entry"), 4);
    }
    if (!digits(text("namespace_entry"))) {
        return text("reference_entry");
    }
    return "1:0:" + hex(number("srv_type_entry"), 1, true) + ":" + hex(number("sid_entry"), 1, true) + ":" +
           hex(number("transponder_id_entry"), 1, true) + ":" + hex(number("network_id_entry"), 1, true) +
           ":" + hex(number("namespace_entry"), 1, true) + ":0:0:0";
}

Service ServiceDetails::service() const {
    if (!invalid_entries().empty()) {
        throw EditError(VERIFY);
    }
    return kind_ == SettingsType::NEUTRINO_MP ? neutrino_service() : enigma_service();
}

Service ServiceDetails::enigma_service() const {
    Service made = old_;
    const auto number = [&](std::string_view entry) { return *digits(text(entry)); };
    if (changed("name_entry")) {
        made.set_service(clean_name(text("name_entry")));
    }
    if (identifiers_changed()) {
        // The service number and any fields after it stay as they were.
        const auto old_fields = split(old_.data_id(), ":");
        std::string line = hex(number("sid_entry"), 4) + ":" + hex(number("namespace_entry"), 8) + ":" +
                           hex(number("transponder_id_entry"), 4) + ":" + hex(number("network_id_entry"), 4) +
                           ":" + std::to_string(number("srv_type_entry"));
        if (old_fields.size() > 5) {
            for (size_t i = 5; i < old_fields.size(); ++i) {
                line.append(":").append(old_fields[i]);
            }
        } else {
            line.append(":0");
        }
        const std::string fav_id = enigma_fav_id(line);
        const std::string type = std::to_string(number("srv_type_entry"));
        made.set_data_id(line);
        made.set_fav_id(fav_id);
        made.set_ssid(hex(number("sid_entry"), 4));
        made.set_picon_id(enigma_picon_id(enigma_reference(type, fav_id).value_or(fav_id)));
        made.set_service_type(code_text(SERVICE_TYPE, type).value_or("Data"));
    }
    const bool flags_changed =
        keep != loaded_keep_ || hide != loaded_hide_ || use_pids != loaded_pids_ || is_new != loaded_new_;
    std::optional<std::string> flags_entry = flags_entry_;
    if (flags_changed) {
        // Bits the dialog does not show stay set.
        constexpr unsigned SHOWN = 0x01 | 0x02 | 0x04 | 0x40;
        unsigned flags = old_flags_ & ~SHOWN;
        flags |= keep ? static_cast<unsigned>(Flag::KEEP) : 0;
        flags |= hide ? static_cast<unsigned>(Flag::HIDE) : 0;
        flags |= use_pids ? static_cast<unsigned>(Flag::PIDS) : 0;
        flags |= is_new ? static_cast<unsigned>(Flag::NEW) : 0;
        flags_entry = flags ? std::optional("f:" + hex(flags, 2)) : std::nullopt;
    }
    if (flags_changed && !tail_changed_apart_from_flags()) {
        // Only the flags entry changes, in its place; the rest of the tail stays as it was.
        std::vector<std::string> tail;
        bool placed = false;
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
        made.set_flags_cas(join(tail));
        made.hide = hide;
    } else if (flags_changed || tail_changed_apart_from_flags()) {
        const std::string package = clean_name(text("package_entry"));
        std::vector<std::string> tail = {"p:" + package};
        const std::string cas(trim(text("cas_entry")));
        if (!cas.empty()) {
            tail.push_back(cas);
        }
        for (const auto& pid : PID_ENTRIES) {
            if (const auto value = text(pid.entry); !value.empty()) {
                tail.push_back(std::string(pid.slot) + hex(*digits(value), 4));
            }
        }
        const std::string extra(trim(text("extra_pids_entry")));
        if (!extra.empty()) {
            tail.push_back(extra);
        }
        tail.insert(tail.end(), other_entries_.begin(), other_entries_.end());
        if (flags_entry) {
            tail.push_back(*flags_entry);
        }
        made.set_flags_cas(join(tail));
        made.set_package(package);
        made.coded = !cas.empty();
        made.hide = hide;
    }
    if (edit_transponder) {
        made.on_transponder = transponder.fields();
    }
    return made;
}

Service ServiceDetails::neutrino_service() const {
    Service made = old_;
    const auto number = [&](std::string_view entry) { return *digits(text(entry)); };
    std::vector<std::pair<std::string, std::string>> attributes;
    if (changed("name_entry")) {
        made.set_service(clean_name(text("name_entry")));
        attributes.emplace_back("n", std::string(made.service()));
    }
    const bool sid_changed = changed("sid_entry");
    const bool tsid_changed = changed("transponder_id_entry");
    const bool onid_changed = changed("network_id_entry");
    if (changed("srv_type_entry")) {
        const long long type = number("srv_type_entry");
        attributes.emplace_back("t", stripped_lower_hex(type));
        made.set_service_type(code_text(SERVICE_TYPE, std::to_string(type)).value_or("Data"));
    }
    if (sid_changed) {
        attributes.emplace_back("i", hex(number("sid_entry"), 4));
        made.set_ssid(hex(number("sid_entry"), 4));
    }
    if (edit_transponder && transponder.system() != old_.system().value_or("DVB-S")) {
        attributes.emplace_back("s", get_key_by_value(SYSTEM, transponder.system()).value_or("0"));
    }
    if (!attributes.empty()) {
        made.set_data_id(with_attributes(old_.data_id(), attributes));
    }
    const auto tsid =
        tsid_changed ? std::optional(static_cast<unsigned>(number("transponder_id_entry"))) : std::nullopt;
    const auto onid =
        onid_changed ? std::optional(static_cast<unsigned>(number("network_id_entry"))) : std::nullopt;
    if (edit_transponder || tsid || onid) {
        made.on_transponder = transponder.fields(tsid, onid);
        if (edit_transponder) {
            made.set_flags_cas(with_attributes(
                old_.flags_cas(), {{"position", std::to_string(transponder.position_tenths())}}));
        }
    }
    if (sid_changed || tsid_changed || onid_changed) {
        const std::string key = stripped_lower_hex(number("transponder_id_entry")) + ":" +
                                stripped_lower_hex(number("network_id_entry")) + ":" +
                                stripped_lower_hex(number("sid_entry"));
        made.set_fav_id(key);
        made.set_picon_id(reference() + ".png");
    }
    return made;
}

}  // namespace brenvik::document
