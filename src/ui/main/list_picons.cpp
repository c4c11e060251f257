// The picons of the lists: loading the folder for them, and the commands that give services a
// picon, take it away or name it.
#include <gtkmm/clipboard.h>
#include <gtkmm/filefilter.h>

#include "document/picons.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/main/main_lists.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {

// The pending flag is cleared before the refresh starts; the lists are redrawn once the refresh
// calls back.
void MainLists::update_picons() {
    picons_pending_ = false;
    context_.picons.refresh(context_.look.picon_size, lifeline_.bind([this] { redraw(); }));
}

std::vector<std::string> MainLists::selected_picon_ids(ListRole list) {
    // Any role other than SERVICES reads the fav list.
    auto ids = list == ListRole::SERVICES ? services_.selected_picon_ids() : fav_.selected_picon_ids();
    std::erase(ids, std::string());  // markers, spaces, alternatives entries
    return ids;
}

void MainLists::assign_picon(ListRole list) {
    if (!document()) {
        return;
    }
    // The ids are taken before the dialog opens; the answer uses only these, never rows of the
    // document.
    const auto ids = selected_picon_ids(list);
    if (ids.empty()) {
        return;
    }
    auto filter = Gtk::FileFilter::create();
    filter->set_name("*.png files");
    filter->add_pattern("*.png");
    DialogOptions options;
    options.settings = &context_.settings;
    options.title = get_message("Open");
    options.action = Gtk::FILE_CHOOSER_ACTION_OPEN;
    options.file_filter = filter;
    show_dialog_async(DialogType::CHOOSER, &context_.window, options,
                      questions_.while_unchanged([this, ids](const DialogResult& chosen) {
                          // Cancelling, or accepting without a file, does nothing.
                          if (chosen.response != Gtk::RESPONSE_ACCEPT || !chosen.text) {
                              return;
                          }
                          guard(
                              [&] {
                                  document::assign_picon(*chosen.text,
                                                         context_.settings.profile_picons_path(), ids);
                                  // Forgetting the cached picons makes the next draw read the new
                                  // file for each id.
                                  for (const auto& id : ids) {
                                      context_.picons.forget(id);
                                  }
                                  redraw();
                              },
                              [this](const std::string& text) { questions_.error_dialog(text); });
                      }));
}

// Both removal commands end here, with one redraw for all the ids.
void MainLists::forget_picons(const std::vector<std::string>& ids) {
    // Held as absent from now on: the next row that shows one finds no file.
    for (const auto& id : ids) {
        context_.picons.forget(id);
    }
    redraw();
}

void MainLists::remove_picons(ListRole list) {
    if (!document()) {
        return;
    }
    const auto ids = selected_picon_ids(list);
    if (ids.empty()) {
        return;
    }
    guard(
        [&] {
            // The files are moved into the backup folder, not deleted.
            document::remove_picons(context_.settings.profile_picons_path(), picon_backup_folder(), ids);
            forget_picons(ids);
        },
        context_.show_error);
}

void MainLists::copy_picon_reference(ListRole list) {
    const auto* document = this->document();
    if (!document) {
        return;
    }
    const auto items = list == ListRole::SERVICES ? services_.selected_items() : fav_.selected_items();
    // The check counts selected rows, not picon ids, so two rows sharing a picon are still
    // refused.
    if (items.size() != 1) {
        questions_.error_dialog(items.empty() ? "No selected item!" : "Please, select only one item!");
        return;
    }
    const auto ids = selected_picon_ids(list);
    // A row without a picon (a marker, for instance) gives no id.
    if (ids.empty()) {
        questions_.error_dialog("No reference is present!");
        return;
    }
    std::string reference = ids.front();
    // The reference is the id without its extension: "abc.png" gives "abc".
    if (reference.ends_with(".png")) {
        reference.resize(reference.size() - 4);
    }
    Gtk::Clipboard::get()->set_text(reference);
}

void MainLists::remove_unused_picons() {
    // Only against a whole list: without one every picon would count as unused.
    if (storage_.loading()) {
        context_.show_error("Data loading in progress!");
        return;
    }
    if (!document()) {
        context_.show_error("No data loaded: the picons in use are not known.");
        return;
    }
    // The answer also goes through `while_unchanged`, so an edit or a load while the question is
    // open cancels the removal.
    questions_.confirm("", [this] {
        guard(
            [&] {
                const std::string folder = context_.settings.profile_picons_path();
                // The unused picons are worked out when the user confirms, against the document as
                // it is then.
                const auto unused = document::unused_picons(*document(), folder);
                const auto moved = document::remove_picons(folder, picon_backup_folder(), unused);
                forget_picons(unused);
                // The count is of the files actually moved, which may be fewer than `unused`.
                context_.show_info(get_message("Unused picons moved to the backup") + ": " +
                                       std::to_string(moved.size()) + " (" + picon_backup_folder() + ")",
                                   Gtk::MESSAGE_INFO);
            },
            context_.show_error);
    });
}

std::string MainLists::picon_backup_folder() const {
    std::string folder = context_.settings.profile_backup_path();
    // A slash is added only when missing: "/data/backup" gives "/data/backup/picons/"; an empty
    // path gives the relative "picons/".
    if (!folder.empty() && !folder.ends_with('/')) {
        folder += '/';
    }
    return folder + "picons/";
}

}  // namespace brenvik::ui
