#include "ui/main/list_context.h"

#include <glibmm/error.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "base/main_loop.h"
#include "base/text.h"
#include "model/enums.h"
#include "settings/settings.h"
#include "ui/list_helpers.h"

namespace brenvik::ui {

// One refresh: the worker stops at the next file once it is cancelled, and batches of a
// cancelled run are dropped on arrival.
struct PiconCache::Run {
    std::atomic<bool> cancelled{false};
};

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
    if (run_) {
        return {};  // the refresh brings it, when the folder has it
    }
    auto pixbuf = get_picon_pixbuf(settings_.profile_picons_path() + std::string(picon_id), size);
    picons_.emplace(std::string(picon_id), pixbuf);
    return pixbuf;
}

bool PiconCache::stale(int size) const {
    return size != size_ || folder_ != settings_.profile_picons_path();
}

void PiconCache::stop_refresh() {
    if (run_) {
        run_->cancelled = true;
        run_.reset();
    }
}

void PiconCache::refresh(int size, std::function<void()> shown) {
    stop_refresh();
    picons_.clear();
    size_ = size;
    folder_ = settings_.profile_picons_path();
    auto run = std::make_shared<Run>();
    run_ = run;
    using Batch = std::vector<std::pair<std::string, Glib::RefPtr<Gdk::Pixbuf>>>;
    // Batches land on the main loop in the order sent; each is a few hundred map inserts.
    const auto hand_over = [this, run, shown](Batch batch) {
        run_idle([this, run, shown, batch = std::move(batch)]() mutable {
            if (run->cancelled) {
                return;  // `this` may be gone with it
            }
            for (auto& [name, pixbuf] : batch) {
                picons_.insert_or_assign(std::move(name), std::move(pixbuf));
            }
            if (shown) {
                shown();
            }
        });
    };
    run_task([folder = folder_, size, run, hand_over, this] {
        constexpr size_t BATCH = 256;
        constexpr auto BATCH_TIME = std::chrono::milliseconds(100);
        Batch batch;
        auto started = std::chrono::steady_clock::now();
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (run->cancelled) {
                return;
            }
            if (!it->is_regular_file(error)) {
                continue;
            }
            if (auto pixbuf = get_picon_pixbuf(it->path().string(), size)) {
                batch.emplace_back(it->path().filename().string(), std::move(pixbuf));
            }
            if (batch.size() >= BATCH || std::chrono::steady_clock::now() - started >= BATCH_TIME) {
                hand_over(std::exchange(batch, {}));
                started = std::chrono::steady_clock::now();
            }
        }
        hand_over(std::move(batch));
        run_idle([this, run] {
            if (!run->cancelled) {
                run_.reset();
            }
        });
    });
}

std::vector<std::string> PiconCache::held() const {
    std::vector<std::string> names;
    for (const auto& [name, pixbuf] : picons_) {
        if (pixbuf) {
            names.push_back(name);
        }
    }
    return names;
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
        // Only one row is measured, and cells keep the sizes it gave them: an icon that row
        // lacked would show on no row, and a name longer than its name would be cut. The icons
        // before the name keep one size, so that names line up (16 pixels; the picons' from the
        // look); the name and the marks after it (lock, hidden) are sized row by row.
        GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column->gobj()));
        bool after_text = false;
        for (auto* cell : column->get_cells()) {
            after_text = after_text || GTK_IS_CELL_RENDERER_TEXT(cell->gobj());
            // Cell renderers are not buildable: the UI file's id is kept as the object's data.
            const auto* id =
                static_cast<const char*>(g_object_get_data(G_OBJECT(cell->gobj()), "gtk-builder-name"));
            const bool picon = id && std::string_view(id).ends_with("picon_renderer");
            if (after_text && area) {
                gtk_cell_area_cell_set(area, cell->gobj(), "fixed-size", FALSE, nullptr);
            } else if (!picon && GTK_IS_CELL_RENDERER_PIXBUF(cell->gobj())) {
                int xpad = 0;
                int ypad = 0;
                cell->get_padding(xpad, ypad);
                cell->set_fixed_size(16 + 2 * xpad, -1);
            }
        }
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
