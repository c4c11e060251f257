#pragma once

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/main_loop.h"
#include "document/document.h"
#include "document/service_filter.h"
#include "ui/main/list_context.h"
#include "ui/main/list_questions.h"

namespace brenvik::ui {

// Where the lists' document comes from and goes to: it owns the document, reads a folder or an
// archive into a new one on a worker (the window keeps painting, and the lists change only on
// the main loop), makes an empty one, and writes it on a worker from a snapshot (the user may go
// on editing meanwhile). The lists are told when the document goes, comes or changes.
class ListsStorage {
public:
    // What the frame does around a load: before it starts (lock the profile selector, show the
    // wait dialog) and after it ends, whatever happened (unlock, hide, tell the listeners).
    struct Frame {
        std::function<void()> load_started;
        std::function<void()> load_finished;
        // Lists were filled: the data area shows instead of the information panel.
        std::function<void()> data_shown;
        // Around a save (the save button is off meanwhile).
        std::function<void()> save_started;
        std::function<void()> save_finished;
    };

    // What a load works out for the lists on its worker, so that showing a big set leaves the
    // main loop free: the filter's positions, and the filter texts while the bar is open.
    struct Prepared {
        std::optional<std::vector<std::string>> positions;
        std::optional<document::FilterTexts> filter_texts;
    };

    // What the lists do when the document goes, comes or changes.
    struct Lists {
        // The document goes: every row of it goes first (it is no longer the current one, and
        // still alive meanwhile).
        std::function<void()> clear;
        // A new document is the current one.
        std::function<void(Prepared)> show;
        std::function<void(const document::Change&)> changed;
        // Whether the services filter bar is open: a load works out the filter texts then.
        std::function<bool()> filter_open;
        // What the lists show around an edit (see Document::set_view_source), and showing it
        // again after an undo or a redo.
        std::function<std::any()> view;
        std::function<void(const std::any&)> show_view;
        // Whether there is an edit to undo or to redo changed.
        std::function<void()> history_changed;
    };

    ListsStorage(ListContext& context, ListQuestions& questions, Frame frame, Lists lists);
    ListsStorage(const ListsStorage&) = delete;
    ListsStorage& operator=(const ListsStorage&) = delete;

    // Loads the folder or archive `path` (default: the profile's data folder); `done` runs after
    // a successful load.
    void open_data(const std::optional<std::string>& path = std::nullopt,
                   std::function<void()> done = nullptr);
    // Imports the bouquets of a folder or archive and the services they need into the document.
    void import_data(const std::string& path);
    // Replaces the document with the empty one of the profile's receiver kind.
    void new_configuration();
    // Drops the document (freed on a worker) after the lists let go of it.
    void clear();
    bool loading() const { return loading_; }

    // Writes the lists into `folder`, by default the profile's folder (packing its files into a
    // backup first when the settings say so); `done` gets whether the files were written. A
    // failure is shown and leaves the folder as it was.
    void save(const std::optional<std::string>& folder = std::nullopt,
              std::function<void(bool)> done = nullptr);
    bool saving() const { return saving_; }
    // Whether a save would write something else than what was last loaded or saved.
    bool has_unsaved_changes() const;

    // The last edit of the lists taken back, or made again; the lists show what they showed
    // then. Nothing while a load runs.
    void undo();
    void redo();
    // The "undo_limit" setting applied to the history of the lists shown (and to every new one).
    void apply_undo_limit();
    bool can_undo() const { return document_ && !loading_ && document_->can_undo(); }
    bool can_redo() const { return document_ && !loading_ && document_->can_redo(); }

    // The document; null while none is (before the first load, during one, after a failed one).
    const document::Document* document() const { return document_.get(); }
    // Runs an edit of the document; a refused edit is shown as an error.
    void edit(const std::function<void(document::Document&)>& change);
    // The document for an editor that checks what it edits itself (the service details dialog).
    document::Document* document_to_edit() { return document_.get(); }

private:
    void set_document(std::shared_ptr<document::Document> document, Prepared prepared = {});
    void show_load_error(const std::exception_ptr& error);
    void finish_load();

    ListContext& context_;
    ListQuestions& questions_;
    Frame frame_;
    Lists lists_;
    std::shared_ptr<document::Document> document_;
    // The profile that was current when the document was read or made.
    std::string document_profile_;
    bool loading_ = false;
    bool saving_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
