#pragma once

#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "base/main_loop.h"
#include "settings/global_options.h"
#include "settings/settings_draft.h"
#include "ui/builder.h"

namespace brenvik {
class Settings;
}

namespace brenvik::ui {

// The style class of a field whose value apply would refuse, and the widget name of a digit
// field that themes can style.
inline constexpr const char* ERROR_CLASS = "error";
inline constexpr const char* DIGIT_ENTRY_NAME = "digit-entry";

// The settings window's pages of options shared by all profiles: program and local folders,
// streaming and transcoding, the extra Enigma2 options, and appearance with themes. It shows the
// working copy's globals (`fill`) and takes them back (`read`) before the window applies the copy.
// The transcoding presets are the exception: Apply presets writes them to the store at once, to
// be saved with the next save.
class OptionPages {
public:
    // What the pages need of the window that holds them.
    struct Context {
        // A widget of the window's UI file by id; throws when there is none.
        std::function<Gtk::Widget&(const std::string&)> widget;
        Gtk::Window& window;
        SettingsDraft& draft;
        Settings& store;
        // The window's info bar: a message, and hiding it again.
        std::function<void(const std::string&, Gtk::MessageType)> show_message;
        std::function<void()> hide_message;
    };

    explicit OptionPages(Context context);

    // The handlers of the pages' widgets by the names the UI file gives; `pages` gives the pages
    // object once it exists (null before, when a handler does nothing).
    static Handlers handlers(std::function<OptionPages*()> pages);

    // Shows the working copy's globals. The Enigma2-only options are filled only for an Enigma2
    // current profile; the click and play modes come last. What the widgets held
    // is taken over first, so that refilling for another profile keeps the edits.
    void fill();
    // Takes the widgets over into the working copy's globals.
    void read();

private:
    template <class T>
    T& get(const std::string& id) const;
    // The name of the stack page on show.
    std::string visible_page() const;
    bool enigma2() const;
    void warn(const std::string& text);

    void fill_modes();
    void fill_preset(const std::string& name);
    void mark_preset_fields();
    bool preset_fields_valid() const;
    void init_themes();
    void fill_theme_box(Gtk::ComboBoxText& box, const std::string& folder, const std::string& active);
    void show_thumbnail();

    void on_set_color_switch();
    void on_http_mode_switch();
    void on_experimental_switch();
    void on_force_bq_name();
    void on_yt_dl_switch();
    void on_default_path_mode_switch();
    void on_lang_changed();
    void on_click_mode_toggled(GObject* radio);
    void on_play_mode_changed(GObject* radio);
    void on_transcoding_preset_changed();
    void on_preset_field_changed();
    void on_apply_presets();
    void on_list_font_reset();
    void on_theme_changed(GObject* box);
    void on_appearance_changed();
    void on_theme_add(bool icons);
    // Unpacks a chosen archive off the main loop.
    void unpack_theme(const std::string& archive, bool icons);
    void on_theme_remove(bool icons);

    Context context_;
    SettingsDraft::Globals& globals_;
    // While set, handlers leave the copy and the info bar alone: the widgets show stored values.
    bool filling_ = false;
    // The widgets hold values of the copy: read() may take them. The Enigma2-only ones only when
    // they were filled for an Enigma2 profile.
    bool filled_ = false;
    bool enigma2_filled_ = false;
    bool unpacking_ = false;
    Lifeline lifeline_;
};

}  // namespace brenvik::ui
