#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.h"

namespace brenvik::document {

// A list of toggles whose first row stands for all the others ("all" types, "all" positions):
// toggling it sets every row; toggling another row sets that row, and the first one is on
// exactly when every other row is.
class ToggleList {
public:
    ToggleList() = default;
    // The first name is the "all" row's; every row starts on.
    explicit ToggleList(std::vector<std::string> names);

    size_t size() const { return names_.size(); }
    const std::string& name(size_t row) const { return names_[row]; }
    bool active(size_t row) const { return active_[row]; }
    // Turns the row over; a row that is not there changes nothing.
    void toggle(size_t row);
    // The names of the rows that are on, the "all" row left out.
    std::set<std::string> active_names() const;

private:
    std::vector<std::string> names_;
    std::vector<bool> active_;
};

// What the services list shows while the filter bar is open.
struct ServiceFilter {
    std::string text;  // as typed; compared without regard to case
    bool only_free = false;
    // Type texts as the services carry them, and position texts ("T" and "C" for terrestrial and
    // cable). While the "all" row of a list is on, that list lets every service through, also
    // one whose type or position no row names (a service without a position).
    std::set<std::string> types;
    bool all_types = true;
    std::set<std::string> positions;
    bool all_positions = true;
};

// The positions the services of a document are on, for the position toggles: satellite
// positions from the farthest east down to the farthest west, then "T" when any service is
// terrestrial (or ATSC), then "C" when any is on cable. Neutrino lists give every position
// they name.
std::vector<std::string> filter_positions(const Document& document);

// The position a service is filtered by: its satellite position, "T" or "C".
std::string_view filter_position(const Service& service);

// What the filter text is looked for in, per record (by RecordId): the service's name, package,
// type, service id and position run together and upper-cased. Made once per version of the
// document, so that typing does not upper-case 100,000 services each time; the texts lie one
// after another in one buffer, so that a text is looked for in all of them in one pass.
class FilterTexts {
public:
    FilterTexts() = default;

    // Which records (by RecordId) have an upper-cased text in their own text (1) and which do
    // not (0); the empty text is in none.
    std::vector<uint8_t> matching(std::string_view upper) const;
    // The number of records the texts were made for.
    size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }

private:
    friend FilterTexts filter_texts(const Document& document);

    std::string buffer_;
    // Where each record's text starts in the buffer, and one more: where the last one ends.
    std::vector<size_t> starts_;
};

FilterTexts filter_texts(const Document& document);

// The services list's records that the filter lets through, in the order given. `texts`, when
// given, are the document's filter_texts.
std::vector<RecordId> filter_services(const Document& document, const std::vector<RecordId>& rows,
                                      const ServiceFilter& filter, const FilterTexts* texts = nullptr);

// Upper case for comparing without regard to case: ASCII at once, other letters as Unicode
// upper-cases them.
std::string upper_text(std::string_view text);

}  // namespace brenvik::document
