#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace brenvik::document {

class Document;
struct DocBouquet;

// Index of a record in Document::records().
using RecordId = uint32_t;
inline constexpr RecordId NO_RECORD = UINT32_MAX;

// What one edit changed, so that a list refreshes only what it shows of it.
struct Change {
    // Keys of the bouquets whose entries changed (inserted, removed, moved, renamed).
    std::vector<std::string> bouquets;
    // The rows of the services list changed (removed or renamed).
    bool services = false;
    // Bouquets were added, removed or renamed: keys and DocBouquet pointers held are stale.
    bool tree = false;

    bool empty() const { return bouquets.empty() && !services && !tree; }
};
using ChangeListener = std::function<void(const Change&)>;

// An entry taken out of a bouquet (copied or cut), to be pasted elsewhere.
struct EntryCopy {
    BouquetService entry;
    RecordId record = NO_RECORD;

    bool operator==(const EntryCopy&) const = default;
};

// Ctrl+Up, Down, Home, End, PageUp and PageDown over the selected rows of a list.
enum class Move { UP, DOWN, HOME, END, PAGE_UP, PAGE_DOWN };

// The selected rows of a list of `size` rows moved as one block. Up: before the row above the first
// selected; Down: after the row below the last; Home, PageUp: before the row `cursor`; End, PageDown:
// after it. `order` holds the old positions in their new order, empty when nothing moves (nothing
// or every row selected, a move at the edge); `moved` the selected rows' new positions.
struct BlockMove {
    std::vector<size_t> order;
    std::vector<size_t> moved;
};
// `selected`: sorted, each once, each below `size`.
BlockMove move_block(size_t size, const std::vector<size_t>& selected, Move move, size_t cursor);

// The columns the entries of a bouquet sort by.
enum class SortBy { NAME, TYPE, POSITION, NUMBER };

// A satellite position as a number to sort by: "19.2E" 19.2, "5.0W" -5.0; "T" (terrestrial)
// -181, another one-letter text -182, none -183, so that they sort before every satellite.
double position_number(std::string_view position);

// Whether an entry has a running number in its bouquet: services and streams do; markers,
// spaces, alternatives and sub-bouquets do not.
bool is_counted(const BouquetService& entry);

// The text of an entry the editor cannot show as a record (its service is missing, or it is a
// sub-bouquet): the name it carries, else the first line of its reference.
std::string_view missing_entry_text(const BouquetService& entry);

// What is wrong in a bouquet's entries: an entry and the record it shows out of step (their
// counts, a DVB entry's key against its record's, an entry of its own against its record's
// kind). Empty when nothing is.
std::string entry_mismatch(const Document& document, const DocBouquet& bouquet);

}  // namespace brenvik::document
