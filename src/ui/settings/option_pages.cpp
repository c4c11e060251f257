/*
 * Connects the settings window's option pages to the draft settings. fill copies the draft's
 * global values into switches, entries, boxes and radios, and read copies them back, but read does
 * nothing until a fill has run. Tables that pair widget ids with members of SettingsDraft::Globals
 * drive both directions. The filling_ flag stops handlers from warning or changing dependent
 * widgets while values are being set from the draft. Transcoding presets go straight to the
 * settings store and themes straight to their folders, not to the draft. Theme unpacking runs as a
 * task that unpacking_ keeps to one at a time, and each deferred answer is bound through
 * lifeline_.
 */
#include "ui/settings/option_pages.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/fontbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/settings.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/theme_archive.h"
#include "settings/settings.h"
#include "ui/built_window.h"
#include "ui/dialogs.h"
#include "ui/enums.h"
#include "ui/report.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;

// The globals hold the favourites click mode as an int, which fill_modes and read compare with and
// build from ClickMode values. That only works while both enums give every mode the same number,
// and this check stops the build otherwise.
static_assert(static_cast<int>(ClickMode::DISABLED) == static_cast<int>(FavClickMode::DISABLED) &&
                  static_cast<int>(ClickMode::STREAM) == static_cast<int>(FavClickMode::STREAM) &&
                  static_cast<int>(ClickMode::PLAY) == static_cast<int>(FavClickMode::PLAY) &&
                  static_cast<int>(ClickMode::ZAP) == static_cast<int>(FavClickMode::ZAP) &&
                  static_cast<int>(ClickMode::ZAP_PLAY) == static_cast<int>(FavClickMode::ZAP_PLAY),
              "the stored click mode and the window's mean the same numbers");

// Shown whenever a change takes effect only after a restart: the language, the play mode,
// appearance options and themes.
constexpr const char* RESTART_MESSAGE = "Save and restart the program to apply the settings.";
// Theme thumbnails are scaled to fit this many pixels on each side, keeping their aspect ratio.
constexpr int THUMBNAIL_SIZE = 96;

using BoolMember = bool SettingsDraft::Globals::*;
using GlobalText = std::string SettingsDraft::Globals::*;

// Pairs a widget id with the Globals member it shows, so fill and read walk the same table in
// opposite directions.
struct SwitchField {
    const char* id;
    BoolMember member;
};

// The switches of options that every receiver kind has.
const SwitchField SWITCHES[] = {
    {"before_save_switch", &SettingsDraft::Globals::backup_before_save},
    {"before_downloading_switch", &SettingsDraft::Globals::backup_before_downloading},
    {"load_on_startup_switch", &SettingsDraft::Globals::load_last_config},
    {"bouquet_hints_switch", &SettingsDraft::Globals::show_bq_hints},
    {"services_hints_switch", &SettingsDraft::Globals::show_srv_hints},
    {"default_data_paths_switch", &SettingsDraft::Globals::profile_folder_is_default},
    {"transcoding_switch", &SettingsDraft::Globals::activate_transcoding},
};

// Enigma2 only. The experimental switch comes before the options that depend on it, so that
// filling it does not take back what they hold.
const SwitchField ENIGMA2_SWITCHES[] = {
    {"enable_experimental_switch", &SettingsDraft::Globals::enable_experimental},
    {"set_color_switch", &SettingsDraft::Globals::use_colors},
    {"support_ver5_switch", &SettingsDraft::Globals::v5_support},
    {"force_bq_name_switch", &SettingsDraft::Globals::force_bq_names},
    {"support_http_api_switch", &SettingsDraft::Globals::http_api_support},
    {"enable_yt_dl_switch", &SettingsDraft::Globals::enable_yt_dl},
    {"enable_update_yt_dl_switch", &SettingsDraft::Globals::enable_yt_dl_update},
    {"enable_send_to_switch", &SettingsDraft::Globals::enable_send_to},
};

// Offered on systems other than Linux only.
const SwitchField APPEARANCE_SWITCHES[] = {
    {"dark_mode_switch", &SettingsDraft::Globals::dark_mode},
    {"layout_switch", &SettingsDraft::Globals::alternate_layout},
    {"themes_support_switch", &SettingsDraft::Globals::is_themes_support},
};

// Path entries, shown and read back as plain text without any check.
const std::pair<const char*, GlobalText> PATH_FIELDS[] = {
    {"data_path_field", &SettingsDraft::Globals::default_data_path},
    {"backup_path_field", &SettingsDraft::Globals::default_backup_path},
    {"picons_path_field", &SettingsDraft::Globals::default_picon_path},
    {"record_data_path_field", &SettingsDraft::Globals::records_path},
};

// Entries that must hold digits; mark_preset_fields marks each failing one, and on_apply_presets
// refuses while any fails.
const char* const PRESET_DIGIT_FIELDS[] = {"video_bitrate_field", "video_width_field", "video_height_field",
                                           "audio_bitrate_field"};

struct ClickRadio {
    const char* id;
    ClickMode mode;
};

// Each click-mode radio with the mode it selects; fill_modes turns on the radio whose mode number
// equals the stored one.
const ClickRadio CLICK_RADIOS[] = {
    {"click_mode_disabled_button", ClickMode::DISABLED},
    {"click_mode_stream_button", ClickMode::STREAM},
    {"click_mode_play_button", ClickMode::PLAY},
    {"click_mode_zap_button", ClickMode::ZAP},
    {"click_mode_zap_and_play_button", ClickMode::ZAP_PLAY},
};

// fill_modes turns on the radio of the stored play mode; when none matches, the radios stay as
// they were.
const std::pair<PlayStreamsMode, const char*> PLAY_RADIOS[] = {
    {PlayStreamsMode::BUILT_IN, "play_in_built_radio_button"},
    {PlayStreamsMode::WINDOW, "play_in_window_radio_button"},
    {PlayStreamsMode::M3U, "get_m3u_radio_button"},
};

// Stored stream library names with their radios; a stored name other than these three sets no
// radio.
const std::pair<const char*, const char*> LIB_RADIOS[] = {
    {"gst", "gst_lib_button"}, {"vlc", "vlc_lib_button"}, {"mpv", "mpv_lib_button"}};

// Walks the box's id column row by row for an exact match; used so that an unpacked theme already
// listed is not appended twice.
bool has_item(Gtk::ComboBoxText& box, const std::string& id) {
    const int column = box.get_id_column();
    for (const auto& row : box.get_model()->children()) {
        Glib::ustring value;
        row.get_value(column, value);
        if (value == id) {
            return true;
        }
    }
    return false;
}

// The application's own font when app_font gives one, otherwise the toolkit's default font name.
std::string desktop_font() {
    if (const auto font = app_font()) {
        return *font;
    }
    return Gtk::Settings::get_default()->property_gtk_font_name().get_value();
}

}  // namespace

OptionPages::OptionPages(Context context) : context_(std::move(context)), globals_(context_.draft.globals()) {
    // Shown only where they take effect; the code below them is the same everywhere.
    get<Gtk::Widget>("style_frame").set_visible(IS_WIN);
    get<Gtk::Widget>("themes_support_frame").set_visible(!IS_LINUX);
    get<Gtk::Widget>("theme_frame").set_visible(!IS_LINUX);
    if (!IS_LINUX) {
        // Deferred to an idle callback bound through lifeline_; the theme boxes stay empty until
        // it runs.
        run_idle(lifeline_.bind([this] { init_themes(); }));
    }
}

template <class T>
T& OptionPages::get(const std::string& id) const {
    // A widget of another kind than T is reported like a missing one, with MissingObjectError
    // naming the id.
    auto* found = dynamic_cast<T*>(&context_.widget(id));
    if (!found) {
        throw MissingObjectError("The settings window has no widget '" + id + "' of the expected kind.");
    }
    return *found;
}

Handlers OptionPages::handlers(std::function<OptionPages*()> pages) {
    // A failure the user can act on shows in the window's info bar, as for the other pages.
    const auto handler = [pages](std::function<void(OptionPages&, const SignalArgs&)> body) -> Handler {
        return [pages, body = std::move(body)](const SignalArgs& args) {
            OptionPages* self = pages();
            if (!self) {
                return;
            }
            guard([&] { body(*self, args); },
                  [self](const std::string& text) { self->context_.show_message(text, Gtk::MESSAGE_ERROR); });
        };
    };
    // Adapts a member that takes no arguments; the signal's arguments are ignored.
    const auto call = [&handler](void (OptionPages::*method)()) {
        return handler([method](OptionPages& self, const SignalArgs&) { (self.*method)(); });
    };
    // Adapts a member that needs the emitting object, such as the radio that toggled or the combo
    // box that changed.
    const auto call_with_emitter = [&handler](void (OptionPages::*method)(GObject*)) {
        return handler(
            [method](OptionPages& self, const SignalArgs& args) { (self.*method)(args.object()); });
    };
    // Keys are the handler names the UI file's signals use. The add and remove buttons of both
    // theme kinds share one method each, told apart by the icons flag.
    return {
        {"on_set_color_switch", call(&OptionPages::on_set_color_switch)},
        {"on_http_mode_switch", call(&OptionPages::on_http_mode_switch)},
        {"on_experimental_switch", call(&OptionPages::on_experimental_switch)},
        {"on_force_bq_name", call(&OptionPages::on_force_bq_name)},
        {"on_yt_dl_switch", call(&OptionPages::on_yt_dl_switch)},
        {"on_default_path_mode_switch", call(&OptionPages::on_default_path_mode_switch)},
        {"on_lang_changed", call(&OptionPages::on_lang_changed)},
        {"on_click_mode_togged", call_with_emitter(&OptionPages::on_click_mode_toggled)},
        {"on_play_mode_changed", call_with_emitter(&OptionPages::on_play_mode_changed)},
        {"on_transcoding_preset_changed", call(&OptionPages::on_transcoding_preset_changed)},
        {"on_preset_field_changed", call(&OptionPages::on_preset_field_changed)},
        {"on_apply_presets", call(&OptionPages::on_apply_presets)},
        {"on_list_font_reset", call(&OptionPages::on_list_font_reset)},
        {"on_theme_changed", call_with_emitter(&OptionPages::on_theme_changed)},
        {"on_appearance_changed", call(&OptionPages::on_appearance_changed)},
        {"on_theme_add", handler([](OptionPages& self, const SignalArgs&) { self.on_theme_add(false); })},
        {"on_icon_theme_add", handler([](OptionPages& self, const SignalArgs&) { self.on_theme_add(true); })},
        {"on_theme_remove",
         handler([](OptionPages& self, const SignalArgs&) { self.on_theme_remove(false); })},
        {"on_icon_theme_remove",
         handler([](OptionPages& self, const SignalArgs&) { self.on_theme_remove(true); })},
    };
}

// The name of the stack page on show; several warnings are given only while their own page is
// visible.
std::string OptionPages::visible_page() const {
    return get<Gtk::Stack>("main_stack").get_visible_child_name();
}

// Decided by the draft's profile kind; fill uses it to choose whether to fill the Enigma2 switches
// and colours.
bool OptionPages::enigma2() const {
    return context_.draft.profile().kind == SettingsType::ENIGMA_2;
}

void OptionPages::warn(const std::string& text) {
    context_.show_message(text, Gtk::MESSAGE_WARNING);
}

void OptionPages::fill() {
    // When the widgets were filled before, they are read into the draft first, so edits made on
    // them survive being set again.
    if (filled_) {
        read();
    }
    // From here until filling_ is cleared, handlers that warn or change other widgets return
    // early.
    filling_ = true;
    const auto& g = globals_;
    for (const auto& [id, member] : SWITCHES) {
        get<Gtk::Switch>(id).set_active(g.*member);
    }
    for (const auto& [id, member] : PATH_FIELDS) {
        get<Gtk::Entry>(id).set_text(g.*member);
    }
    get<Gtk::ComboBoxText>("lang_combo_box").set_active_id(g.language);
    get<Gtk::ComboBoxText>("presets_combo_box").set_active_id(g.active_preset);
    fill_preset(g.active_preset);
    get<Gtk::Switch>("edit_preset_switch").set_active(false);
    // The sizes are item ids in text form; a stored size of 32 selects the item whose id is "32".
    get<Gtk::ComboBoxText>("picons_size_button").set_active_id(std::to_string(g.list_picon_size));
    get<Gtk::SpinButton>("undo_limit_spin_button").set_value(g.undo_limit);
    get<Gtk::ComboBoxText>("tooltip_logo_size_button").set_active_id(std::to_string(g.tooltip_logo_size));
    // An empty stored font shows the desktop font, and read then stores that font's name instead
    // of the empty text.
    get<Gtk::FontButton>("list_font_button")
        .set_font_name(g.list_font.empty() ? desktop_font() : g.list_font);
    for (const auto& [lib, id] : LIB_RADIOS) {
        if (g.stream_lib == lib) {
            get<Gtk::RadioButton>(id).set_active(true);
        }
    }
    if (enigma2()) {
        // Only after this block has run does read write the Enigma2 switches and colours back.
        for (const auto& [id, member] : ENIGMA2_SWITCHES) {
            get<Gtk::Switch>(id).set_active(g.*member);
        }
        for (const auto& [id, text] :
             {std::pair{"new_color_button", g.new_color}, {"extra_color_button", g.extra_color}}) {
            Gdk::RGBA color;
            // A colour text that Gdk::RGBA cannot parse leaves the button's colour as it was.
            if (color.set(text)) {
                get<Gtk::ColorButton>(id).set_rgba(color);
            }
        }
        enigma2_filled_ = true;
    }
    // Sensitivity follows the switch widgets, not the stored values; outside Enigma2 those
    // switches keep whatever they last showed.
    get<Gtk::Widget>("colors_grid").set_sensitive(get<Gtk::Switch>("set_color_switch").get_active());
    // Same rule as on_http_mode_switch: the zap radio is sensitive only for Enigma2 with the HTTP
    // API switch on.
    get<Gtk::Widget>("click_mode_zap_button")
        .set_sensitive(enigma2() && get<Gtk::Switch>("support_http_api_switch").get_active());
    if (!IS_LINUX) {
        for (const auto& [id, member] : APPEARANCE_SWITCHES) {
            get<Gtk::Switch>(id).set_active(g.*member);
        }
    }
    // The radios last, once the switches they depend on show their values.
    fill_modes();
    filling_ = false;
    filled_ = true;
}

// Radios in one group turn each other off, so setting the matching radio active is enough to
// select it.
void OptionPages::fill_modes() {
    for (const auto& [id, mode] : CLICK_RADIOS) {
        if (static_cast<int>(mode) == globals_.fav_click_mode) {
            get<Gtk::RadioButton>(id).set_active(true);
        }
    }
    for (const auto& [mode, id] : PLAY_RADIOS) {
        if (mode == globals_.play_streams_mode) {
            get<Gtk::RadioButton>(id).set_active(true);
        }
    }
    if (IS_DARWIN) {
        // The built-in player draws through GStreamer there.
        get<Gtk::Widget>("play_in_built_radio_button").set_sensitive(globals_.stream_lib == "gst");
    }
}

void OptionPages::read() {
    // Before the first fill the widgets still hold the UI file's defaults, which must not
    // overwrite the draft.
    if (!filled_) {
        return;
    }
    auto& g = globals_;
    for (const auto& [id, member] : SWITCHES) {
        g.*member = get<Gtk::Switch>(id).get_active();
    }
    for (const auto& [id, member] : PATH_FIELDS) {
        g.*member = get<Gtk::Entry>(id).get_text();
    }
    const auto active_id = [this](const char* id) {
        return std::string(get<Gtk::ComboBoxText>(id).get_active_id());
    };
    // A box without a chosen item (a stored value the UI file does not offer) keeps the value.
    if (const auto language = active_id("lang_combo_box"); !language.empty()) {
        g.language = language;
    }
    if (const auto preset = active_id("presets_combo_box"); !preset.empty()) {
        g.active_preset = preset;
    }
    // Only an id that is_digit_text accepts is converted with stoi.
    if (const auto size = active_id("picons_size_button"); is_digit_text(size)) {
        g.list_picon_size = std::stoi(size);
    }
    if (const auto size = active_id("tooltip_logo_size_button"); is_digit_text(size)) {
        g.tooltip_logo_size = std::stoi(size);
    }
    g.undo_limit = get<Gtk::SpinButton>("undo_limit_spin_button").get_value_as_int();
    g.list_font = get<Gtk::FontButton>("list_font_button").get_font_name();
    // read_stream_lib is given the gst and vlc radios only; the mpv radio is not read.
    g.stream_lib = read_stream_lib(get<Gtk::RadioButton>("gst_lib_button").get_active(),
                                   get<Gtk::RadioButton>("vlc_lib_button").get_active());
    {
        const auto active = [this](const char* id) { return get<Gtk::RadioButton>(id).get_active(); };
        // The disabled radio is not passed; read_click_mode is given the other four states.
        g.fav_click_mode =
            static_cast<int>(read_click_mode({.zap = active("click_mode_zap_button"),
                                              .play = active("click_mode_play_button"),
                                              .zap_play = active("click_mode_zap_and_play_button"),
                                              .stream = active("click_mode_stream_button")}));
        g.play_streams_mode =
            read_play_mode(active("play_in_built_radio_button"), active("play_in_window_radio_button"),
                           active("get_m3u_radio_button"), g.play_streams_mode);
    }
    // Set only by an Enigma2 fill, so switches never filled from the draft are not stored into it.
    if (enigma2_filled_) {
        for (const auto& [id, member] : ENIGMA2_SWITCHES) {
            g.*member = get<Gtk::Switch>(id).get_active();
        }
        for (const auto& [id, member] :
             {std::pair{"new_color_button", &SettingsDraft::Globals::new_color},
              std::pair{"extra_color_button", &SettingsDraft::Globals::extra_color}}) {
            const auto color = get<Gtk::ColorButton>(id).get_rgba();
            // Stored as text built from the red, green and blue parts; the alpha is not kept.
            g.*member = color_text(color.get_red(), color.get_green(), color.get_blue());
        }
    }
    if (!IS_LINUX) {
        for (const auto& [id, member] : APPEARANCE_SWITCHES) {
            g.*member = get<Gtk::Switch>(id).get_active();
        }
        // A theme box with nothing chosen, as when theme support was off at startup or no themes
        // were found, keeps the stored theme.
        if (const auto theme = active_id("theme_combo_box"); !theme.empty()) {
            g.theme = theme;
        }
        if (const auto theme = active_id("icon_theme_combo_box"); !theme.empty()) {
            g.icon_theme = theme;
        }
    }
}

void OptionPages::on_set_color_switch() {
    get<Gtk::Widget>("colors_grid").set_sensitive(get<Gtk::Switch>("set_color_switch").get_active());
}

void OptionPages::on_http_mode_switch() {
    const bool on = get<Gtk::Switch>("support_http_api_switch").get_active();
    // The play and zap-and-play radios follow the zap radio's sensitivity through the UI file.
    get<Gtk::Widget>("click_mode_zap_button").set_sensitive(enigma2() && on);
    // During fill only the sensitivity changes; choosing the active radio is left to fill_modes.
    if (filling_) {
        return;
    }
    // When click_mode_with_http_api gives another mode for the active radio under the switch's new
    // state, the disabled radio takes over.
    for (const auto& [id, mode] : CLICK_RADIOS) {
        if (get<Gtk::RadioButton>(id).get_active() && click_mode_with_http_api(mode, on) != mode) {
            get<Gtk::RadioButton>("click_mode_disabled_button").set_active(true);
            return;
        }
    }
}

void OptionPages::on_experimental_switch() {
    if (filling_) {
        return;
    }
    // The three dependent switches go through with_experimental together with the experimental
    // switch's new state, and are set to what it returns.
    auto& v5 = get<Gtk::Switch>("support_ver5_switch");
    auto& send_to = get<Gtk::Switch>("enable_send_to_switch");
    auto& yt_dl = get<Gtk::Switch>("enable_yt_dl_switch");
    const auto options = with_experimental({.experimental = true,
                                            .v5_support = v5.get_active(),
                                            .send_to = send_to.get_active(),
                                            .yt_dl = yt_dl.get_active()},
                                           get<Gtk::Switch>("enable_experimental_switch").get_active());
    v5.set_active(options.v5_support);
    send_to.set_active(options.send_to);
    yt_dl.set_active(options.yt_dl);
}

void OptionPages::on_force_bq_name() {
    // Warns only when the user turns the switch on while the extra page is shown; turning it off
    // clears the message bar.
    if (filling_ || visible_page() != "extra") {
        return;
    }
    if (get<Gtk::Switch>("force_bq_name_switch").get_active()) {
        warn("Some images may have problems displaying the favorites list!");
    } else {
        context_.hide_message();
    }
}

void OptionPages::on_yt_dl_switch() {
    // Only turning the switch on warns; the switch itself stays on.
    if (!filling_ && get<Gtk::Switch>("enable_yt_dl_switch").get_active()) {
        warn("Not implemented yet!");
    }
}

void OptionPages::on_default_path_mode_switch() {
    if (!filling_) {
        // Written to the draft at once, so the value holds even before the next read.
        globals_.profile_folder_is_default = get<Gtk::Switch>("default_data_paths_switch").get_active();
    }
}

void OptionPages::on_lang_changed() {
    if (filling_) {
        return;
    }
    const std::string language = get<Gtk::ComboBoxText>("lang_combo_box").get_active_id();
    // Compared with the store's language, not the draft's, so going back to the language in use
    // gives no warning.
    if (!language.empty() && language != context_.store.language()) {
        warn(RESTART_MESSAGE);
    }
}

void OptionPages::on_click_mode_toggled(GObject* radio) {
    // The group's radio that went off reports too; only the one that came on counts.
    if (filling_ || !radio || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)) ||
        visible_page() != "extra") {
        return;
    }
    // Play is the only click mode with a warning; choosing any other mode clears the bar.
    if (radio == G_OBJECT(get<Gtk::RadioButton>("click_mode_play_button").gobj())) {
        warn("Operates in standby mode or current active transponder!");
    } else {
        context_.hide_message();
    }
}

void OptionPages::on_play_mode_changed(GObject* radio) {
    if (filling_ || !radio || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)) ||
        visible_page() != "streaming") {
        return;
    }
    // On macOS the built-in radio is enabled only with gst; an active built-in choice without gst
    // is moved to the window radio.
    if (IS_DARWIN) {
        const bool gst = get<Gtk::RadioButton>("gst_lib_button").get_active();
        auto& built_in = get<Gtk::RadioButton>("play_in_built_radio_button");
        built_in.set_sensitive(gst);
        if (!gst && built_in.get_active()) {
            get<Gtk::RadioButton>("play_in_window_radio_button").set_active(true);
        }
    }
    warn(RESTART_MESSAGE);
}

void OptionPages::fill_preset(const std::string& name) {
    // Values come from the store's presets, not the draft; an unknown name passes an empty Json to
    // preset_values.
    const Json presets = context_.store.transcoding_presets();
    const auto it = presets.find(name);
    const PresetValues values = preset_values(it == presets.end() ? Json() : *it);
    get<Gtk::Entry>("video_bitrate_field").set_text(values.video_bitrate);
    get<Gtk::Entry>("video_width_field").set_text(values.width);
    get<Gtk::Entry>("video_height_field").set_text(values.height);
    get<Gtk::Entry>("audio_bitrate_field").set_text(values.audio_bitrate);
    get<Gtk::ComboBoxText>("audio_channels_combo_box").set_active_id(values.channels);
    get<Gtk::ComboBoxText>("audio_sample_rate_combo_box").set_active_id(values.sample_rate);
    get<Gtk::ComboBoxText>("audio_codec_combo_box").set_active_id(values.audio_codec);
    mark_preset_fields();
}

void OptionPages::on_transcoding_preset_changed() {
    const std::string name = get<Gtk::ComboBoxText>("presets_combo_box").get_active_id();
    // An empty id, with no preset chosen, leaves the fields as they are.
    if (!name.empty()) {
        fill_preset(name);
    }
}

// True only when all four digit entries pass is_digit_text; the combo boxes are not checked.
bool OptionPages::preset_fields_valid() const {
    return std::all_of(std::begin(PRESET_DIGIT_FIELDS), std::end(PRESET_DIGIT_FIELDS),
                       [this](const char* id) { return is_digit_text(get<Gtk::Entry>(id).get_text()); });
}

// Marked as the profile page marks its digit fields, and named for the stylesheet.
void OptionPages::mark_preset_fields() {
    for (const char* id : PRESET_DIGIT_FIELDS) {
        auto& field = get<Gtk::Entry>(id);
        const bool bad = !is_digit_text(field.get_text());
        // The widget name changes together with the error class, so either can be styled; a valid
        // field goes back to the name "GtkEntry".
        field.set_name(bad ? DIGIT_ENTRY_NAME : "GtkEntry");
        auto context = field.get_style_context();
        if (bad) {
            context->add_class(ERROR_CLASS);
        } else {
            context->remove_class(ERROR_CLASS);
        }
    }
}

void OptionPages::on_preset_field_changed() {
    mark_preset_fields();
}

void OptionPages::on_apply_presets() {
    // Checks the digits first, then the chosen preset, then asks. The values are copied from the
    // widgets before the question, so edits made while it is open are not stored.
    if (!preset_fields_valid()) {
        show_message_async(DialogType::ERROR, &context_.window, "Error. Verify the data!");
        return;
    }
    const std::string name = get<Gtk::ComboBoxText>("presets_combo_box").get_active_id();
    if (name.empty()) {
        context_.show_message("No selected item!", Gtk::MESSAGE_ERROR);
        return;
    }
    const auto combo = [this](const char* id) {
        return std::string(get<Gtk::ComboBoxText>(id).get_active_id());
    };
    const PresetValues values{
        .video_bitrate = get<Gtk::Entry>("video_bitrate_field").get_text(),
        .width = get<Gtk::Entry>("video_width_field").get_text(),
        .height = get<Gtk::Entry>("video_height_field").get_text(),
        .audio_bitrate = get<Gtk::Entry>("audio_bitrate_field").get_text(),
        .channels = combo("audio_channels_combo_box"),
        .sample_rate = combo("audio_sample_rate_combo_box"),
        .audio_codec = combo("audio_codec_combo_box"),
    };
    ask_async(&context_.window, {}, lifeline_.bind([this, name, values](bool yes) {
        if (!yes) {
            return;
        }
        // Written to the store at once and saved with its next save, as the picon folders are.
        context_.store.set_transcoding_presets(
            with_preset_values(context_.store.transcoding_presets(), name, values));
        // The edit switch goes off only once the preset is stored; a refusal leaves it on.
        get<Gtk::Switch>("edit_preset_switch").set_active(false);
    }));
}

void OptionPages::on_list_font_reset() {
    // Shows the desktop font; the empty value is not restored, so read stores this font's name.
    get<Gtk::FontButton>("list_font_button").set_font_name(desktop_font());
}

void OptionPages::on_appearance_changed() {
    if (!filling_ && visible_page() == "appearance") {
        warn(RESTART_MESSAGE);
    }
}

void OptionPages::init_themes() {
    // Keeps the earlier filling_ and restores it afterwards, so filling the boxes gives no restart
    // warning. show_thumbnail is called once at the end instead. With theme support off in the
    // store, the boxes stay empty.
    const bool was_filling = filling_;
    filling_ = true;
    if (context_.store.is_themes_support()) {
        fill_theme_box(get<Gtk::ComboBoxText>("theme_combo_box"), Settings::themes_path(),
                       context_.store.theme());
        fill_theme_box(get<Gtk::ComboBoxText>("icon_theme_combo_box"), Settings::icon_themes_path(),
                       context_.store.icon_theme());
        show_thumbnail();
    }
    filling_ = was_filling;
}

void OptionPages::fill_theme_box(Gtk::ComboBoxText& box, const std::string& folder,
                                 const std::string& active) {
    // Emptied first, so a refill lists only what the folder holds now.
    box.remove_all();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        // A missing folder just leaves the box empty; any other error is also logged.
        if (error != std::errc::no_such_file_or_directory) {
            log("Cannot read the themes folder '" + folder + "': " + error.message(), LogLevel::ERROR);
        }
        return;
    }
    std::vector<std::string> names;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // Hidden entries are no themes (an unpacking in progress works in one).
        if (!name.starts_with(".")) {
            names.push_back(name);
        }
    }
    // Sorted by name, since a directory iterator's order is unspecified.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        box.append(name, name);
    }
    // The box was emptied above, so a stored theme that is not in the folder leaves no item
    // chosen.
    box.set_active_id(active);
}

void OptionPages::show_thumbnail() {
    auto& image = get<Gtk::Image>("theme_thumbnail_image");
    const std::string theme = get<Gtk::ComboBoxText>("theme_combo_box").get_active_id();
    // A theme named Dark gives themes_path() followed by Dark, gtk-3.0 and thumbnail.png, joined
    // with SEP.
    const std::string path = Settings::themes_path() + theme + SEP + "gtk-3.0" + SEP + "thumbnail.png";
    try {
        // An empty theme id skips loading and falls through to the placeholder.
        if (!theme.empty()) {
            image.set(Gdk::Pixbuf::create_from_file(path, THUMBNAIL_SIZE, THUMBNAIL_SIZE, true));
            return;
        }
    } catch (const Glib::Error&) {
        // A theme without a thumbnail shows the placeholder.
    }
    image.set_from_icon_name("image-missing", Gtk::ICON_SIZE_DIALOG);
}

void OptionPages::on_theme_changed(GObject* box) {
    if (filling_) {
        return;
    }
    if (box == G_OBJECT(get<Gtk::ComboBoxText>("theme_combo_box").gobj())) {
        show_thumbnail();
    }
    if (visible_page() == "appearance") {
        warn(RESTART_MESSAGE);
    }
}

void OptionPages::on_theme_add(bool icons) {
    // Ignored while an unpacking runs; the answer checks again, since one may have started while
    // the chooser was open.
    if (unpacking_) {
        return;
    }
    auto filter = Gtk::FileFilter::create();
    filter->set_name(get_message("Themes Archive [*.xz, *.zip]"));
    filter->add_pattern("*.xz");
    filter->add_pattern("*.zip");
    show_dialog_async(
        DialogType::CHOOSER, &context_.window,
        {.settings = &context_.store, .action = Gtk::FILE_CHOOSER_ACTION_OPEN, .file_filter = filter},
        lifeline_.bind([this, icons](const DialogResult& chosen) {
            if (chosen.text && !chosen.text->empty() && !unpacking_) {
                unpack_theme(*chosen.text, icons);
            }
        }));
}

void OptionPages::unpack_theme(const std::string& archive, bool icons) {
    // The theme frame stays insensitive, and unpacking_ blocks further adds, until the task
    // answers.
    unpacking_ = true;
    get<Gtk::Widget>("theme_frame").set_sensitive(false);
    const std::string target = icons ? Settings::icon_themes_path() : Settings::themes_path();
    run_task(
        [archive, target] {
            log("Unpacking '" + archive + "' started...", LogLevel::INFO);
            auto names = unpack_theme_archive(archive, target);
            log("Unpacking end.", LogLevel::INFO);
            return names;
        },
        lifeline_.bind([this, icons](Result<std::vector<std::string>> result) {
            // Cleared before anything else, so that after a failure another archive can still be
            // added.
            unpacking_ = false;
            // The frame becomes sensitive again only when the themes support switch is on.
            get<Gtk::Widget>("theme_frame")
                .set_sensitive(get<Gtk::Switch>("themes_support_switch").get_active());
            if (!result.ok()) {
                const std::string why = report_text(result.error());
                log(why, LogLevel::ERROR);
                context_.show_message(why, Gtk::MESSAGE_ERROR);
                return;
            }
            auto& box = get<Gtk::ComboBoxText>(icons ? "icon_theme_combo_box" : "theme_combo_box");
            std::string added;
            // Names already listed are skipped and the last new one is chosen; when every name was
            // listed already, the choice stays as it was.
            for (const auto& name : result.value()) {
                if (!has_item(box, name)) {
                    box.append(name, name);
                    added = name;
                }
            }
            if (!added.empty()) {
                box.set_active_id(added);
            }
            context_.show_message("Done!", Gtk::MESSAGE_INFO);
        }));
}

void OptionPages::on_theme_remove(bool icons) {
    auto& box = get<Gtk::ComboBoxText>(icons ? "icon_theme_combo_box" : "theme_combo_box");
    // Refuses with a message when no theme is chosen. The name is read again in the answer, since
    // the choice may change while the question is open.
    if (box.get_active_id().empty()) {
        context_.show_message("No selected item!", Gtk::MESSAGE_ERROR);
        return;
    }
    ask_async(&context_.window, {}, lifeline_.bind([this, icons, &box](bool yes) {
        const std::string name = box.get_active_id();
        if (!yes || name.empty()) {
            return;
        }
        // The toolkit lets go of the theme before its files go.
        auto gtk_settings = Gtk::Settings::get_default();
        if (icons) {
            gtk_settings->property_gtk_icon_theme_name() = "";
        } else {
            gtk_settings->property_gtk_theme_name() = "";
        }
        const std::string folder = icons ? Settings::icon_themes_path() : Settings::themes_path();
        std::error_code ignored;
        // Errors from removing are dropped, and the item leaves the box even if some files remain.
        fs::remove_all(safe_join(folder, name), ignored);
        box.remove_text(box.get_active_row_number());
        // Item 0 is chosen next, and for the GTK theme box its thumbnail is shown.
        box.set_active(0);
        if (!icons) {
            show_thumbnail();
        }
    }));
}

}  // namespace brenvik::ui
