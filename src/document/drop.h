#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/editing.h"

namespace brenvik::document {

class Document;

// Drag and drop between the main window's lists, without GTK: what a drag carries, and what a
// drop of it does to the document. The window only decodes the toolkit's data, calls these and
// shows the result.

// The lists a drag starts from, named in the text it carries by their models' ids.
enum class DragSource { SERVICES, FAV, BOUQUETS, ALTERNATIVES };
inline constexpr std::string_view DRAG_SEP = "::::";
std::string_view drag_source_name(DragSource source);

// A row of a list: its indices from the top ("12" is {12}, "0:3" in the bouquets tree {0, 3}).
using RowPath = std::vector<size_t>;

// The rows a drag carries: the selected rows' paths joined by ",", "::::" and the source's model
// id ("3,7::::services_list_store").
struct DragSelection {
    DragSource source = DragSource::SERVICES;
    std::vector<RowPath> rows;
};
std::string selection_text(const DragSelection& selection);
// The selection a text names; nothing for text the lists did not make (another application's:
// no separator, an unknown model, a row that is not a path, no rows).
std::optional<DragSelection> parse_selection(std::string_view text);

// The rows of a flat list (services, fav) a selection names, in its order; nothing when a path
// is not a row of a list of `size` rows.
std::optional<std::vector<size_t>> list_rows(const DragSelection& selection, size_t size);

// The lists and the information panel, as drop targets.
enum class DropTarget { SERVICES, FAV, BOUQUETS, INFO_PANEL, ALTERNATIVES };

// What a drop asks for.
struct DropPlan {
    enum class Kind {
        NONE,            // nothing: text of another application, rows the target does not take
        OPEN_OR_IMPORT,  // a file or folder onto the services list: imported into the lists or opened
        OPEN,            // a file or folder onto the information panel: opened
        IMPORT_BOUQUET,  // a file onto the bouquets tree: a bouquet file imported
        INSERT_ROWS,     // services or fav rows onto the fav list
        MOVE_BOUQUETS,   // bouquet rows within the bouquets tree
        ASSIGN_PICON,    // an image and a picon folder (the picon manager's drag)
        // services or fav rows onto the alternatives list
        ADD_ALTERNATIVES,
        // rows of the alternatives list within it
        MOVE_ALTERNATIVES,
    };
    Kind kind = Kind::NONE;
    // OPEN_OR_IMPORT, OPEN, IMPORT_BOUQUET: the local path; ASSIGN_PICON: the image.
    std::string path;
    // ASSIGN_PICON: the folder, ending with the separator.
    std::string folder;
    // INSERT_ROWS, MOVE_BOUQUETS, ADD_ALTERNATIVES, MOVE_ALTERNATIVES.
    DragSelection selection;
};

// Decides what dropping `text` (empty when the drag carried none) or `uris` on a target does. A
// "file://" text (or a lone file URI) is a file from a file manager; two URIs without text are a
// picon and its folder.
DropPlan plan_drop(DropTarget target, std::string_view text, const std::vector<std::string>& uris);

// The local path of a "file://" URI, percent-decoded and trimmed; nothing for another scheme, a
// remote host or an empty path.
std::optional<std::string> local_file_path(std::string_view uri);

// Rows dropped on the fav list showing the bouquet `key`: services (records) are inserted after
// the entry `drop` (at the top without one), in the order given; entries of the bouquet are moved
// before it (to the end without one). Returns the entry positions the rows have now.
std::vector<size_t> drop_services(Document& document, std::string_view key,
                                  const std::vector<RecordId>& records, std::optional<size_t> drop);
std::vector<size_t> drop_entries(Document& document, std::string_view key,
                                 const std::vector<size_t>& positions, std::optional<size_t> drop);

// Rows of the bouquets tree ({group} or {group, bouquet}) dropped on the row `target`:
// - on a bouquet: the dragged bouquets of its group follow it, in the order dragged; those of
//   other groups go into its group just before it, in the order dragged, and leave their own;
// - on a group without bouquets: the dragged bouquets become its bouquets;
// - on a group with bouquets, or with a group row first among the dragged rows: nothing. A group
//   row further on ends the rows taken.
// A bouquet that changes group takes the group's type (and a free name of that type). Returns the
// rows of the dropped bouquets afterwards. Refused edits throw EditError and change nothing.
std::vector<RowPath> drop_bouquets(Document& document, const std::vector<RowPath>& dragged,
                                   const RowPath& target);

}  // namespace brenvik::document
