#include "ui/main/list_context.h"

#include <glibmm/error.h>

#include <algorithm>

#include "base/text.h"
#include "model/enums.h"
#include "settings/settings.h"
#include "ui/list_helpers.h"

namespace brenvik::ui {

Glib::RefPtr<Gdk::Pixbuf> PiconCache::get(std::string_view picon_id, int size) {
    if (picon_id.empty()) {
        return {};
    }
    if (size != size_) {
        picons_.clear();
        size_ = size;
    }
    if (const auto found = picons_.find(picon_id); found != picons_.end()) {
        return found->second;
    }
    auto pixbuf = get_picon_pixbuf(settings_.profile_picons_path() + std::string(picon_id), size);
    picons_.emplace(std::string(picon_id), pixbuf);
    return pixbuf;
}

bool is_new_service(std::string_view flags_cas) {
    for (const auto entry : split(flags_cas, ",")) {
        if (starts_with(entry, "f:")) {
            const auto flags = parse_flags(entry.substr(2));
            return flags && is_new(*flags);
        }
    }
    return false;
}

std::vector<GType> column_types(int count, std::initializer_list<int> images, int background,
                                std::initializer_list<int> numbers) {
    std::vector<GType> types(count, G_TYPE_STRING);
    for (const int column : images) {
        types[column] = GDK_TYPE_PIXBUF;
    }
    for (const int column : numbers) {
        types[column] = G_TYPE_INT;
    }
    types[background] = GDK_TYPE_RGBA;
    return types;
}

void use_fixed_height(Gtk::TreeView& view) {
    for (auto* column : view.get_columns()) {
        int width = column->get_fixed_width();
        if (width <= 0) {
            width = std::max(column->get_width(), 60);
            const auto title = column->get_title();
            width = std::max(width, static_cast<int>(title.size()) * 9 + 24);
            if (column->get_expand()) {
                width = std::max(width, 220);
            }
        }
        column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
        column->set_fixed_width(width);
    }
    view.set_fixed_height_mode(true);
}

void set_text(GValue* value, std::string_view text) {
    g_value_take_string(value, g_strndup(text.data(), text.size()));
}

void set_pixbuf(GValue* value, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
    if (pixbuf) {
        g_value_set_object(value, pixbuf->gobj());
    }
}

void set_color(GValue* value, const std::optional<Gdk::RGBA>& color) {
    if (color) {
        g_value_set_boxed(value, color->gobj());
    }
}

}  // namespace brenvik::ui
