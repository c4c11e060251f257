// Loading the lists from a folder or an archive, and saving them into the profile's folder or
// another one.
#include "ui/main/lists_storage.h"

#include <glibmm/miscutils.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/archive.h"
#include "base/errors.h"
#include "base/file_set.h"
#include "base/log.h"
#include "document/save.h"
#include "formats/errors.h"
#include "formats/facade.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/main/charset_message.h"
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
    ListsStorage::Prepared prepared;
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

ListsStorage::ListsStorage(ListContext& context, ListQuestions& questions, Frame frame, Lists lists)
    : context_(context), questions_(questions), frame_(std::move(frame)), lists_(std::move(lists)) {}

void ListsStorage::clear() {
    // The rows go before the document they point into.
    auto old = std::move(document_);
    lists_.clear();
    if (lists_.history_changed) {
        lists_.history_changed();
    }
    // A big document takes a while to free: a worker does it, off the main loop.
    if (old) {
        run_task([old = std::move(old)]() mutable { old.reset(); }, [](const Result<void>&) {});
    }
}

void ListsStorage::edit(const std::function<void(document::Document&)>& change) {
    if (!document_) {
        return;
    }
    // A command is one step of the history, however many edits it makes.
    const auto step = document_->edit_step();
    guard([&] { change(*document_); }, context_.show_error);
}

void ListsStorage::apply_undo_limit() {
    if (!document_) {
        return;
    }
    // (A limit of 0 drops the history with its sources: they are given again.)
    document_->keep_history(static_cast<size_t>(std::max(0, context_.settings.undo_limit())));
    if (lists_.view) {
        document_->set_view_source(lists_.view);
    }
    document_->set_history_listener(lifeline_.bind([this] {
        if (lists_.history_changed) {
            lists_.history_changed();
        }
    }));
    if (lists_.history_changed) {
        lists_.history_changed();
    }
}

void ListsStorage::undo() {
    if (document_ && !loading_) {
        const auto view = document_->undo();
        if (view.has_value() && lists_.show_view) {
            lists_.show_view(view);
        }
    }
}

void ListsStorage::redo() {
    if (document_ && !loading_) {
        const auto view = document_->redo();
        if (view.has_value() && lists_.show_view) {
            lists_.show_view(view);
        }
    }
}

void ListsStorage::open_data(const std::optional<std::string>& path, std::function<void()> done) {
    if (loading_) {
        return;
    }
    loading_ = true;
    if (lists_.history_changed) {
        lists_.history_changed();  // no undo while a load runs
    }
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
    request.filter_open = lists_.filter_open && lists_.filter_open();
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

void ListsStorage::import_data(const std::string& path) {
    if (loading_ || !document_) {
        return;
    }
    auto request = load_request(context_.settings, path);
    request.import_transponders = false;
    loading_ = true;
    if (lists_.history_changed) {
        lists_.history_changed();  // no undo while a load runs
    }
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

void ListsStorage::show_load_error(const std::exception_ptr& error) {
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

void ListsStorage::finish_load() {
    loading_ = false;
    if (lists_.history_changed) {
        lists_.history_changed();
    }
    if (frame_.load_finished) {
        frame_.load_finished();
    }
}

void ListsStorage::new_configuration() {
    if (loading_) {
        return;
    }
    clear();
    const auto& settings = context_.settings;
    set_document(std::make_shared<document::Document>(
        document::new_configuration(settings.setting_type(), settings.v5_support() ? 5 : 4)));
    document_profile_ = settings.current_profile();
}

void ListsStorage::set_document(std::shared_ptr<document::Document> document, Prepared prepared) {
    document_ = std::move(document);
    document_->set_change_listener(
        lifeline_.bind([this](const document::Change& change) { lists_.changed(change); }));
    // A new document starts a new history (a load, a new configuration, a download, a restore).
    apply_undo_limit();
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
    lists_.show(std::move(prepared));
    if (document_->has_marker_bouquets()) {
        // Asked once the lists show: the answer comes from the main loop, and a load or an edit
        // before it leaves the set as it is then.
        show_dialog_async(
            DialogType::QUESTION, &context_.window,
            {.text = get_message("Detected markers in the bouquet list!\nThis feature is not fully "
                                 "supported.\n\n\t Add them to the list?")},
            questions_.while_unchanged([this](const DialogResult& answer) {
                if (answer.response == Gtk::RESPONSE_OK) {
                    return;
                }
                // The lists as the user chose to load them are the reference for unsaved changes.
                document_->drop_marker_bouquets();
                document_->set_saved(document_->content_hash(), document_->revision());
                document_->clear_history();
            }));
    }
}

// ---- Saving ----

bool ListsStorage::has_unsaved_changes() const {
    return document_ && !loading_ && document_->modified();
}

void ListsStorage::save(const std::optional<std::string>& folder, std::function<void(bool)> done) {
    const auto finish = [done](bool saved) {
        if (done) {
            done(saved);
        }
    };
    if (loading_) {
        context_.show_error("Data loading in progress!");
        return finish(false);
    }
    if (saving_) {
        context_.show_error("The lists are being saved.");
        return finish(false);
    }
    // The bouquets tree shows one row per group: without one there is nothing to write.
    if (!document_ || document_->groups().empty()) {
        context_.show_error("No data to save!");
        return finish(false);
    }
    const auto& settings = context_.settings;
    document::SaveTarget target;
    target.folder = folder.value_or(settings.profile_data_path());
    if (!folder && settings.backup_before_save()) {
        target.backup_folder = settings.profile_backup_path();
    }
    // The services file stays in the format it was read in.
    target.format_version = document_->format_version();
    target.force_bq_names = settings.force_bq_names();
    auto job =
        std::make_shared<const document::SaveJob>(document::make_save_job(*document_, std::move(target)));
    saving_ = true;
    if (frame_.save_started) {
        frame_.save_started();
    }
    run_task([job] { return document::run_save_job(*job); },
             lifeline_.bind([this, document = document_, revision = document_->revision(),
                             folder = job->target.folder, finish](Result<document::SaveResult> result) {
                 saving_ = false;
                 if (frame_.save_finished) {
                     frame_.save_finished();
                 }
                 if (!result.ok()) {
                     const std::string text = report_text(result.error());
                     log("Saving failed: " + text, LogLevel::ERROR);
                     context_.show_error(get_message("The lists were not saved:") + " " + text);
                     return finish(false);
                 }
                 // What was saved is the reference, for the document it was taken from.
                 document->set_saved(result.value().hash, revision);
                 // Said, so that a save is never taken on trust.
                 std::string text = get_message("The lists were saved into") + " " + folder + ".";
                 if (result.value().backup) {
                     text += " " + get_message("The replaced files are kept in the backup") + " " +
                             Glib::path_get_basename(*result.value().backup) + ".";
                 }
                 context_.show_info(text, Gtk::MESSAGE_INFO);
                 finish(true);
             }));
}

}  // namespace brenvik::ui
