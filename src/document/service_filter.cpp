/*
 * Builds and applies the services-list filter. ToggleList drives the type and position toggles,
 * and filter_positions lists the positions offered. filter_services keeps the rows that pass the
 * text, type, position and free-only tests, in the order given. For the text test, filter_texts
 * lays the upper-cased name, package, type, service id and position of every listed record into
 * one buffer, and FilterTexts::matching scans it once per typed text. A record the buffer does not
 * cover gets its text built on the spot by text_matches. upper_text is used on both the services
 * and the typed text, so both sides are upper-cased alike.
 */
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
    // The row's current state is flipped. Toggling row 0 while it is on turns every row off, and
    // toggling it while off turns every row on.
    const bool on = !active_[row];
    if (row == 0) {
        std::fill(active_.begin(), active_.end(), on);
        return;
    }
    active_[row] = on;
    // With rows {all, A, B} all on, toggling B gives {off, on, off}. Toggling B again makes every
    // other row on, so row 0 comes back on too.
    active_[0] = on && std::all_of(active_.begin() + 1, active_.end(), [](bool a) { return a; });
}

std::set<std::string> ToggleList::active_names() const {
    std::set<std::string> names;
    // Starting at 1 keeps the "all" row's name out of the set.
    for (size_t row = 1; row < names_.size(); ++row) {
        if (active_[row]) {
            names.insert(names_[row]);
        }
    }
    return names;
}

std::string_view filter_position(const Service& service) {
    const std::string& kind = service.transponder_type();
    // Only a one-letter type of t, a or c maps to T or C. Every other type, satellite included, is
    // filtered by pos().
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
    // For Neutrino lists the transponder type is not consulted: every non-empty pos() counts as a
    // satellite position.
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
    // The set has already removed duplicate positions.
    std::vector<std::string> positions(satellites.begin(), satellites.end());
    // Farthest east first: east positions are positive, west ones negative.
    std::stable_sort(positions.begin(), positions.end(), [](const std::string& a, const std::string& b) {
        // stable_sort keeps the set's string order for positions whose numbers are equal.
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
    // A byte with its top bit set means non-ASCII UTF-8. In that case the whole text goes through
    // g_utf8_strup with an explicit length, so the view need not end in a NUL.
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
    // If g_utf8_strup gives null, the text is kept as given.
    std::string out = upper ? upper : std::string(text);
    g_free(upper);
    return out;
}

namespace {

// Appends the upper case of a text, as upper_text makes it, without a string of its own for the
// ASCII texts most services have.
void append_upper(std::string& out, std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) {
        out += upper_text(text);
        return;
    }
    for (char c : text) {
        out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

void append_filter_text(std::string& out, const Service& service) {
    // The fields are joined with no separator, so a typed text can match across the end of one
    // field and the start of the next.
    for (const auto field : {service.service(), service.package(), service.service_type(), service.ssid(),
                             filter_position(service)}) {
        append_upper(out, field);
    }
}

bool text_matches(const Service& service, std::string_view upper) {
    std::string text;
    append_filter_text(text, service);
    return text.find(upper) != std::string::npos;
}

}  // namespace

std::vector<uint8_t> FilterTexts::matching(std::string_view upper) const {
    std::vector<uint8_t> found(size(), 0);
    if (upper.empty()) {
        return found;
    }
    const std::string_view all(buffer_);
    size_t record = 0;
    size_t from = 0;
    // One search through the whole buffer; a match that runs over the end of a record's text
    // (into the next one) does not count, and after a record has matched the search goes on
    // at the next record's text.
    for (size_t at = all.find(upper, from); at != std::string_view::npos; at = all.find(upper, from)) {
        // starts_ never decreases and ends with the buffer size, so record only moves forward. For
        // example, with starts {0, 5, 5, 12} a match at 6 walks past the empty record 1 to record
        // 2.
        while (starts_[record + 1] <= at) {
            ++record;
        }
        // The match counts only if it ends by the next record's start. For example, "AB" at 4 with
        // the next start at 5 ends at 6, so the search resumes at offset 5.
        if (at + upper.size() <= starts_[record + 1]) {
            found[record] = 1;
            from = starts_[record + 1];
        } else {
            from = at + 1;
        }
    }
    return found;
}

FilterTexts filter_texts(const Document& document) {
    FilterTexts texts;
    const auto& records = document.records();
    // Records that are not service rows get an empty text. starts_ still has one entry per record,
    // so a RecordId indexes it directly.
    std::vector<uint8_t> listed(records.size(), 0);
    for (const RecordId id : document.service_rows()) {
        listed[id] = 1;
    }
    texts.starts_.reserve(records.size() + 1);
    texts.buffer_.reserve(records.size() * 32);
    for (size_t id = 0; id < records.size(); ++id) {
        texts.starts_.push_back(texts.buffer_.size());
        if (!listed[id]) {
            continue;
        }
        append_filter_text(texts.buffer_, records[id]);
    }
    // The closing entry is the end of the last text, which size() relies on to count records.
    texts.starts_.push_back(texts.buffer_.size());
    return texts;
}

std::vector<RecordId> filter_services(const Document& document, const std::vector<RecordId>& rows,
                                      const ServiceFilter& filter, const FilterTexts* texts) {
    // Upper-cased by the same function the texts were built with.
    const std::string upper = upper_text(filter.text);
    const std::vector<uint8_t> matches =
        upper.empty() || !texts ? std::vector<uint8_t>() : texts->matching(upper);
    std::vector<RecordId> shown;
    shown.reserve(rows.size());
    for (const RecordId id : rows) {
        const Service& service = document.record(id);
        // Without texts, or for a record newer than they are, the service's text is made here.
        if (!upper.empty() && (id < matches.size() ? !matches[id] : !text_matches(service, upper))) {
            continue;
        }
        // When its list's "all" flag is off, a service whose type or position no active toggle
        // names is hidden. only_free hides coded services.
        if ((!filter.all_types && !filter.types.contains(std::string(service.service_type()))) ||
            (!filter.all_positions && !filter.positions.contains(std::string(filter_position(service)))) ||
            (filter.only_free && service.coded)) {
            continue;
        }
        shown.push_back(id);
    }
    return shown;
}

}  // namespace brenvik::document
