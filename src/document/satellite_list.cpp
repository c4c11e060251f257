/*
 * Converts satellite positions between the stored text of signed tenths and Position parts, builds
 * satellites and transponders from the dialog forms, and carries out SatelliteList's edits on its
 * vector of satellites. The form builders validate first and throw EditError with one shared
 * message. Edits that take row numbers check them and throw before changing the list. An edited
 * satellite or transponder is built on a copy of the old one, so values the forms do not show are
 * kept. saved_ starts as a copy of the initial list, so a newly built list reports no
 * modification.
 */
#include "document/satellite_list.h"

#include <algorithm>
#include <charconv>

#include "base/errors.h"
#include "model/code_tables.h"

namespace brenvik::document {
namespace {

constexpr const char* CHECK_PARAMETERS = "Please check your parameters and try again.";

// A stored position: a whole number, perhaps negative.
std::optional<long long> whole_number(std::string_view text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading "-" but not "+" or spaces, and the whole text must be used:
    // "192" gives 192, "-300" gives -300, while "19.2" stops at the point and gives no value.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

bool is_choice(TransponderField field, std::string_view text) {
    // An empty text is never a choice; any other text must be one of the display values in the
    // satellite code table of the field.
    return !text.empty() && get_key_by_value(*field_codes(TrType::Satellite, field), text).has_value();
}

std::optional<std::string> optional_text(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::vector<size_t> checked(std::vector<size_t> indices, size_t size, const char* what) {
    // Sorting and removing repeats means only the last index needs a range check. Example: {3, 1,
    // 3} for a size of 4 gives {1, 3}; {5} for a size of 4 throws before anything is removed.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!indices.empty() && indices.back() >= size) {
        throw EditError(std::string("The selected ") + what + " is no longer in the list.");
    }
    return indices;
}

template <class T>
void erase_positions(std::vector<T>& items, const std::vector<size_t>& sorted) {
    // From the highest down, so that earlier removals do not shift later ones.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

template <class T>
size_t insert_after(std::vector<T>& items, std::optional<size_t> after, T item) {
    // after must name an existing row; the new item goes right after it, or at the end without
    // one. Example: after 2 in a list of 5 inserts at 3 and returns 3.
    if (after && *after >= items.size()) {
        throw EditError("The selected row is no longer in the list.");
    }
    const size_t at = after ? *after + 1 : items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return at;
}

}  // namespace

std::string position_label(std::string_view stored) {
    const auto tenths = whole_number(stored);
    // Text that is not a whole number is shown unchanged rather than refused.
    return tenths ? position_text(static_cast<long>(*tenths)) : std::string(stored);
}

Position stored_position_parts(std::string_view stored) {
    const auto tenths = whole_number(stored);
    if (!tenths) {
        throw EditError("Not a satellite position: " + std::string(stored));
    }
    return position_parts(static_cast<long>(*tenths));
}

std::string stored_position(const Position& position) {
    // position_tenths gives no value for a position outside the allowed range, which is refused
    // here.
    const auto tenths = position_tenths(position, MAX_SATELLITE_POSITION);
    if (!tenths) {
        throw EditError(CHECK_PARAMETERS);
    }
    // The number's shortest decimal form without its point, the tenth always kept ("08", "1800");
    // the side as chosen, so that 0.0 West stays West.
    const long magnitude = *tenths < 0 ? -*tenths : *tenths;
    // Example: 19.2 East is 192 tenths, giving "19" and "2", so "192"; 0.8 West is a magnitude of
    // 8, giving "-08"; 0.0 West gives "-00".
    return (position.west ? "-" : "") + std::to_string(magnitude / 10) + std::to_string(magnitude % 10);
}

Satellite make_satellite(const SatelliteForm& form, const Satellite* edited) {
    // A name made only of spaces and tabs counts as empty.
    if (form.name.find_first_not_of(" \t") == std::string::npos) {
        throw EditError(CHECK_PARAMETERS);
    }
    Satellite satellite;
    satellite.name = form.name;
    satellite.position = stored_position(form.position);
    // Scan flags are not on the form: an edit must not drop the ones the receiver was given.
    satellite.flags = edited ? edited->flags : "0";
    if (edited) {
        // Edits keep the transponders; a new satellite starts with none.
        satellite.transponders = edited->transponders;
    }
    return satellite;
}

TransponderForm transponder_form(const Transponder& tr) {
    TransponderForm form{
        tr.frequency, tr.symbol_rate,           tr.polarization,      tr.fec_inner, tr.system, tr.modulation,
        "",           tr.pls_code.value_or(""), tr.is_id.value_or("")};
    if (tr.pls_mode) {
        // The stored PLS mode code is shown by its name; a code without a name leaves the field
        // empty.
        form.pls_mode = code_text(PLS_MODE, *tr.pls_mode).value_or("");
    }
    return form;
}

std::vector<TransponderField> invalid_fields(const TransponderForm& form) {
    std::vector<TransponderField> invalid;
    const auto check = [&](bool valid, TransponderField field) {
        if (!valid) {
            invalid.push_back(field);
        }
    };
    const auto optional_in_range = [](std::string_view text, const Range& range) {
        return text.empty() || typed_in_range(text, range);
    };
    // Every invalid field is collected, not only the first, so the dialog can mark them all; PLS
    // code and stream id may be left empty.
    check(typed_in_range(form.frequency, SATELLITE_FREQUENCIES), TransponderField::FREQUENCY);
    check(typed_in_range(form.symbol_rate, SATELLITE_SYMBOL_RATES), TransponderField::SYMBOL_RATE);
    check(is_choice(TransponderField::POLARIZATION, form.polarization), TransponderField::POLARIZATION);
    check(is_choice(TransponderField::FEC, form.fec_inner), TransponderField::FEC);
    check(is_choice(TransponderField::SYSTEM, form.system), TransponderField::SYSTEM);
    check(is_choice(TransponderField::MODULATION, form.modulation), TransponderField::MODULATION);
    check(optional_in_range(form.pls_code, PLS_CODES), TransponderField::PLS_CODE);
    check(optional_in_range(form.is_id, STREAM_IDS), TransponderField::STREAM_ID);
    return invalid;
}

Transponder make_transponder(const TransponderForm& form, const Transponder* edited) {
    if (!invalid_fields(form).empty() ||
        (!form.pls_mode.empty() && !is_choice(TransponderField::PLS_MODE, form.pls_mode))) {
        throw EditError(CHECK_PARAMETERS);
    }
    // Starting from a copy of the edited transponder keeps the attributes the form does not hold.
    Transponder tr = edited ? *edited : Transponder{};
    tr.frequency = form.frequency;
    tr.symbol_rate = form.symbol_rate;
    tr.polarization = form.polarization;
    tr.fec_inner = form.fec_inner;
    tr.system = form.system;
    tr.modulation = form.modulation;
    // An empty PLS mode, code or stream id is stored as absent.
    tr.pls_mode = form.pls_mode.empty() ? std::nullopt : get_key_by_value(PLS_MODE, form.pls_mode);
    tr.pls_code = optional_text(form.pls_code);
    tr.is_id = optional_text(form.is_id);
    return tr;
}

SatelliteList::SatelliteList(std::vector<Satellite> satellites)
    : satellites_(std::move(satellites)), saved_(satellites_) {}

const Satellite& SatelliteList::satellite(size_t index) const {
    if (index >= satellites_.size()) {
        throw EditError("The selected satellite is no longer in the list.");
    }
    return satellites_[index];
}

Satellite& SatelliteList::editable(size_t index) {
    // The const accessor is called only for its range check and EditError.
    satellite(index);
    return satellites_[index];
}

size_t SatelliteList::insert_satellite(std::optional<size_t> after, Satellite satellite) {
    return insert_after(satellites_, after, std::move(satellite));
}

void SatelliteList::replace_satellite(size_t index, Satellite satellite) {
    editable(index) = std::move(satellite);
}

void SatelliteList::remove_satellites(const std::vector<size_t>& indices) {
    erase_positions(satellites_, checked(indices, satellites_.size(), "satellite"));
}

std::vector<size_t> SatelliteList::move_satellites(const std::vector<size_t>& selected, Move move,
                                                   size_t cursor) {
    const auto sorted = checked(selected, satellites_.size(), "satellite");
    auto [order, moved] = move_block(satellites_.size(), sorted, move, cursor);
    // The row at new position i is the old row order[i]; an empty order means the move changes
    // nothing and the list is left as it is.
    if (!order.empty()) {
        std::vector<Satellite> reordered;
        reordered.reserve(satellites_.size());
        for (const size_t old : order) {
            reordered.push_back(std::move(satellites_[old]));
        }
        satellites_ = std::move(reordered);
    }
    return moved;
}

size_t SatelliteList::insert_transponder(size_t satellite, std::optional<size_t> after,
                                         Transponder transponder) {
    // The satellite row is checked first, then the transponder row by insert_after.
    return insert_after(editable(satellite).transponders, after, std::move(transponder));
}

void SatelliteList::replace_transponder(size_t satellite, size_t index, Transponder transponder) {
    auto& transponders = editable(satellite).transponders;
    if (index >= transponders.size()) {
        throw EditError("The selected transponder is no longer in the list.");
    }
    transponders[index] = std::move(transponder);
}

void SatelliteList::remove_transponders(size_t satellite, const std::vector<size_t>& indices) {
    auto& transponders = editable(satellite).transponders;
    // Transponder rows are checked against this satellite's own list before any is removed.
    erase_positions(transponders, checked(indices, transponders.size(), "transponder"));
}

}  // namespace brenvik::document
