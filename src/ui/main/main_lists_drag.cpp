// Drag and drop in the main lists. What a drop does is decided and done by the document
// (document/drop.h); here the toolkit's data is decoded and the result shown.

#include <gtk/gtk.h>

#include <filesystem>

#include "base/errors.h"
#include "base/log.h"
#include "document/drop.h"
#include "document/picons.h"
#include "settings/settings.h"
#include "ui/columns.h"
#include "ui/dialogs.h"
#include "ui/list_helpers.h"
#include "ui/main/main_lists.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

using document::DropPlan;
using document::DropTarget;

// The toolkit's text targets, and file lists for the lists that take files.
std::vector<Gtk::TargetEntry> text_targets(bool uris) {
    // The services and fav views' drag-drop handlers ask for the first of these targets that the
    // drag offers, so the text targets come first. The uri list is only added for the destinations
    // that take files.
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("UTF8_STRING"), Gtk::TargetEntry("TEXT"),
                                          Gtk::TargetEntry("text/plain"), Gtk::TargetEntry("STRING")};
    if (uris) {
        targets.emplace_back("text/uri-list");
    }
    return targets;
}

// Only a top-level path with a non-negative index gives a row. For example, "3" gives 3, while
// "1:2" or no path gives nullopt, which receive_selection gets when there is no single flat row.
std::optional<size_t> flat_row(const std::optional<Gtk::TreeModel::Path>& path) {
    if (!path || path->size() != 1 || (*path)[0] < 0) {
        return std::nullopt;
    }
    return static_cast<size_t>((*path)[0]);
}

// Keeps every level of the path and clamps negative indices to 0. For example, "2:-1" becomes {2,
// 0}.
document::RowPath tree_row(const Gtk::TreeModel::Path& path) {
    document::RowPath row;
    for (const int index : path) {
        row.push_back(static_cast<size_t>(std::max(index, 0)));
    }
    return row;
}

}  // namespace

// Services is a copy-only source, fav copies or moves, bouquets move, and alternatives is a
// move-only source. Bouquets take no file lists as a destination, and the info panel takes text
// and files.
void MainLists::init_drag_and_drop(Gtk::Widget& info_panel) {
    // Drags start with the first mouse button only.
    const auto start = Gdk::BUTTON1_MASK;
    services_.view().enable_model_drag_source(text_targets(false), start, Gdk::ACTION_COPY);
    services_.view().enable_model_drag_dest(text_targets(true), Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE);
    fav_.view().enable_model_drag_source(text_targets(false), start,
                                         Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE | Gdk::ACTION_COPY);
    fav_.view().enable_model_drag_dest(text_targets(true), Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE);
    bouquets_view_.enable_model_drag_source(text_targets(false), start,
                                            Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE);
    bouquets_view_.enable_model_drag_dest(text_targets(false), Gdk::ACTION_DEFAULT | Gdk::ACTION_MOVE);
    alternatives_.view().enable_model_drag_source(text_targets(false), start, Gdk::ACTION_MOVE);
    // DEST_DEFAULT_ALL makes the toolkit ask for the info panel's data on a drop, so it needs no
    // drag-drop handler of its own, unlike the two views below.
    info_panel.drag_dest_set(text_targets(true), Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);

    // A press on a selected row keeps a multiple selection for the drag that may follow.
    for (const ListRole list : {ListRole::SERVICES, ListRole::FAV, ListRole::BOUQUETS}) {
        // While select_enabled_ is false the selection refuses every change. A button release and
        // the end of a drag turn it back on.
        view_of(list).get_selection()->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&,
                                                                  const Gtk::TreeModel::Path&,
                                                                  bool) { return select_enabled_; });
        // Connected before the default handler, and returns false so the view still handles the
        // release itself.
        view_of(list).signal_button_release_event().connect(
            [this](GdkEventButton*) {
                select_enabled_ = true;
                return false;
            },
            false);
    }

    // The view plus the columns its drag icon reads names and types from.
    struct Source {
        Gtk::TreeView* view;
        int name;
        int type;
    };
    const Source sources[] = {
        {&services_.view(), Column::SRV_SERVICE, Column::SRV_TYPE},
        {&fav_.view(), Column::FAV_SERVICE, Column::FAV_TYPE},
        {&bouquets_view_, Column::BQ_NAME, Column::BQ_TYPE},
        {&alternatives_.view(), Column::ALT_SERVICE, Column::ALT_TYPE},
    };
    for (const auto& source : sources) {
        Gtk::TreeView* view = source.view;
        // After the toolkit's own handler, so that this icon replaces its default one.
        view->signal_drag_begin().connect(
            [view, source](const Glib::RefPtr<Gdk::DragContext>& context) {
                // With nothing selected the toolkit's default icon stays.
                const auto paths = view->get_selection()->get_selected_rows();
                if (!paths.empty()) {
                    context->set_icon(
                        get_drag_icon_pixbuf(view->get_model(), paths, source.name, source.type), 0, 0);
                }
            },
            true);
        // Connected before the default handler. When drag_text is empty no data is set, and the
        // drop gets nothing.
        view->signal_drag_data_get().connect(
            [this, view](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
                const std::string text = drag_text(*view);
                if (!text.empty()) {
                    data.set_text(text);
                }
                // The rows travel as text only, not as the tree view's own row data.
                g_signal_stop_emission_by_name(view->gobj(), "drag-data-get");
            },
            false);
        // A target that takes a move would have the view delete its source row from its model
        // behind the document's back: every change goes through a drop handler instead.
        view->signal_drag_data_delete().connect(
            [view](const Glib::RefPtr<Gdk::DragContext>&) {
                // Stops the default handler from ever deleting source rows, whatever action the
                // target chose.
                g_signal_stop_emission_by_name(view->gobj(), "drag-data-delete");
            },
            false);
        // Runs after every drag, dropped or not: selection is enabled again and the source view's
        // rows are unselected.
        view->signal_drag_end().connect([this, view](const Glib::RefPtr<Gdk::DragContext>&) {
            select_enabled_ = true;
            view->get_selection()->unselect_all();
        });
    }

    // The lists' own models are no tree drag destinations: the toolkit's drop handling would
    // refuse the drop, so these views ask for the drag's data themselves, in the first of their
    // targets the drag offers.
    for (Gtk::TreeView* view : {&services_.view(), &fav_.view()}) {
        view->signal_drag_drop().connect(
            [view](const Glib::RefPtr<Gdk::DragContext>& context, int, int, guint time) {
                g_signal_stop_emission_by_name(view->gobj(), "drag-drop");
                // With no target offered, an empty name or "NONE" comes back, and returning false
                // refuses the drop.
                const auto target = view->drag_dest_find_target(context);
                if (target.empty() || target == "NONE") {
                    return false;
                }
                // The data arrives later in drag-data-received, where on_drag_data_received
                // finishes the drag.
                view->drag_get_data(context, target, time);
                return true;
            },
            false);
    }
    // Each destination paired with the kind the document plans for. The alternatives view is only
    // a source and has no entry here.
    const std::pair<Gtk::Widget*, DropTarget> targets[] = {
        {&services_.view(), DropTarget::SERVICES},
        {&fav_.view(), DropTarget::FAV},
        {&bouquets_view_, DropTarget::BOUQUETS},
        {&info_panel, DropTarget::INFO_PANEL},
    };
    for (const auto& [widget, target] : targets) {
        widget->signal_drag_data_received().connect(
            [this, widget, target](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                   const Gtk::SelectionData& data, guint, guint time) {
                // The info panel is no tree view, so its default handling is left to run.
                if (target != DropTarget::INFO_PANEL) {
                    // The tree views' own handling would insert rows of their models.
                    g_signal_stop_emission_by_name(widget->gobj(), "drag-data-received");
                }
                on_drag_data_received(*widget, target, context, x, y, data, time);
            },
            false);
    }
}

// The three main lists give the text of get_selection. Any other view, which here is the
// alternatives view, becomes an ALTERNATIVES selection of full row paths. The const_cast is only
// there to reach the accessors for the address comparison.
std::string MainLists::drag_text(Gtk::TreeView& view) const {
    auto& self = const_cast<MainLists&>(*this);
    if (&view == &self.services_.view()) {
        return get_selection(ListRole::SERVICES);
    }
    if (&view == &self.fav_.view()) {
        return get_selection(ListRole::FAV);
    }
    if (&view == &bouquets_view_) {
        return get_selection(ListRole::BOUQUETS);
    }
    document::DragSelection selection{document::DragSource::ALTERNATIVES, {}};
    for (const auto& path : view.get_selection()->get_selected_rows()) {
        selection.rows.push_back(tree_row(path));
    }
    // An empty selection gives an empty string, so drag-data-get sets no text.
    return selection.rows.empty() ? std::string() : document::selection_text(selection);
}

void MainLists::on_drag_data_received(Gtk::Widget& widget, document::DropTarget target,
                                      const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                      const Gtk::SelectionData& data, guint time) {
    std::string text;
    std::vector<std::string> uris;
    // A negative length means no data came; then text and uris stay empty.
    if (data.gobj() && data.get_length() >= 0) {
        text = data.get_text();
        for (const auto& uri : data.get_uris()) {
            uris.push_back(uri);
        }
    }
    // Only a tree view has a row under the pointer; for the info panel, or a drop past the last
    // row, row stays empty.
    std::optional<Gtk::TreeModel::Path> row;
    if (auto* view = dynamic_cast<Gtk::TreeView*>(&widget)) {
        Gtk::TreeModel::Path path;
        Gtk::TreeViewDropPosition position;
        if (view->get_dest_row_at_pos(x, y, path, position)) {
            row = path;
        }
    }
    // If receive_drop throws, guard shows the error and done stays false. drag_finish always
    // passes false for deleting, so the source never removes its rows.
    bool done = false;
    guard([&] { done = receive_drop(target, text, uris, row); }, context_.show_error);
    if (context) {
        context->drag_finish(done, false, time);
    }
}

bool MainLists::receive_drop(document::DropTarget target, const std::string& text,
                             const std::vector<std::string>& uris,
                             const std::optional<Gtk::TreeModel::Path>& row) {
    // plan_drop picks the action from the target and the data. Each case returns whether the drop
    // took effect, which becomes the success reported to the source.
    const DropPlan plan = document::plan_drop(target, text, uris);
    switch (plan.kind) {
        case DropPlan::Kind::NONE:
            // An empty drop is dropped without a log line.
            if (!text.empty() || !uris.empty()) {
                log("Drop ignored: not something this list takes.", LogLevel::DEBUG);
            }
            return false;
        case DropPlan::Kind::OPEN:
            open_dropped(plan.path);
            return true;
        case DropPlan::Kind::OPEN_OR_IMPORT:
            // With no document or an empty services list there is nothing to combine with, so the
            // path just opens. Otherwise the user is asked and true is returned before the answer
            // comes.
            if (!document_ || services_.model().size() == 0) {
                open_dropped(plan.path);
                return true;
            }
            ask_async(&context_.window, get_message("Combine with the current data?"),
                      lifeline_.bind([this, path = plan.path](bool combine) {
                          if (combine) {
                              import_data(path);
                          } else {
                              open_dropped(path);
                          }
                      }));
            return true;
        case DropPlan::Kind::IMPORT_BOUQUET:
            return import_bouquet_file(plan.path, row);
        case DropPlan::Kind::INSERT_ROWS:
            // The plan's selection is turned back into text for receive_selection. The drop counts
            // as done when that returns a non-empty result.
            return !receive_selection(flat_row(row), document::selection_text(plan.selection)).empty();
        case DropPlan::Kind::MOVE_BOUQUETS:
            return drop_bouquet_rows(plan.selection, row);
        case DropPlan::Kind::ASSIGN_PICON:
            // The picon goes to the selected rows of whichever list took the drop.
            return assign_dropped_picon(target == DropTarget::SERVICES ? ListRole::SERVICES : ListRole::FAV,
                                        plan.path, plan.folder);
    }
    // Reached only for a kind value that none of the cases name.
    return false;
}

void MainLists::open_dropped(const std::string& path) {
    std::error_code error;
    // With an error_code, is_directory reports a failure as false instead of throwing. A folder
    // gets a trailing slash, e.g. "/data/set" becomes "/data/set/". frame_.open_dropped takes the
    // path when it is set.
    const bool folder = std::filesystem::is_directory(path, error);
    const std::string opened = folder && !path.ends_with('/') ? path + "/" : path;
    if (frame_.open_dropped) {
        frame_.open_dropped(opened);
    } else {
        open_data(opened);
    }
}

bool MainLists::drop_bouquet_rows(const document::DragSelection& selection,
                                  const std::optional<Gtk::TreeModel::Path>& row) {
    // Needs a row under the pointer to place the bouquets at.
    if (!row || !document_) {
        return false;
    }
    std::vector<document::RowPath> placed;
    edit([&](document::Document& document) {
        // drop_bouquets returns the new paths of the placed rows. If edit's guard catches an
        // error, placed stays empty and the drop fails.
        placed = document::drop_bouquets(document, selection.rows, tree_row(*row));
    });
    if (placed.empty()) {
        return false;
    }
    auto selection_of_tree = bouquets_view_.get_selection();
    selection_of_tree->unselect_all();
    for (const auto& each : placed) {
        Gtk::TreeModel::Path path;
        // Each document path is rebuilt as a tree path so its rows can be expanded into view and
        // selected.
        for (const size_t index : each) {
            path.push_back(static_cast<int>(index));
        }
        bouquets_view_.expand_to_path(path);
        selection_of_tree->select(path);
    }
    return true;
}

bool MainLists::import_bouquet_file(const std::string& path, const std::optional<Gtk::TreeModel::Path>& row) {
    if (!document_) {
        return false;
    }
    // The row under the pointer wins; without one, the first selected bouquet row is used.
    std::optional<Gtk::TreeModel::Path> chosen = row;
    if (!chosen) {
        const auto selected = bouquets_view_.get_selection()->get_selected_rows();
        if (!selected.empty()) {
            chosen = selected.front();
        }
    }
    // A path with no indices names no group either.
    if (!chosen || chosen->empty()) {
        context_.show_error("No selected item!");
        return false;
    }
    // Only the top level counts: a drop on "1:4" imports into group 1.
    const auto group = static_cast<size_t>((*chosen)[0]);
    std::string key;
    edit([&](document::Document& document) { key = document.import_bouquet_file(group, path); });
    // An empty key means nothing was imported.
    return !key.empty();
}

bool MainLists::assign_dropped_picon(ListRole list, const std::string& image, const std::string& folder) {
    if (!document_) {
        return false;
    }
    // Only the profile's picon folder: another folder named by a drag is never written.
    const std::string picons = context_.settings.profile_picons_path();
    std::error_code error;
    // equivalent compares the files themselves, so "/p/picons/" and "/p/picons" match. With an
    // error_code, a failed check counts as false.
    if (!std::filesystem::exists(folder, error) || !std::filesystem::equivalent(folder, picons, error)) {
        log("Picon drop ignored: " + folder + " is not the profile's picon folder.", LogLevel::WARNING);
        return false;
    }
    std::vector<std::string> ids;
    auto& view = view_of(list);
    // Services items are record indices. Fav items are positions in the shown bouquet's records,
    // and positions out of range or holding NO_RECORD are skipped.
    if (list == ListRole::SERVICES) {
        for (const auto item : selected_items(view, services_.model())) {
            ids.emplace_back(document_->record(item).picon_id());
        }
    } else if (const auto* bouquet = document_->bouquet(fav_.bouquet_key())) {
        for (const auto item : selected_items(view, fav_.model())) {
            if (item < bouquet->records.size() && bouquet->records[item] != document::NO_RECORD) {
                ids.emplace_back(document_->record(bouquet->records[item]).picon_id());
            }
        }
    }
    // Empty ids are removed so none reaches assign_picon.
    std::erase(ids, std::string());
    if (ids.empty()) {
        return false;
    }
    const auto written = document::assign_picon(image, picons, ids);
    // Every id is forgotten in context_.picons, whether or not a file was written for it.
    for (const auto& id : ids) {
        context_.picons.forget(id);
    }
    // The written files are appended to picons_buffer_ and are not replaced.
    picons_buffer_.insert(picons_buffer_.end(), written.begin(), written.end());
    redraw();
    return !written.empty();
}

}  // namespace brenvik::ui
