/*
 * Runs the satellites page: a list of satellites and, beside it, the transponders of the satellite
 * under the cursor. Both are shown from list_, a document::SatelliteList, through two flat list
 * stores whose row indices match the list's indices. Reads and writes run through run_task, and
 * their answers come back through callbacks bound to lifeline_. While a read or a write runs,
 * loading_ or saving_ makes is_busy true and the commands refuse to act. Each command, selection
 * change and key move runs inside edit(), so a refusal becomes a message. Loading, opening and
 * closing go through with_changes_saved, so unsaved edits are asked about first.
 */
#include "ui/satellites/satellites_tool.h"

#include <gtkmm/cellrenderertext.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/treeviewcolumn.h>

#include <algorithm>

#include "base/errors.h"
#include "base/log.h"
#include "formats/errors.h"
#include "formats/satellites.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/key_moves.h"
#include "ui/list_helpers.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

// Serves two purposes: it is the file name joined to the profile folder, and the suffix a chosen
// file must end with.
constexpr const char* FILE_NAME = "satellites.xml";
// The page's action group: "satellites.add-satellite".
constexpr const char* ACTIONS = "satellites";

// The page comes into the window through its box of the stack; the window lists no pages.
const bool registered =
    register_tool_page("satellite_box", {&SatellitesTool::create, SatellitesTool::keys()});

// The path of a row of a list.
Gtk::TreeModel::Path row_path(size_t row) {
    // The stores are flat lists, so a path of a single index addresses a row.
    Gtk::TreeModel::Path path;
    path.push_back(static_cast<int>(row));
    return path;
}

// A new row at `at`: before the row there, or last.
Gtk::TreeModel::Row insert_row(const Glib::RefPtr<Gtk::ListStore>& store, size_t at) {
    const auto rows = store->children();
    // With 3 rows, at = 1 inserts before row 1 and the new row takes index 1; at = 3 or more
    // appends.
    return at < rows.size() ? *store->insert(rows[at]) : *store->append();
}

bool ends_with(std::string_view text, std::string_view end) {
    // The size test comes first so that substr never starts before the text; for example, "a.xml"
    // against "satellites.xml" gives false.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::unique_ptr<ToolPage> SatellitesTool::create(const PageContext& context) {
    (void)registered;
    return std::unique_ptr<ToolPage>(new SatellitesTool(context));
}

SatellitesTool::SatellitesTool(const PageContext& context)
    : BuiltPage(context, "satellites.glade", "satellite_editor_box", handlers(*this)),
      satellite_store_(get_object<Gtk::ListStore>(builder_, "satellite_view_model")),
      transponder_store_(get_object<Gtk::ListStore>(builder_, "transponder_view_model")),
      satellite_view_(get_widget<Gtk::TreeView>(builder_, "satellite_view")),
      transponder_view_(get_widget<Gtk::TreeView>(builder_, "transponder_view")),
      satellite_menu_(get_widget<Gtk::Menu>(builder_, "satellite_popup_menu")),
      transponder_menu_(get_widget<Gtk::Menu>(builder_, "transponder_popup_menu")) {
    // The set_*_row methods write through these column records, so the stores built from the glade
    // file must have the same columns.
    check_columns(satellite_store_, satellite_columns(), "satellite_view_model");
    check_columns(transponder_store_, transponder_columns(), "transponder_view_model");
    // Each popup menu belongs to its own view; on_button_press picks the menu that matches the
    // view.
    satellite_menu_.attach_to_widget(satellite_view_);
    transponder_menu_.attach_to_widget(transponder_view_);

    // Positions show as degrees and side: "192" as 19.2E.
    auto* renderer = get_object<Gtk::CellRendererText>(builder_, "sat_pos_renderer").get();
    // Only the shown text is converted; the store keeps the stored position text that
    // set_satellite_row wrote.
    get_object<Gtk::TreeViewColumn>(builder_, "sat_pos_column")
        ->set_cell_data_func(*renderer, [renderer](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
            renderer->property_text() =
                document::position_label(Glib::ustring((*it)[satellite_columns().position]).raw());
        });

    // The read starts last: it sets loading_, so commands that arrive before it returns do
    // nothing.
    init_actions();
    load_satellites_list();
}

SatellitesTool::~SatellitesTool() {
    // Drops any open dialog in the destructor's body, before any member is destroyed.
    dialog_.reset();
}

const SatelliteColumns& SatellitesTool::satellite_columns() {
    // A function-local static, built on first use and shared by every page.
    static const SatelliteColumns record;
    return record;
}

const TransponderColumns& SatellitesTool::transponder_columns() {
    static const TransponderColumns record;
    return record;
}

// Built before the page is: the handlers reach it through `page` once a signal comes.
Handlers SatellitesTool::handlers(SatellitesTool& self) {
    SatellitesTool* const page = &self;
    const auto view_of = [page](const SignalArgs& args) -> Gtk::TreeView& {
        // The signal's first object chooses the view: the satellite view's own object, or else the
        // transponder view.
        return args.object(0) == G_OBJECT(page->satellite_view_.gobj()) ? page->satellite_view_
                                                                        : page->transponder_view_;
    };
    return {
        {"on_satellite_selection",
         [page](const SignalArgs&) { page->edit([page] { page->on_satellite_selection(); }); }},
        {"on_button_press",
         [page, view_of](const SignalArgs& args) {
             auto& view = view_of(args);
             auto& menu = &view == &page->satellite_view_ ? page->satellite_menu_ : page->transponder_menu_;
             args.set_return(
                 page->on_button_press(view, menu, reinterpret_cast<GdkEventButton*>(args.event())));
         }},
        {"on_key_press",
         [page, view_of](const SignalArgs& args) {
             args.set_return(page->on_key_press(view_of(args), reinterpret_cast<GdkEventKey*>(args.event())));
         }},
    };
}

// The page's commands: the tool bar and the popup menus are bound to them, and their keys act
// while the focus is inside the page.
const std::vector<PageCommand<SatellitesTool>>& SatellitesTool::commands() {
    using S = SatellitesTool;
    // init_actions runs commands by their index in this table, so each entry's position is its
    // identity. An empty key list means the command has no shortcut.
    static const std::vector<PageCommand<SatellitesTool>> table = {
        {"open", {}, [](S& s) { s.on_open(); }},
        {"add-satellite", {"<Primary>s"}, [](S& s) { s.on_satellite(std::nullopt); }},
        {"add-transponder", {"<Primary>t"}, [](S& s) { s.on_transponder(std::nullopt); }},
        {"edit-satellite", {}, [](S& s) { s.on_edit(s.satellite_view_); }},
        {"edit-transponder", {}, [](S& s) { s.on_edit(s.transponder_view_); }},
        // The keys act on the list that has the focus, nothing outside the lists.
        {"edit",
         {"<Primary>e"},
         [](S& s) {
             // focused_view is null when neither list has the focus, so Ctrl+E then does nothing.
             if (auto* view = s.focused_view()) {
                 s.on_edit(*view);
             }
         }},
        {"remove-satellite", {}, [](S& s) { s.on_remove(s.satellite_view_); }},
        {"remove-transponder", {}, [](S& s) { s.on_remove(s.transponder_view_); }},
        {"remove",
         {"Delete", "KP_Delete"},
         [](S& s) {
             if (auto* view = s.focused_view()) {
                 s.on_remove(*view);
             }
         }},
        {"up", {}, [](S& s) { s.move(document::Move::UP); }},
        {"down", {}, [](S& s) { s.move(document::Move::DOWN); }},
    };
    return table;
}

PageKeys SatellitesTool::keys() {
    return keys_of(ACTIONS, commands());
}

void SatellitesTool::init_actions() {
    // The action passes the index of its command. The entry is looked up again and runs inside
    // edit(), so a refusal becomes a message.
    add_commands(ACTIONS, commands(), lifeline_.bind([this](size_t command) {
        edit([this, command] { commands()[command].run(*this); });
    }));
}

Gtk::TreeView* SatellitesTool::focused_view() {
    // The satellite view is checked first; the transponder view counts only when the satellite
    // view lacks the focus.
    if (satellite_view_.has_focus()) {
        return &satellite_view_;
    }
    return transponder_view_.has_focus() ? &transponder_view_ : nullptr;
}

// Loading and saving.

std::string SatellitesTool::profile_file() const {
    // This is a plain concatenation: only the profile path's own trailing separator, if it has
    // one, comes between the two.
    return settings_.profile_data_path() + FILE_NAME;
}

void SatellitesTool::load_satellites_list(const std::optional<std::string>& path) {
    // A read still running for an earlier profile or file is overtaken: its list is dropped.
    const unsigned load = ++loads_;
    const std::string source = path.value_or(profile_file());
    // A list opened from elsewhere is saved to the profile's own file too.
    target_ = profile_file();
    // The stores and current_ are cleared before the read. No old rows stay on view, and is_busy
    // refuses commands until the answer arrives.
    loading_ = true;
    satellite_store_->clear();
    transponder_store_->clear();
    current_.reset();
    run_task(
        [source] {
            // The reader counts the transponders it could not take. The count travels with the
            // list, because the callback needs it for the warning and for on_save.
            size_t skipped = 0;
            auto satellites = get_satellites(source, &skipped);
            return std::make_pair(std::move(satellites), skipped);
        },
        lifeline_.bind([this, source, load](Result<std::pair<std::vector<Satellite>, size_t>> result) {
            // A stale read leaves loading_ set, because the newer read still owns it.
            if (load != loads_) {
                return;
            }
            loading_ = false;
            // on_save refuses to write while this is true and the list is unchanged, so a failed
            // read cannot empty the file.
            read_failed_ = !result.ok();
            skipped_ = 0;
            if (result.ok()) {
                auto [satellites, skipped] = std::move(result).value();
                list_ = document::SatelliteList(std::move(satellites));
                skipped_ = skipped;
                if (skipped_ > 0) {
                    show_info_(skipped_message(), Gtk::MESSAGE_WARNING);
                }
            } else {
                // After a failure the list is empty, so there is nothing stale to edit or save.
                list_ = document::SatelliteList();
                try {
                    // value() is called inside the try so the failure's error can be sorted by
                    // type. A format error names the file, a file error adds a hint about where to
                    // get the data, and anything else gets the general report.
                    result.value();
                } catch (const FormatError& e) {
                    show_error_("The file [" + source + "] is not formatted correctly or contains invalid " +
                                "characters! Cause: " + e.what());
                } catch (const FileError& e) {
                    show_error_(
                        std::string(e.what()) + "\n" +
                        get_message("Please, download files from receiver or setup your path for read "
                                    "data!"));
                } catch (const std::exception&) {
                    show_error_(report_text(std::current_exception()));
                }
            }
            // Runs in both branches, so a failed read shows empty lists.
            fill_satellites();
        }));
}

void SatellitesTool::profile_changed() {
    // If the user cancels the question, nothing reloads: the old profile's list and its target_
    // stay.
    with_changes_saved([this] { load_satellites_list(); });
}

void SatellitesTool::on_open() {
    if (is_busy()) {
        return;
    }
    // Unsaved edits are settled before the chooser opens. If the user cancels, no chooser appears.
    with_changes_saved(lifeline_.bind([this] {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(FILE_NAME);
        filter->add_pattern("*.xml");
        DialogOptions options;
        options.settings = &settings_;
        options.action = Gtk::FILE_CHOOSER_ACTION_OPEN;
        options.file_filter = filter;
        show_dialog_async(DialogType::CHOOSER, &window_, options,
                          lifeline_.bind([this](const DialogResult& chosen) {
                              // A dismissed chooser, or one that gives no file name, changes
                              // nothing.
                              if (chosen.response != Gtk::RESPONSE_ACCEPT || !chosen.text) {
                                  return;
                              }
                              // The filter also shows other *.xml files. "/tmp/satellites.xml"
                              // loads, but "/tmp/sats.xml" is refused.
                              if (!ends_with(*chosen.text, FILE_NAME)) {
                                  show_message("No satellites.xml file is selected!");
                                  return;
                              }
                              // The chosen file is read, yet target_ stays the profile's file, so
                              // a later save writes there.
                              load_satellites_list(*chosen.text);
                          }));
    }));
}

void SatellitesTool::on_save() {
    if (is_busy()) {
        return;
    }
    // An edit made after a failed read sets modified(), and that allows the save.
    if (read_failed_ && !list_.modified()) {
        // Nothing was read: writing would replace the file with an empty list.
        show_error_("No data to save!");
        return;
    }
    // Transponders the reader could not take would go: the question says so.
    const std::string question =
        skipped_ > 0 ? skipped_message() + "\n\n" + get_message("Are you sure?") : std::string();
    ask_async(&window_, question, lifeline_.bind([this](bool yes) {
        // Busy is checked again because a read or write may have started while the question was
        // open.
        if (yes && !is_busy()) {
            // The outcome is ignored here because write already shows its own error.
            write([](bool) {});
        }
    }));
}

std::string SatellitesTool::skipped_message() const {
    return std::to_string(skipped_) + " " + get_message("transponders of satellites.xml could not be read") +
           ". " + get_message("Saving leaves them out of the file!");
}

void SatellitesTool::save_as() {
    show_message("Not implemented yet!");
}

void SatellitesTool::write(std::function<void(bool)> done) {
    // A second write while one is running returns at once, and its `done` is never called.
    if (saving_) {
        return;
    }
    saving_ = true;
    // `auto` holds a copy, so edits made while the task runs do not reach the worker. mark_saved
    // later gets the very values that were written.
    auto satellites = list_.satellites();
    // The target is captured when the write starts, so a later load that changes target_ does not
    // redirect this write.
    run_task([satellites, target = target_] { write_satellites(satellites, target); },
             lifeline_.bind([this, satellites, done](Result<void> result) {
                 saving_ = false;
                 if (!result.ok()) {
                     show_error_(report_text(result.error()));
                     done(false);
                     return;
                 }
                 // The file now holds the whole list, so the flags about a failed read and skipped
                 // transponders no longer apply.
                 list_.mark_saved(satellites);
                 read_failed_ = false;
                 skipped_ = 0;
                 done(true);
             }));
}

void SatellitesTool::with_changes_saved(std::function<void()> then) {
    // With no unsaved edits, `then` runs at once without any question.
    if (!list_.modified()) {
        then();
        return;
    }
    // Cancel (also Escape) keeps the edits and stops what asked.
    ask_about_unsaved(&window_, {}, lifeline_.bind([this, then = std::move(then)](UnsavedAnswer answer) {
        // DISCARD runs `then` at once. SAVE runs it only after a successful write. Any other
        // answer runs nothing.
        if (answer == UnsavedAnswer::DISCARD) {
            then();
        } else if (answer == UnsavedAnswer::SAVE) {
            write([then](bool written) {
                if (written) {
                    then();
                }
            });
        }
    }));
}

// The stores.

void SatellitesTool::fill_satellites() {
    // current_ is reset together with the transponder store, because a rebuilt satellite store has
    // no cursor row yet.
    satellite_store_->clear();
    transponder_store_->clear();
    current_.reset();
    for (const auto& satellite : list_.satellites()) {
        set_satellite_row(*satellite_store_->append(), satellite);
    }
}

void SatellitesTool::set_satellite_row(const Gtk::TreeModel::Row& row, const Satellite& satellite) {
    const auto& columns = satellite_columns();
    row[columns.name] = satellite.name;
    row[columns.flags] = satellite.flags;
    row[columns.position] = satellite.position;
}

void SatellitesTool::fill_transponders() {
    transponder_store_->clear();
    // Returns with an empty store when no satellite is current or when current_ points past the
    // list's end.
    if (!current_ || *current_ >= list_.size()) {
        return;
    }
    for (const auto& transponder : list_.satellite(*current_).transponders) {
        set_transponder_row(*transponder_store_->append(), transponder);
    }
}

void SatellitesTool::set_transponder_row(const Gtk::TreeModel::Row& row, const Transponder& tr) {
    const auto& columns = transponder_columns();
    row[columns.frequency] = tr.frequency;
    row[columns.symbol_rate] = tr.symbol_rate;
    row[columns.polarization] = tr.polarization;
    row[columns.fec_inner] = tr.fec_inner;
    row[columns.system] = tr.system;
    row[columns.modulation] = tr.modulation;
    // An absent optional value shows as empty text.
    row[columns.pls_mode] = tr.pls_mode.value_or("");
    row[columns.pls_code] = tr.pls_code.value_or("");
    row[columns.is_id] = tr.is_id.value_or("");
}

// Commands.

void SatellitesTool::edit(const std::function<void()>& change) {
    guard(change, [this](const std::string& text) { show_message(text); });
}

void SatellitesTool::show_message(const std::string& text) {
    // The text is translated here, so callers pass the untranslated English.
    show_message_async(DialogType::ERROR, &window_, get_message(text));
}

std::vector<size_t> SatellitesTool::selected(Gtk::TreeView& view) const {
    std::vector<size_t> rows;
    for (const auto& path : view.get_selection()->get_selected_rows()) {
        // The index of a flat row is path[0]. The ascending sort lets removal walk the rows from
        // the back and lets callers take front() as the top row.
        rows.push_back(static_cast<size_t>(path[0]));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SatellitesTool::select(Gtk::TreeView& view, const std::vector<size_t>& rows) {
    auto selection = view.get_selection();
    selection->unselect_all();
    if (rows.empty()) {
        return;
    }
    const Gtk::TreeModel::Path first = row_path(rows.front());
    // The cursor goes to the first row, which is the row that on_satellite_selection and move
    // read.
    view.set_cursor(first);
    for (const size_t row : rows) {
        selection->select(row_path(row));
    }
    view.scroll_to_row(first);
}

void SatellitesTool::on_satellite_selection() {
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    // current_ follows the cursor, not the selection: with several satellites selected, the
    // transponders shown belong to the cursor's row.
    satellite_view_.get_cursor(path, column);
    current_ = path.empty() ? std::nullopt : std::optional<size_t>(static_cast<size_t>(path[0]));
    fill_transponders();
}

std::optional<size_t> SatellitesTool::one_satellite() {
    const auto satellites = selected(satellite_view_);
    if (satellites.size() > 1) {
        show_message("Please, select only one satellite!");
        return std::nullopt;
    }
    if (satellites.empty()) {
        show_message("No satellite is selected!");
        return std::nullopt;
    }
    return satellites.front();
}

void SatellitesTool::on_edit(Gtk::TreeView& view) {
    const auto rows = selected(view);
    // More than one row gets a message; no row is ignored without one.
    if (rows.size() > 1) {
        show_message("Please, select only one item!");
        return;
    }
    if (rows.empty()) {
        return;
    }
    if (&view == &satellite_view_) {
        on_satellite(rows.front());
    } else {
        on_transponder(rows.front());
    }
}

void SatellitesTool::on_satellite(std::optional<size_t> edited) {
    // Only one dialog can be open at a time, and none can open while a read or write runs.
    if (is_busy() || dialog_) {
        return;
    }
    std::optional<Satellite> record;
    if (edited) {
        record = list_.satellite(*edited);
    }
    const auto rows = selected(satellite_view_);
    // The first selected row is passed to insert_satellite, which returns the index the new
    // satellite takes.
    const std::optional<size_t> after = rows.empty() ? std::nullopt : std::optional<size_t>(rows.front());
    auto dialog = SatelliteDialog::create(
        window_, record, lifeline_.bind([this, edited, after](std::optional<Satellite> satellite) {
            // The slot is closed first. An empty answer means Cancel and changes nothing.
            dialog_.close();
            if (!satellite) {
                return;
            }
            // edit() runs the change right away, inside the callback, so capturing `satellite` by
            // reference is enough.
            edit([&] {
                if (edited) {
                    list_.replace_satellite(*edited, *satellite);
                    // The index is the same in the list and in the store, so the row is rewritten
                    // in place.
                    set_satellite_row(satellite_store_->children()[*edited], *satellite);
                    return;
                }
                // The list decides the index, and the store row goes to that same index and
                // becomes the selection.
                const size_t at = list_.insert_satellite(after, *satellite);
                set_satellite_row(insert_row(satellite_store_, at), *satellite);
                select(satellite_view_, {at});
            });
        }));
    dialog_.present([&] { return std::move(dialog); });
}

void SatellitesTool::on_transponder(std::optional<size_t> edited) {
    if (is_busy() || dialog_) {
        return;
    }
    const auto satellite = one_satellite();
    if (!satellite) {
        return;
    }
    std::optional<Transponder> record;
    if (edited) {
        const auto& transponders = list_.satellite(*satellite).transponders;
        // This is thrown, not returned, because callers run this method inside edit(), which shows
        // the refusal.
        if (*edited >= transponders.size()) {
            throw EditError("The selected transponder is no longer in the list.");
        }
        record = transponders[*edited];
    }
    const auto rows = selected(transponder_view_);
    const std::optional<size_t> after = rows.empty() ? std::nullopt : std::optional<size_t>(rows.front());
    auto dialog = TransponderDialog::create(
        window_, record,
        lifeline_.bind([this, satellite = *satellite, edited, after](std::optional<Transponder> transponder) {
            dialog_.close();
            if (!transponder) {
                return;
            }
            edit([&] {
                if (edited) {
                    list_.replace_transponder(satellite, *edited, *transponder);
                } else {
                    list_.insert_transponder(satellite, after, *transponder);
                }
                // If the cursor moved to another satellite, the list still changes but the store,
                // which shows other transponders, is left alone.
                if (current_ != satellite) {
                    return;  // the list shows another satellite's transponders
                }
                if (edited) {
                    set_transponder_row(transponder_store_->children()[*edited], *transponder);
                    return;
                }
                // A selected row 2 puts the new row at 3; with nothing selected the row goes last.
                const size_t at = after ? *after + 1 : transponder_store_->children().size();
                set_transponder_row(insert_row(transponder_store_, at), *transponder);
                select(transponder_view_, {at});
            });
        }));
    dialog_.present([&] { return std::move(dialog); });
}

void SatellitesTool::on_remove(Gtk::TreeView& view) {
    if (is_busy()) {
        return;
    }
    const auto rows = selected(view);
    if (&view == &satellite_view_) {
        if (rows.empty()) {
            return;
        }
        // The list changes first, then the store rows are erased from the back so the smaller
        // indices stay valid: rows {1, 3} erase 3, then 1.
        list_.remove_satellites(rows);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            satellite_store_->erase(satellite_store_->children()[*it]);
        }
        // This reads the cursor again, so current_ and the transponder store follow the removal.
        on_satellite_selection();
        return;
    }
    if (!current_) {
        show_message("No satellite is selected!");
        return;
    }
    // Transponders are removed from the current satellite, in the same back-to-front order as the
    // satellites.
    list_.remove_transponders(*current_, rows);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        transponder_store_->erase(transponder_store_->children()[*it]);
    }
}

void SatellitesTool::move(document::Move move) {
    if (is_busy()) {
        return;
    }
    Gtk::TreeModel::Path cursor;
    Gtk::TreeViewColumn* column = nullptr;
    satellite_view_.get_cursor(cursor, column);
    // The cursor row is passed along (0 when there is none), and the returned indices give the
    // moved rows' new places.
    const auto moved = list_.move_satellites(selected(satellite_view_), move,
                                             cursor.empty() ? 0 : static_cast<size_t>(cursor[0]));
    // A few hundred rows: the store is made again, in the new order.
    fill_satellites();
    // fill_satellites cleared the selection and current_, so the moved rows are selected again.
    select(satellite_view_, moved);
}

bool SatellitesTool::on_button_press(Gtk::TreeView& view, Gtk::Menu& menu, GdkEventButton* event) {
    // A left double-click edits the list that has the focus, which need not be the view the click
    // came from.
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
        edit([this] { on_edit(satellite_view_.has_focus() ? satellite_view_ : transponder_view_); });
        return true;
    }
    // Any other press is left to the row popup menu, which returns whether it handled the press.
    return on_row_popup_menu(view, menu, event);
}

// Keys that are not commands: Ctrl with a move key moves the selected satellites, whichever list
// got it (once the view has moved its cursor for the page and end keys); Left and Right end the
// list's selection.
bool SatellitesTool::on_key_press(Gtk::TreeView& view, GdkEventKey* event) {
    // A missing event, or a code with no KeyboardKey, is not handled, so the view gets the key.
    const auto key = event ? key_from_code(event->hardware_keycode) : std::nullopt;
    if (!key) {
        return false;
    }
    if (*key == KeyboardKey::LEFT || *key == KeyboardKey::RIGHT) {
        // Left and Right only clear the selection and are consumed.
        view.get_selection()->unselect_all();
        return true;
    }
    // The move waits for an idle moment and the method returns false, so the view handles the key
    // first. The satellites move whichever list got the key.
    if (const auto moving = move_of(*key); moving && (event->state & MOD_MASK) && MOVE_KEYS.contains(*key)) {
        run_idle(lifeline_.bind([this, moving] { edit([this, moving] { move(*moving); }); }));
    }
    return false;
}

}  // namespace brenvik::ui
