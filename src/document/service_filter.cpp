#include "document/service_filter.h"

#include <glib.h>

#include <algorithm>

#include "document/editing.h"

namespace brenvik::document {

ToggleList::ToggleList(std::vector<std::string> names)
    : names_(std::move(names)), active_(names_.size(), true) {}

void ToggleList::toggle(size_t row) {
    if (row >= names_.size()) {
        return;
    }
    const bool on = !active_[row];
    if (row == 0) {
        std::fill(active_.begin(), active_.end(), on);
        return;
    }
    active_[row] = on;
    active_[0] = on && std::all_of(active_.begin() + 1, active_.end(), [](bool a) { return a; });
}

std::set<std::string> ToggleList::active_names() const {
    std::set<std::string> names;
    for (size_t row = 1; row < names_.size(); ++row) {
        if (active_[row]) {
            names.insert(names_[row]);
        }
    }
    return names;
}

std::string_view filter_position(const Service& service) {
    const std::string& kind = service.transponder_type();
    if (kind.size() == 1) {
        if (kind[0] == 't' || kind[0] == 'a') {
            return "T";
        }
        if (kind[0] == 'c') {
            return "C";
        }
    }
    return service.pos();
}

std::vector<std::string> filter_positions(const Document& document) {
    std::set<std::string> satellites;
    bool terrestrial = false;
    bool cable = false;
    const bool neutrino = document.kind() == SettingsType::NEUTRINO_MP;
    for (const RecordId id : document.service_rows()) {
        const Service& service = document.record(id);
        const std::string& kind = service.transponder_type();
        if (!neutrino && (kind == "t" || kind == "a")) {
            terrestrial = true;
        } else if (!neutrino && kind == "c") {
            cable = true;
        } else if (!service.pos().empty() && (neutrino || kind == "s")) {
            satellites.insert(service.pos());
        }
    }
    std::vector<std::string> positions(satellites.begin(), satellites.end());
    // Farthest east first: east positions are positive, west ones negative.
    std::stable_sort(positions.begin(), positions.end(), [](const std::string& a, const std::string& b) {
        return position_number(a) > position_number(b);
    });
    if (terrestrial) {
        positions.emplace_back("T");
    }
    if (cable) {
        positions.emplace_back("C");
    }
    return positions;
}

std::string upper_text(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    }
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string out = upper ? upper : std::string(text);
    g_free(upper);
    return out;
}

namespace {

std::string filter_text(const Service& service) {
    std::string joined;
    for (const auto text : {service.service(), service.package(), service.service_type(), service.ssid(),
                            filter_position(service)}) {
        joined += text;
    }
    return upper_text(joined);
}

}  // namespace

std::vector<std::string> filter_texts(const Document& document) {
    std::vector<std::string> texts(document.records().size());
    for (const RecordId id : document.service_rows()) {
        texts[id] = filter_text(document.record(id));
    }
    return texts;
}

std::vector<RecordId> filter_services(const Document& document, const std::vector<RecordId>& rows,
                                      const ServiceFilter& filter, const std::vector<std::string>* texts) {
    const std::string upper = upper_text(filter.text);
    std::vector<RecordId> shown;
    shown.reserve(rows.size());
    for (const RecordId id : rows) {
        const Service& service = document.record(id);
        if ((!filter.all_types && !filter.types.contains(std::string(service.service_type()))) ||
            (!filter.all_positions && !filter.positions.contains(std::string(filter_position(service)))) ||
            (filter.only_free && service.coded)) {
            continue;
        }
        if (!upper.empty()) {
            const bool cached = texts && id < texts->size();
            if ((cached ? (*texts)[id] : filter_text(service)).find(upper) == std::string::npos) {
                continue;
            }
        }
        shown.push_back(id);
    }
    return shown;
}

}  // namespace brenvik::document
