#pragma once

#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>

#include <functional>
#include <memory>
#include <optional>

#include "document/satellite_list.h"
#include "model/records.h"
#include "ui/built_window.h"

namespace brenvik::ui {

// Makes or edits a transponder. Typed numbers are checked as they are typed (an entry holding
// anything but digits is marked) and again on OK, with their ranges: a refused form stays open
// with the reason. The answer reaches `answered` (nothing for Cancel); the owner then drops the
// dialog. An edited transponder keeps the attributes the form does not show.
class TransponderDialog : public FormDialog<Transponder> {
public:
    static std::unique_ptr<TransponderDialog> create(Gtk::Window& parent,
                                                     const std::optional<Transponder>& transponder,
                                                     Answered answered);

protected:
    Transponder make_value() override;

private:
    TransponderDialog(Gtk::Window& parent, const std::optional<Transponder>& transponder, Answered answered);
    Handlers handlers();
    document::TransponderForm form() const;
    static void mark(Gtk::Entry& entry, bool invalid);

    std::optional<Transponder> edited_;
};

}  // namespace brenvik::ui
