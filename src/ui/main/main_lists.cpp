#include "ui/main/main_lists.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/archive.h"
#include "base/errors.h"
#include "base/file_set.h"
#include "base/log.h"
#include "formats/errors.h"
#include "formats/facade.h"
#include "settings/settings.h"
#include "ui/builder.h"
#include "ui/dialogs.h"
#include "ui/list_helpers.h"
#include "ui/main/charset_message.h"
#include "ui/main/hints.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

bool is_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string as_folder(std::string path) {
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// The services format to read: the one the settings ask for, unless the folder holds only the
// other one.
int format_version(const std::string& folder, SettingsType kind, bool v5_support) {
    if (kind != SettingsType::ENIGMA_2) {
        return 0;
    }
    const bool has4 = std::filesystem::exists(folder + "lamedb");
    const bool has5 = std::filesystem::exists(folder + "lamedb5");
    if (v5_support) {
        return has5 || !has4 ? 5 : 4;
    }
    return has4 || !has5 ? 4 : 5;
}

// What the worker needs of the settings, taken on the main loop.
struct LoadRequest {
    std::string profile;  // the profile the lists are read for
    std::string folder;   // or the archive
    bool archive = false;
    std::string profile_folder;
    std::string backup_folder;
    SettingsType kind = SettingsType::ENIGMA_2;
    bool v5_support = false;
    // A folder opened instead of the profile's brings its transponder lists along; an import
    // takes only its channel lists.
    bool import_transponders = true;
    // The filter bar is open: the new set's filter texts are needed at once.
    bool filter_open = false;
};

// A document read, with what the lists work out from it on the worker.
struct Loaded {
    std::shared_ptr<document::Document> document;
    MainLists::Prepared prepared;
};

std::shared_ptr<document::Document> read_document(const LoadRequest& request) {
    // An archive is read from a temporary folder of its own, removed when the reading ends (the
    // document keeps the texts it read).
    std::optional<TempFolder> extracted;
    std::string folder = request.folder;
    if (request.archive) {
        extracted.emplace(extract_flat(request.folder));
        folder = extracted->path();
    } else {
        // An update of this folder that was cut short is finished (or undone) before it is read.
        recover_file_set(folder);
    }
    const int version = format_version(folder, request.kind, request.v5_support);
    auto document =
        std::make_shared<document::Document>(document::load_folder(folder, request.kind, version));
    // Only a set that opened brings its transponder lists into the profile: an open that fails
    // leaves every file as it was.
    if (request.import_transponders && folder != request.profile_folder) {
        document::import_transponder_files(folder, request.profile_folder, request.backup_folder);
    }
    return document;
}

Loaded load(const LoadRequest& request) {
    Loaded loaded{read_document(request), {}};
    loaded.prepared.positions = document::filter_positions(*loaded.document);
    if (request.filter_open) {
        loaded.prepared.filter_texts = document::filter_texts(*loaded.document);
    }
    return loaded;
}

LoadRequest load_request(const Settings& settings, const std::optional<std::string>& path) {
    LoadRequest request;
    request.profile = settings.current_profile();
    request.profile_folder = settings.profile_data_path();
    request.backup_folder = settings.profile_backup_path();
    request.kind = settings.setting_type();
    request.v5_support = settings.v5_support();
    request.folder = path ? *path : request.profile_folder;
    request.archive = is_file(request.folder);
    if (!request.archive) {
        request.folder = as_folder(request.folder);
    }
    return request;
}

}  // namespace

const BouquetsColumns& MainLists::bouquets_columns() {
    static const BouquetsColumns columns;
    return columns;
}

MainLists::MainLists(ListContext& context, const Glib::RefPtr<Gtk::Builder>& builder, Frame frame)
    : context_(context),
      frame_(std::move(frame)),
      services_(context, get_widget<Gtk::TreeView>(builder, "services_tree_view")),
      fav_(context, get_widget<Gtk::TreeView>(builder, "fav_tree_view")),
      alternatives_(context, builder),
      bouquets_view_(get_widget<Gtk::TreeView>(builder, "bouquets_tree_view")),
      bouquets_(get_object<Gtk::TreeStore>(builder, "bouquets_tree_store")),
      bq_name_label_(get_widget<Gtk::Label>(builder, "bq_name_label")),
      tv_count_label_(get_widget<Gtk::Label>(builder, "tv_count_label")),
      radio_count_label_(get_widget<Gtk::Label>(builder, "radio_count_label")),
      data_count_label_(get_widget<Gtk::Label>(builder, "data_count_label")),
      bouquets_count_label_(get_widget<Gtk::Label>(builder, "bouquets_count_label")),
      fav_count_label_(get_widget<Gtk::Label>(builder, "fav_count_label")) {
    bouquets_view_.signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { activate_bouquet(path); });
    fav_.view().signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn*) { activate_entry(path); });
    services_.view().signal_key_press_event().connect(sigc::mem_fun(*this, &MainLists::on_services_key_press),
                                                      false);
    fav_.view().signal_key_press_event().connect(sigc::mem_fun(*this, &MainLists::on_fav_key_press), false);
    const std::pair<const char*, document::SortBy> sort_columns[] = {
        {"fav_num_column", document::SortBy::NUMBER},
        {"fav_service_column", document::SortBy::NAME},
        {"fav_type_column", document::SortBy::TYPE},
        {"fav_pos_column", document::SortBy::POSITION},
    };
    for (const auto& [id, by] : sort_columns) {
        const auto column = get_object<Gtk::TreeViewColumn>(builder, id);
        column->signal_clicked().connect(
            [this, column = column.get(), by = by] { sort_bouquet(*column, by); });
    }
    bouquets_view_.signal_key_press_event().connect(sigc::mem_fun(*this, &MainLists::on_bouquets_key_press),
                                                    false);
    init_menus(builder);
    init_filter(builder);
    init_drag_and_drop(get_widget<Gtk::Widget>(builder, "app_info_box"));
    services_.view().signal_query_tooltip().connect(
        [this](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            return document_ && context_.settings.show_srv_hints() &&
                   on_query_tooltip(services_.view(), services_.model(), x, y, keyboard, tooltip, false);
        });
    fav_.view().signal_query_tooltip().connect(
        [this](int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            return document_ && context_.settings.show_bq_hints() &&
                   on_query_tooltip(fav_.view(), fav_.model(), x, y, keyboard, tooltip, true);
        });
}

const Service* MainLists::record_at(Gtk::TreeView& view, RowsModel& model, int x, int y, bool keyboard,
                                    Gtk::TreeModel::Path& path) const {
    GtkTreeModel* base = nullptr;
    GtkTreePath* found = nullptr;
    GtkTreeIter iter;
    if (!document_ ||
        !gtk_tree_view_get_tooltip_context(view.gobj(), &x, &y, keyboard, &base, &found, &iter)) {
        return nullptr;
    }
    path = Gtk::TreeModel::Path(found, false);
    const auto item = model.item_at(&iter);
    if (!item) {
        return nullptr;
    }
    if (&view == &services_.view()) {
        return &document_->record(*item);
    }
    const auto* bouquet = document_->bouquet(fav_.bouquet_key());
    if (!bouquet || *item >= bouquet->records.size() || bouquet->records[*item] == document::NO_RECORD) {
        return nullptr;
    }
    return &document_->record(bouquet->records[*item]);
}

bool MainLists::on_query_tooltip(Gtk::TreeView& view, RowsModel& model, int x, int y, bool keyboard,
                                 const Glib::RefPtr<Gtk::Tooltip>& tooltip, bool detailed) {
    Gtk::TreeModel::Path path;
    const Service* service = record_at(view, model, x, y, keyboard, path);
    if (!service || service->picon_id().empty()) {
        return false;
    }
    const int size = context_.settings.tooltip_logo_size();
    tooltip->set_icon(
        get_picon_pixbuf(context_.settings.profile_picons_path() + std::string(service->picon_id()), size));
    tooltip->set_text(detailed ? detailed_hint(*service) : short_hint(*service));
    view.set_tooltip_row(tooltip, path);
    return true;
}

void MainLists::activate_entry(const Gtk::TreeModel::Path& path) {
    const auto entry = fav_.model().item_at(path);
    const auto* bouquet = document_ && entry ? document_->bouquet(fav_.bouquet_key()) : nullptr;
    if (!bouquet || *entry >= bouquet->records.size() || bouquet->records[*entry] == document::NO_RECORD) {
        alternatives_.hide();
        return;
    }
    alternatives_.show_entry(document_->record(bouquet->records[*entry]), path.to_string());
}

void MainLists::clear() {
    // The dialog edits the document that goes.
    details_dialog_.reset();
    rows_buffer_.clear();
    fav_sort_column_ = nullptr;
    alternatives_.hide();
    fav_.clear();
    services_.clear();
    bouquets_->clear();
    // A big document takes a while to free: a worker does it, off the main loop.
    if (document_) {
        run_task([old = std::move(document_)]() mutable { old.reset(); }, [](const Result<void>&) {});
    }
    if (filter_.button) {
        filter_set_default();
    }
    context_.picons.clear();
    bq_name_label_.set_text("");
    if (frame_.bouquet_shown) {
        frame_.bouquet_shown("");
    }
    update_commands();
    update_counts();
}

void MainLists::redraw() {
    services_.redraw();
    fav_.redraw();
}

void MainLists::open_data(const std::optional<std::string>& path, std::function<void()> done) {
    if (loading_) {
        return;
    }
    loading_ = true;
    if (frame_.load_started) {
        frame_.load_started();
    }
    auto& settings = context_.settings;
    if (settings.current_profile().empty()) {
        clear();
        context_.show_error("No profile selected!");
        finish_load();
        return;
    }
    LoadRequest request = load_request(settings, path);
    request.filter_open = filter_.button && filter_.button->get_active();
    std::error_code error;
    std::filesystem::create_directories(request.profile_folder, error);

    // The lists show the data they had until the new data is read: then they show that. An open
    // that fails leaves them as they were, edits and all, unless they belong to a profile that
    // is no longer current.
    run_task(
        [request] { return load(request); }, lifeline_.bind([this, done, request](Result<Loaded> result) {
            if (result.ok()) {
                clear();
                Loaded loaded = std::move(result).value();
                set_document(std::move(loaded.document), std::move(loaded.prepared));
                document_profile_ = request.profile;
                if (done) {
                    done();
                }
            } else {
                if (document_ && document_profile_ != context_.settings.current_profile()) {
                    clear();
                }
                try {
                    std::rethrow_exception(result.error());
                } catch (const UnsupportedFormatError& e) {
                    log("Error getting the path for the archive. Unsupported file format: " + request.folder);
                    context_.show_error(e.what());
                } catch (...) {
                    show_load_error(result.error());
                }
            }
            finish_load();
        }));
}

void MainLists::import_data(const std::string& path) {
    if (loading_ || !document_) {
        return;
    }
    auto request = load_request(context_.settings, path);
    request.import_transponders = false;
    loading_ = true;
    if (frame_.load_started) {
        frame_.load_started();
    }
    log("Importing data...");
    run_task([request] { return read_document(request); },
             lifeline_.bind([this](Result<std::shared_ptr<document::Document>> result) {
                 if (!result.ok()) {
                     const std::string text = report_text(result.error());
                     log("Import error: " + text, LogLevel::ERROR);
                     context_.show_error(text);
                 } else if (document_) {
                     edit([&](document::Document& document) {
                         const auto counts = document.import_data(*result.value());
                         std::string text = get_message("Imported bouquets") + ": " +
                                            std::to_string(counts.bouquets) + ", " + get_message("services") +
                                            ": " + std::to_string(counts.services);
                         if (counts.skipped) {
                             text += ", " + get_message("left out") + ": " + std::to_string(counts.skipped);
                         }
                         context_.show_info(text, Gtk::MESSAGE_INFO);
                     });
                 }
                 log("Importing data done!");
                 finish_load();
             }));
}

void MainLists::show_load_error(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileError& e) {
        context_.show_error(
            std::string(e.what()) + "\n\n" +
            get_message("Please, download files from receiver or setup your path for read data!"));
    } catch (const FormatError& e) {
        context_.show_error(e.what());
    } catch (...) {
        context_.show_error(get_message("Reading data error!") + "\n" + report_text(error));
    }
}

void MainLists::finish_load() {
    loading_ = false;
    if (frame_.load_finished) {
        frame_.load_finished();
    }
}

void MainLists::new_configuration() {
    if (loading_) {
        return;
    }
    clear();
    const auto& settings = context_.settings;
    set_document(std::make_shared<document::Document>(
        document::new_configuration(settings.setting_type(), settings.v5_support() ? 5 : 4)));
    document_profile_ = settings.current_profile();
}

void MainLists::set_document(std::shared_ptr<document::Document> document, Prepared prepared) {
    document_ = std::move(document);
    document_->set_change_listener(
        lifeline_.bind([this](const document::Change& change) { on_document_changed(change); }));
    // One bar shows one message: both warnings go into it.
    std::string warning;
    if (document_->has_sub_bouquets()) {
        warning = get_message(
            "Detected sub-bouquets! This feature is not fully supported. Saving may cause bouquet data "
            "loss!");
    }
    if (const auto charsets = charset_message(document_->charset_notes()); !charsets.empty()) {
        warning += (warning.empty() ? "" : "\n") + charsets;
    }
    if (!warning.empty()) {
        context_.show_info(warning, Gtk::MESSAGE_WARNING);
    }
    if (frame_.data_shown) {
        frame_.data_shown();
    }
    fill_bouquets();
    // An open filter starts over on the new data: its positions are the new data's.
    filter_set_default(prepared.positions ? &*prepared.positions : nullptr);
    services_.show(filter_from_bar(), std::move(prepared.filter_texts));
    update_counts();
    update_commands();
    services_.view().grab_focus();
    if (document_->has_marker_bouquets()) {
        // Asked once the lists show: the answer comes from the main loop, and a load or an edit
        // before it leaves the set as it is then.
        show_dialog_async(
            DialogType::QUESTION, &context_.window,
            {.text = get_message("Detected markers in the bouquet list!\nThis feature is not fully "
                                 "supported.\n\n\t Add them to the list?")},
            while_unchanged([this](const DialogResult& answer) {
                if (answer.response == Gtk::RESPONSE_OK) {
                    return;
                }
                // The lists as the user chose to load them are the reference for unsaved changes.
                document_->drop_marker_bouquets();
                document_->set_saved(document_->content_hash(), document_->revision());
            }));
    }
}

void MainLists::ask_text(const std::string& text, std::function<void(const std::string&)> entered) {
    show_dialog_async(DialogType::INPUT, &context_.window, {.text = text},
                      while_unchanged([entered = std::move(entered)](const DialogResult& answer) {
                          if (answer.response == Gtk::RESPONSE_OK && answer.text) {
                              entered(*answer.text);
                          }
                      }));
}

void MainLists::confirm(const std::string& text, std::function<void()> confirmed) {
    show_dialog_async(DialogType::QUESTION, &context_.window, {.text = text},
                      while_unchanged([confirmed = std::move(confirmed)](const DialogResult& answer) {
                          if (answer.response == Gtk::RESPONSE_OK) {
                              confirmed();
                          }
                      }));
}

void MainLists::show_error_dialog(const std::string& message) const {
    show_message_async(DialogType::ERROR, &context_.window, get_message(message));
}

void MainLists::fill_bouquets() {
    const auto& columns = bouquets_columns();
    const auto& icons = list_icons();
    const auto add = [&](const auto& self, const Gtk::TreeModel::Row& parent,
                         const document::DocBouquet& bouquet) -> void {
        auto row = *bouquets_->append(parent.children());
        row[columns.name] = bouquet.bouquet.name;
        row[columns.locked] = bouquet.bouquet.locked ? icons.locked : Glib::RefPtr<Gdk::Pixbuf>();
        row[columns.hidden] = bouquet.bouquet.hidden ? icons.hide : Glib::RefPtr<Gdk::Pixbuf>();
        row[columns.type] = bouquet.bouquet.type;
        for (const auto& child : bouquet.children) {
            self(self, row, child);
        }
    };
    bouquets_->clear();
    for (const auto& group : document_->groups()) {
        auto row = *bouquets_->append();
        row[columns.name] = group.name;
        row[columns.type] = group.type;
        for (const auto& bouquet : group.bouquets) {
            add(add, row, bouquet);
        }
    }
    bouquets_view_.expand_all();
}

void MainLists::update_counts() {
    const auto counts = document_ ? document_->counts() : document::ServiceCounts{};
    tv_count_label_.set_text(std::to_string(counts.tv));
    radio_count_label_.set_text(std::to_string(counts.radio));
    data_count_label_.set_text(std::to_string(counts.data));
    bouquets_count_label_.set_text(std::to_string(document_ ? document_->bouquet_count() : 0));
    update_fav_count();
}

void MainLists::update_fav_count() {
    fav_count_label_.set_text(std::to_string(fav_.model().size()));
}

void MainLists::activate_bouquet(const Gtk::TreeModel::Path& path) {
    auto iter = bouquets_->get_iter(path);
    if (!iter) {
        return;
    }
    const auto& columns = bouquets_columns();
    alternatives_.hide();
    fav_sort_column_ = nullptr;
    for (auto* column : fav_.view().get_columns()) {
        column->set_sort_indicator(false);
    }
    if (path.size() >= 2) {
        const Glib::ustring name = (*iter)[columns.name];
        const Glib::ustring type = (*iter)[columns.type];
        bq_name_label_.set_text(name);
        fav_.show_bouquet(document::bouquet_key(name.raw(), type.raw()));
        if (frame_.bouquet_shown) {
            frame_.bouquet_shown(name);
        }
    } else {
        bq_name_label_.set_text("");
        if (frame_.bouquet_shown) {
            frame_.bouquet_shown("");
        }
    }
    if (bouquets_view_.row_expanded(path)) {
        bouquets_view_.collapse_row(path);
    } else {
        bouquets_view_.expand_row(path, true);
    }
    update_fav_count();
    update_commands();
}

bool MainLists::show_bouquet_named(const std::string& name) {
    const auto& columns = bouquets_columns();
    for (const auto& group : bouquets_->children()) {
        for (const auto& row : group.children()) {
            if (Glib::ustring(row[columns.name]).raw() == name) {
                const auto path = bouquets_->get_path(row);
                bouquets_view_.expand_row(bouquets_->get_path(group), false);
                bouquets_view_.set_cursor(path);
                activate_bouquet(path);
                return true;
            }
        }
    }
    return false;
}

}  // namespace brenvik::ui
