#include <gtkmm/liststore.h>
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

bool same_color(const std::optional<Gdk::RGBA>& a, const std::optional<Gdk::RGBA>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || a->to_string() == b->to_string();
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
    // Picons of the new size are reloaded by the picon loader of the lists.
    picons_size_ = settings_.list_picon_size();

    if (settings_.setting_type() != SettingsType::ENIGMA_2) {
        return;
    }
    use_colors_ = settings_.use_colors();
    if (!use_colors_) {
        return;
    }
    const auto new_color = parse_color(settings_.new_color());
    const auto extra_color = parse_color(settings_.extra_color());
    if (!update) {
        new_color_ = new_color;
        extra_color_ = extra_color;
        return;
    }
    recolour_job_ = run_steps(recolour(new_color, extra_color));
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

// Rows that carry a background take the changed colour, one row a step; rows without one are
// left alone.
StepTask Application::recolour(std::optional<Gdk::RGBA> new_color, std::optional<Gdk::RGBA> extra_color) {
    const auto recolour_model = [](Glib::RefPtr<Gtk::ListStore> model, int column,
                                   std::optional<Gdk::RGBA> color) -> StepTask {
        for (auto row : model->children()) {
            GtkTreeIter* iter = row.gobj();
            GdkRGBA* current = nullptr;
            gtk_tree_model_get(GTK_TREE_MODEL(model->gobj()), iter, column, &current, -1);
            if (current) {
                gdk_rgba_free(current);
                gtk_list_store_set(model->gobj(), iter, column, color ? color->gobj() : nullptr, -1);
            }
            co_yield Pause{};
        }
    };
    if (!same_color(extra_color, extra_color_)) {
        auto fav = recolour_model(get_object<Gtk::ListStore>(builder_, FAV_MODEL_NAME),
                                  Column::FAV_BACKGROUND, extra_color);
        while (fav.step()) {
            co_yield Pause{};
        }
    }
    if (!same_color(new_color, new_color_)) {
        auto services = recolour_model(get_object<Gtk::ListStore>(builder_, SERVICE_MODEL_NAME),
                                       Column::SRV_BACKGROUND, new_color);
        while (services.step()) {
            co_yield Pause{};
        }
    }
    new_color_ = new_color;
    extra_color_ = extra_color;
}

}  // namespace brenvik::ui
