/*
 * Turns list selections into the text a drag carries and back, and decides from a drop's text or
 * URIs what the drop asks for. drop_services, drop_entries and drop_bouquets then carry the edit
 * out on the Document. A selection's text is its row paths joined by ',' and ':', then DRAG_SEP
 * and a source name from SOURCE_NAMES, and parse_selection accepts only text in that form.
 * plan_drop tries a file URI first, then a selection, then an image and folder URI pair. The drop
 * functions leave it to the Document's edits to check keys and rows, which throw EditError when
 * they refuse.
 */
#include "document/drop.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "base/url_encoding.h"
#include "document/document.h"

namespace brenvik::document {
namespace {

// The only source names parse_selection accepts; drag_source_name and parse_selection both search
// this table, so a new DragSource needs a row here.
constexpr std::array<std::pair<DragSource, std::string_view>, 4> SOURCE_NAMES{{
    {DragSource::SERVICES, "services_list_store"},
    {DragSource::FAV, "fav_list_store"},
    {DragSource::BOUQUETS, "bouquets_tree_store"},
    {DragSource::ALTERNATIVES, "alt_list_store"},
}};

// Digits only, one to nine of them, so the value stays below 1,000,000,000; text with a sign, a
// space or no digits gives nothing.
std::optional<size_t> parse_index(std::string_view text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<size_t>(*parse_integer(text, 10));
}

// Each ':'-separated part must be an index, and one bad part refuses the whole path: "0:3" gives
// {0, 3}, "0:x" nothing.
std::optional<RowPath> parse_path(std::string_view text) {
    RowPath path;
    for (const auto part : split(text, ":")) {
        const auto index = parse_index(part);
        if (!index) {
            return std::nullopt;
        }
        path.push_back(*index);
    }
    return path;
}

// Up to the first CR or LF, trimmed; a URI list offers one URI per line and only the first is
// used.
std::string_view first_trimmed_line(std::string_view text) {
    const auto end = text.find_first_of("\r\n");
    return trim(end == std::string_view::npos ? text : text.substr(0, end));
}

// Finds a bouquet directly in a group by key, as {group, bouquet}; bouquets inside bouquets are
// not searched. drop_bouquets uses it to find rows again after a move has shifted them.
std::optional<RowPath> row_of(const Document& document, const std::string& key) {
    const auto& groups = document.groups();
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& bouquets = groups[g].bouquets;
        for (size_t b = 0; b < bouquets.size(); ++b) {
            if (bouquets[b].key() == key) {
                return RowPath{g, b};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Empty for a value missing from SOURCE_NAMES.
std::string_view drag_source_name(DragSource source) {
    for (const auto& [each, name] : SOURCE_NAMES) {
        if (each == source) {
            return name;
        }
    }
    return {};
}

// Example: rows {0, 3} and {1} from BOUQUETS give "0:3,1::::bouquets_tree_store".
std::string selection_text(const DragSelection& selection) {
    std::string text;
    for (const auto& row : selection.rows) {
        if (!text.empty()) {
            text += ',';
        }
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) {
                text += ':';
            }
            text += std::to_string(row[i]);
        }
    }
    text += DRAG_SEP;
    text += drag_source_name(selection.source);
    return text;
}

// Only the first separator counts. The source name is trimmed, so a trailing newline after it
// still matches, but the rows part is not trimmed and a blank in it fails parse_index.
std::optional<DragSelection> parse_selection(std::string_view text) {
    const auto separator = text.find(DRAG_SEP);
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const auto name = trim(text.substr(separator + DRAG_SEP.size()));
    const auto source = std::find_if(SOURCE_NAMES.begin(), SOURCE_NAMES.end(),
                                     [&](const auto& each) { return each.second == name; });
    if (source == SOURCE_NAMES.end()) {
        return std::nullopt;
    }
    DragSelection selection{source->first, {}};
    for (const auto part : split(text.substr(0, separator), ",")) {
        auto path = parse_path(part);
        if (!path) {
            return std::nullopt;
        }
        selection.rows.push_back(std::move(*path));
    }
    if (selection.rows.empty()) {
        return std::nullopt;
    }
    return selection;
}

// A path of more than one index (a tree row), or one at or past `size`, refuses the whole
// selection; duplicate rows are kept.
std::optional<std::vector<size_t>> list_rows(const DragSelection& selection, size_t size) {
    std::vector<size_t> rows;
    for (const auto& path : selection.rows) {
        if (path.size() != 1 || path.front() >= size) {
            return std::nullopt;
        }
        rows.push_back(path.front());
    }
    return rows;
}

std::optional<std::string> local_file_path(std::string_view uri) {
    uri = first_trimmed_line(uri);
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(scheme.size());
    // "file:///path" or "file://localhost/path"; another host is not a local file.
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::nullopt;
    }
    std::string path = percent_decode(uri.substr(slash));
    // A decoded %00 puts a NUL byte inside the path, and such a path is refused.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Trimming runs after decoding, so trailing blanks are dropped whether they were encoded or
    // not; the result must still be absolute.
    path = std::string(trim(path));
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    return path;
}

DropPlan plan_drop(DropTarget target, std::string_view text, const std::vector<std::string>& uris) {
    DropPlan plan;
    text = trim(text);
    if (text.empty() && uris.size() == 1) {
        text = first_trimmed_line(uris.front());  // a file manager offering a URI list only
    }
    // A file URI is checked before a selection, so such text never reaches parse_selection.
    if (text.starts_with("file://")) {
        const auto path = local_file_path(text);
        // A remote or unreadable file URI plans nothing.
        if (!path) {
            return plan;
        }
        plan.path = *path;
        switch (target) {
            case DropTarget::SERVICES:
                plan.kind = DropPlan::Kind::OPEN_OR_IMPORT;
                break;
            case DropTarget::INFO_PANEL:
                plan.kind = DropPlan::Kind::OPEN;
                break;
            case DropTarget::BOUQUETS:
                plan.kind = DropPlan::Kind::IMPORT_BOUQUET;
                break;
            case DropTarget::FAV:
            case DropTarget::ALTERNATIVES:
                // A fresh plan rather than `plan`, whose path is already set, so these targets get
                // NONE with an empty path.
                return DropPlan{};
        }
        return plan;
    }
    if (!text.empty()) {
        auto selection = parse_selection(text);
        if (!selection) {
            return plan;
        }
        // Services and fav rows are the rows that can be inserted into fav or added as
        // alternatives; bouquet rows move only within the bouquets tree, and alternatives only
        // within their own list.
        const bool rows = selection->source == DragSource::SERVICES || selection->source == DragSource::FAV;
        if (target == DropTarget::FAV && rows) {
            plan.kind = DropPlan::Kind::INSERT_ROWS;
        } else if (target == DropTarget::BOUQUETS && selection->source == DragSource::BOUQUETS) {
            plan.kind = DropPlan::Kind::MOVE_BOUQUETS;
        } else if (target == DropTarget::ALTERNATIVES && rows) {
            plan.kind = DropPlan::Kind::ADD_ALTERNATIVES;
        } else if (target == DropTarget::ALTERNATIVES && selection->source == DragSource::ALTERNATIVES) {
            plan.kind = DropPlan::Kind::MOVE_ALTERNATIVES;
        } else {
            return plan;
        }
        plan.selection = std::move(*selection);
        return plan;
    }
    // Reached only with empty text: an image URI first and a folder URI second, dropped on the
    // services or fav list.
    if (uris.size() == 2 && (target == DropTarget::SERVICES || target == DropTarget::FAV)) {
        const auto image = local_file_path(uris[0]);
        auto folder = local_file_path(uris[1]);
        if (!image || !folder) {
            return plan;
        }
        // The folder gets a trailing '/', so the plan's folder always ends with the separator:
        // "/pics" becomes "/pics/".
        if (folder->back() != '/') {
            *folder += '/';
        }
        plan.kind = DropPlan::Kind::ASSIGN_PICON;
        plan.path = *image;
        plan.folder = *folder;
    }
    return plan;
}

std::vector<size_t> drop_services(Document& document, std::string_view key,
                                  const std::vector<RecordId>& records, std::optional<size_t> drop) {
    if (records.empty()) {
        return {};
    }
    // A drop row past the end counts as no row, so the services go to the top. An unknown key is
    // left for insert_services to refuse with EditError.
    const auto* bouquet = document.bouquet(key);
    if (drop && bouquet && *drop >= bouquet->records.size()) {
        drop.reset();
    }
    document.insert_services(key, drop, records);
    std::vector<size_t> placed;
    for (size_t i = 0; i < records.size(); ++i) {
        // Insertion is after `drop`: with drop 2 and three services the new positions are 3, 4 and
        // 5; without a drop they are 0, 1 and 2.
        placed.push_back(drop ? *drop + 1 + i : i);
    }
    return placed;
}

std::vector<size_t> drop_entries(Document& document, std::string_view key,
                                 const std::vector<size_t>& positions, std::optional<size_t> drop) {
    const auto* bouquet = document.bouquet(key);
    // An empty or unknown bouquet, or no positions, has nothing to move.
    if (positions.empty() || !bouquet || bouquet->records.empty()) {
        return {};
    }
    const size_t size = bouquet->records.size();
    // HOME with the drop row as cursor puts the block before that row, and END with the last row
    // as cursor puts it at the end. move_entries returns the block's positions after the move.
    if (drop && *drop < size) {
        return document.move_entries(key, positions, Move::HOME, *drop);
    }
    return document.move_entries(key, positions, Move::END, size - 1);
}

std::vector<RowPath> drop_bouquets(Document& document, const std::vector<RowPath>& dragged,
                                   const RowPath& target) {
    // Bouquets from other groups and from this one are moved by two edits: one step.
    const auto step = document.edit_step();
    const auto& groups = document.groups();
    // The target must be a group row or a bouquet row of the tree; anything else drops nothing.
    if (target.empty() || target.size() > 2 || target[0] >= groups.size() ||
        (target.size() == 2 && target[1] >= groups[target[0]].bouquets.size())) {
        return {};
    }
    const size_t group = target[0];
    // The bouquets dragged, up to the first group row; sub-bouquets stay under their bouquets.
    std::vector<size_t> same_group;
    std::vector<std::string> other_groups;
    std::vector<std::string> keys;
    for (const auto& row : dragged) {
        // A group row first among the dragged rows leaves `keys` empty, so nothing moves; rows of
        // three or more indices are skipped.
        if (row.size() == 1) {
            break;
        }
        if (row.size() != 2) {
            continue;
        }
        if (row[0] >= groups.size() || row[1] >= groups[row[0]].bouquets.size()) {
            return {};  // not rows of this tree
        }
        // Keys are taken now, while the indices still match the tree; every later step works by
        // key.
        const std::string key = groups[row[0]].bouquets[row[1]].key();
        keys.push_back(key);
        if (row[0] == group) {
            same_group.push_back(row[1]);
        } else {
            other_groups.push_back(key);
        }
    }
    if (keys.empty()) {
        return {};
    }
    if (target.size() == 1) {
        // A group that has bouquets refuses a drop on its own row. Into an empty group the
        // bouquets go from position 0, in the order dragged.
        if (!groups[group].bouquets.empty()) {
            return {};
        }
        keys = document.move_bouquets_to_group(keys, group, 0);
    } else {
        // The target's key and the same-group bouquets' keys are read before the other groups'
        // bouquets are inserted, because that insertion shifts positions in the group.
        const std::string target_key = groups[group].bouquets[target[1]].key();
        std::vector<std::string> same_keys;
        for (const size_t position : same_group) {
            same_keys.push_back(groups[group].bouquets[position].key());
        }
        if (!other_groups.empty()) {
            // Checked and moved first: a refusal leaves the tree as it was.
            const auto moved = document.move_bouquets_to_group(other_groups, group, target[1]);
            // move_bouquets_to_group returns the keys the bouquets have in their new group, in the
            // order given. Each old key in `keys` is swapped for its new one so that the result
            // rows can be found.
            for (size_t i = 0; i < other_groups.size(); ++i) {
                std::replace(keys.begin(), keys.end(), other_groups[i], moved[i]);
            }
        }
        if (!same_keys.empty()) {
            std::vector<size_t> positions;
            for (const auto& key : same_keys) {
                // Positions are looked up again by key because the insertion before the target
                // shifted them. END with the target's row as cursor places the block right after
                // the target.
                positions.push_back((*row_of(document, key))[1]);
            }
            document.move_bouquets(group, positions, Move::END, (*row_of(document, target_key))[1]);
        }
    }
    std::vector<RowPath> rows;
    // Rows are read after all the moves, in the order dragged; a key that is no longer found gives
    // no row.
    for (const auto& key : keys) {
        if (auto row = row_of(document, key)) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

}  // namespace brenvik::document
