// Saving the lists into the profile's folder or another one. The files are written on a worker
// from a snapshot of the document; the user may go on editing meanwhile.
#include <glibmm/miscutils.h>

#include "base/errors.h"
#include "base/log.h"
#include "document/save.h"
#include "settings/settings.h"
#include "ui/main/main_lists.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

bool MainLists::has_unsaved_changes() const {
    return document_ && !loading_ && document_->modified();
}

void MainLists::save(const std::optional<std::string>& folder, std::function<void(bool)> done) {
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
    if (!document_ || bouquets_->children().empty()) {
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
