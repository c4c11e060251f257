#include <gtkmm/cellrendererpixbuf.h>
#include <pangomm/fontdescription.h>

#include <sstream>

#include "base/log.h"
#include "ui/app/application.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

std::optional<Gdk::RGBA> parse_color(const std::string& spec) {
    Gdk::RGBA color;
    if (spec.empty() || !color.set(spec)) {
        return std::nullopt;
    }
    return color;
}

// A Pango font description as CSS for the list views.
std::string font_css(const std::string& font) {
    const Pango::FontDescription desc(font);
    std::ostringstream css;
    css << "treeview {";
    if (!desc.get_family().empty()) {
        css << " font-family: \"" << desc.get_family() << "\";";
    }
    if (desc.get_size() > 0) {
        css << " font-size: " << desc.get_size() / PANGO_SCALE
            << (desc.get_size_is_absolute() ? "px;" : "pt;");
    }
    css << " font-weight: " << static_cast<int>(desc.get_weight()) << ";";
    switch (desc.get_style()) {
        case Pango::STYLE_ITALIC:
            css << " font-style: italic;";
            break;
        case Pango::STYLE_OBLIQUE:
            css << " font-style: oblique;";
            break;
        default:
            break;
    }
    css << " }";
    return css.str();
}

}  // namespace

void Application::init_appearance(bool update) {
    if (!current_font_) {
        current_font_ = app_font();
    }
    const std::string font = settings_.list_font();
    if (!font.empty() && font != current_font_) {
        apply_list_font(font);
        current_font_ = font;
    }
    const int picon_size = settings_.list_picon_size();
    look_.picon_size = picon_size;
    // The lists measure one row only (fixed height): a picon cell sized by a row without a picon
    // would show none. Picons are about 5:3.
    for (const char* id : {"services_picon_renderer", "fav_picon_renderer"}) {
        get_object<Gtk::CellRendererPixbuf>(builder_, id)->set_fixed_size(picon_size, picon_size * 3 / 5);
    }
    look_.use_colors = settings_.setting_type() == SettingsType::ENIGMA_2 && settings_.use_colors();
    if (look_.use_colors) {
        look_.new_color = parse_color(settings_.new_color());
        look_.extra_color = parse_color(settings_.extra_color());
    }
    if (update && lists_) {
        // Cells are made when drawn, so a redraw shows the new colours; picons of a new size or
        // from another folder are loaded anew.
        if (lists_->document() && picons_->stale(picon_size)) {
            lists_->update_picons();
        }
        lists_->redraw();
    }
}

void Application::apply_list_font(const std::string& font) {
    if (!list_font_css_) {
        list_font_css_ = Gtk::CssProvider::create();
        for (Gtk::TreeView* view : {services_view_, fav_view_, bouquets_view_}) {
            view->get_style_context()->add_provider(list_font_css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
    }
    try {
        list_font_css_->load_from_data(font_css(font));
    } catch (const Glib::Error& e) {
        log("List font not applied: " + e.what().raw(), LogLevel::WARNING);
    }
}

}  // namespace brenvik::ui
