#include "ui/list_helpers.h"

#include <gtk/gtk.h>
#include <gtkmm/treemodelfilter.h>
#include <gtkmm/treemodelsort.h>

#include "ui/dialogs.h"

namespace brenvik::ui {
namespace {

// The filter model inside a sort model, if that is what `model` is.
Glib::RefPtr<Gtk::TreeModelFilter> inner_filter(const Glib::RefPtr<Gtk::TreeModel>& model) {
    auto sort = Glib::RefPtr<Gtk::TreeModelSort>::cast_dynamic(model);
    if (!sort) {
        return {};
    }
    return Glib::RefPtr<Gtk::TreeModelFilter>::cast_dynamic(sort->get_model());
}

// Rows or paths of a sort model over a filter model as the base model's, through `convert`
// (sort, filter, item); those of any other model as they are.
template <class Item, class Convert>
std::vector<Item> to_base(const std::vector<Item>& items, const Glib::RefPtr<Gtk::TreeModel>& model,
                          Convert convert) {
    auto filter = inner_filter(model);
    if (!filter) {
        return items;
    }
    auto sort = Glib::RefPtr<Gtk::TreeModelSort>::cast_dynamic(model);
    std::vector<Item> base;
    base.reserve(items.size());
    for (const auto& item : items) {
        base.push_back(convert(sort, filter, item));
    }
    return base;
}

}  // namespace

Glib::RefPtr<Gtk::TreeModel> get_base_model(const Glib::RefPtr<Gtk::TreeModel>& model) {
    if (auto filter = inner_filter(model)) {
        return filter->get_model();
    }
    return model;
}

std::vector<Gtk::TreeModel::Path> get_base_paths(const std::vector<Gtk::TreeModel::Path>& paths,
                                                 const Glib::RefPtr<Gtk::TreeModel>& model) {
    return to_base(paths, model, [](auto& sort, auto& filter, const Gtk::TreeModel::Path& path) {
        return filter->convert_path_to_child_path(sort->convert_path_to_child_path(path));
    });
}

std::vector<Gtk::TreeModel::iterator> get_base_itrs(const std::vector<Gtk::TreeModel::iterator>& rows,
                                                    const Glib::RefPtr<Gtk::TreeModel>& model) {
    return to_base(rows, model, [](auto& sort, auto& filter, const Gtk::TreeModel::iterator& row) {
        return filter->convert_iter_to_child_iter(sort->convert_iter_to_child_iter(row));
    });
}

std::pair<std::string, Glib::RefPtr<Gtk::TreeModel>> get_model_data(Gtk::TreeView& view) {
    auto model = view.get_model();
    if (!model) {
        return {{}, {}};
    }
    auto base = get_base_model(model);
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(base->gobj()));
    return {name ? name : "", base};
}

bool is_only_one_item_selected(const std::vector<Gtk::TreeModel::Path>& paths, Gtk::Window* window) {
    if (paths.size() == 1) {
        return true;
    }
    show_message(DialogType::ERROR, window,
                 paths.empty() ? "No selected item!" : "Please, select only one item!");
    return false;
}

void scroll_to(const Gtk::TreeModel::Path& path, Gtk::TreeView& view,
               const std::optional<Gtk::TreeModel::Path>& expand) {
    if (expand) {
        view.expand_row(*expand, false);
    }
    view.scroll_to_row(path);
    auto selection = view.get_selection();
    selection->unselect_all();
    selection->select(path);
}

bool on_popup_menu(Gtk::Menu& menu, GdkEventButton* event) {
    if (event && event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY) {
        menu.popup_at_pointer(reinterpret_cast<GdkEvent*>(event));
        return true;
    }
    return false;
}

bool on_row_popup_menu(Gtk::TreeView& view, Gtk::Menu& menu, GdkEventButton* event) {
    if (!event || event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) {
        return false;
    }
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int x = 0;
    int y = 0;
    if (view.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, x, y) &&
        !view.get_selection()->is_selected(path)) {
        view.set_cursor(path);
    }
    return on_popup_menu(menu, event);
}

void append_text_to_tview(const std::string& text, Gtk::TextView& view) {
    auto buffer = view.get_buffer();
    buffer->insert_at_cursor(text);
    view.scroll_to(buffer->get_insert(), 0.0, 0.0, 1.0);
}

Glib::RefPtr<Gdk::Pixbuf> get_picon_pixbuf(const std::string& path, int size) {
    try {
        return Gdk::Pixbuf::create_from_file(path, size, size, true);
    } catch (const Glib::Error&) {
        return {};
    }
}

}  // namespace brenvik::ui
