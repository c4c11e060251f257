#pragma once

#include <gtkmm/liststore.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/document.h"
#include "ui/built_window.h"

namespace brenvik::ui {

// The columns of transponder_services_liststore, in the file's order.
class TransponderServicesColumns : public Gtk::TreeModelColumnRecord {
public:
    TransponderServicesColumns() {
        add(name);
        add(provider);
        add(type);
        add(sid);
        add(frequency);
        add(position);
    }
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::ustring> provider;
    Gtk::TreeModelColumn<Glib::ustring> type;
    Gtk::TreeModelColumn<Glib::ustring> sid;
    Gtk::TreeModelColumn<Glib::ustring> frequency;
    Gtk::TreeModelColumn<Glib::ustring> position;
};

// Lists the other services on the transponder of the service being edited, whose transponder a
// save changes too. OK confirms, Cancel or closing declines; the answer reaches `answered` once.
class TransponderServicesDialog : public BuiltWindow {
public:
    using Answered = std::function<void(bool confirmed)>;
    static std::unique_ptr<TransponderServicesDialog> create(Gtk::Window& parent,
                                                             const document::Document& document,
                                                             const std::vector<document::RecordId>& ids,
                                                             Answered answered);

    static const TransponderServicesColumns& columns();

protected:
    void show_error(const std::string& text) override;

private:
    TransponderServicesDialog(Gtk::Window& parent, const document::Document& document,
                              const std::vector<document::RecordId>& ids, Answered answered);
    void answer(bool confirmed);

    Answered answered_;
};

}  // namespace brenvik::ui
