// The settings window's pages of global options: the rules between their switches and radios,
// the transcoding presets written to the store at once, the options written to the settings file
// only by OK or Apply, and the colour and font reaching the main lists.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/colorbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/fontbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/settings.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_harness.h"
#include "archive_writer.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "settings/global_options.h"
#include "test_env.h"
#include "ui/columns.h"
#include "ui/resources.h"

namespace brenvik::ui {
namespace {

class SettingsOptionsTest : public MainListsTest {
protected:
    static Gtk::Window* open(Application& a) {
        a.activate_action("on_settings");
        return test::wait_for_window("settings_dialog");
    }
    template <class T>
    static T& get(Gtk::Window& window, const std::string& id) {
        return test::widget_in<T>(window, id);
    }
    static void show_page(Gtk::Window& window, const char* name) {
        get<Gtk::Stack>(window, "main_stack").set_visible_child(name);
    }
    static std::string message(Gtk::Window& window) {
        return get<Gtk::Widget>(window, "info_bar").get_visible()
                   ? std::string(get<Gtk::Label>(window, "info_bar_message_label").get_text())
                   : std::string();
    }
    static bool sensitive(Gtk::Window& window, const char* id) {
        return get<Gtk::Widget>(window, id).is_sensitive();
    }
    // Closes the window and waits until the frame dropped it (at idle, after the window hid), so
    // that the next command makes a new one.
    static bool close_with(Gtk::Window& window, const char* button) {
        get<Gtk::Button>(window, button).clicked();
        if (!test::wait_until([] { return test::find_window("settings_dialog") == nullptr; },
                              "the window closing")) {
            return false;
        }
        auto idle_passed = std::make_shared<bool>(false);
        run_idle([idle_passed] { *idle_passed = true; }, G_PRIORITY_LOW);
        return test::wait_until([&] { return *idle_passed; }, "the window dropped");
    }
};

// Zap, play and zap-and-play need the receiver's web interface: switching it off makes them
// insensitive and a chosen one falls back to disabled, while stream stays. Play chosen on the
// extra page warns that it works only in standby or on the active transponder.
TEST_F(SettingsOptionsTest, HttpApiOffTakesTheReceiverModesAway) {
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            show_page(*window, "extra");
            auto& http = get<Gtk::Switch>(*window, "support_http_api_switch");
            ASSERT_TRUE(http.get_active());
            const char* const needing_api[] = {"click_mode_zap_button", "click_mode_play_button",
                                               "click_mode_zap_and_play_button"};
            struct Case {
                const char* chosen;
                const char* after;
            };
            const Case cases[] = {
                {"click_mode_zap_button", "click_mode_disabled_button"},
                {"click_mode_play_button", "click_mode_disabled_button"},
                {"click_mode_zap_and_play_button", "click_mode_disabled_button"},
                {"click_mode_stream_button", "click_mode_stream_button"},
            };
            for (const auto& c : cases) {
                http.set_active(true);
                for (const char* id : needing_api) {
                    EXPECT_TRUE(sensitive(*window, id)) << id;
                }
                get<Gtk::RadioButton>(*window, c.chosen).set_active(true);
                const bool play = std::string(c.chosen) == "click_mode_play_button";
                EXPECT_EQ(message(*window).find("Operates in standby mode or current active transponder!") !=
                              std::string::npos,
                          play)
                    << c.chosen << ": " << message(*window);
                http.set_active(false);
                EXPECT_TRUE(get<Gtk::RadioButton>(*window, c.after).get_active()) << c.chosen;
                for (const char* id : needing_api) {
                    EXPECT_FALSE(sensitive(*window, id)) << c.chosen << " " << id;
                }
            }
        },
        false);
}

// The options that need a restart, or that some receivers handle badly, say so in the window's
// info bar, each only on its own page; switching the bouquet-name option off hides the warning.
TEST_F(SettingsOptionsTest, OptionsExplainThemselvesInTheInfoBar) {
    constexpr const char* RESTART = "Save and restart the program to apply the settings.";
    struct Case {
        const char* page;
        std::function<void(Gtk::Window&)> change;
        std::string shown;  // empty: the info bar is hidden
    };
    const std::vector<Case> cases = {
        {"program",
         [](Gtk::Window& w) { get<Gtk::ComboBoxText>(w, "lang_combo_box").set_active_id("uk_UA"); }, RESTART},
        {"streaming",
         [](Gtk::Window& w) { get<Gtk::RadioButton>(w, "get_m3u_radio_button").set_active(true); }, RESTART},
        {"streaming", [](Gtk::Window& w) { get<Gtk::RadioButton>(w, "gst_lib_button").set_active(true); },
         RESTART},
        {"extra", [](Gtk::Window& w) { get<Gtk::Switch>(w, "force_bq_name_switch").set_active(true); },
         "Some images may have problems displaying the favorites list!"},
        {"extra", [](Gtk::Window& w) { get<Gtk::Switch>(w, "force_bq_name_switch").set_active(false); }, ""},
        {"extra",
         [](Gtk::Window& w) {
             get<Gtk::Switch>(w, "enable_experimental_switch").set_active(true);
             get<Gtk::Switch>(w, "enable_yt_dl_switch").set_active(true);
         },
         "Not implemented yet!"},
        // Off its own page the bouquet-name option leaves the bar alone.
        {"program", [](Gtk::Window& w) { get<Gtk::Switch>(w, "force_bq_name_switch").set_active(true); }, ""},
    };
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            for (size_t i = 0; i < cases.size(); ++i) {
                get<Gtk::Widget>(*window, "info_bar").hide();
                show_page(*window, cases[i].page);
                cases[i].change(*window);
                EXPECT_EQ(message(*window), cases[i].shown) << "case " << i;
            }
        },
        false);
}

// Every switch, box and button of the option pages has a name for screen readers.
TEST_F(SettingsOptionsTest, ControlsHaveAccessibleNames) {
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            int checked = 0;
            const std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
                const bool control = dynamic_cast<Gtk::Switch*>(&widget) ||
                                     dynamic_cast<Gtk::ComboBox*>(&widget) ||
                                     dynamic_cast<Gtk::Button*>(&widget);
                if (control) {
                    ++checked;
                    EXPECT_FALSE(Glib::ustring(widget.get_accessible()->get_name()).empty())
                        << gtk_buildable_get_name(GTK_BUILDABLE(widget.gobj()));
                    return;  // a button's own parts are not controls
                }
                if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
                    for (auto* child : container->get_children()) {
                        visit(*child);
                    }
                }
            };
            for (const char* page : {"program_page", "streaming_page", "extra_page", "appearance_page"}) {
                visit(get<Gtk::Widget>(*window, page));
            }
            EXPECT_GT(checked, 40);
        },
        false);
}

// Switching the experimental features off switches version 5, send-to and YouTube off, and their
// rows go insensitive; YouTube switched on warns that it is not there yet.
TEST_F(SettingsOptionsTest, ExperimentalOffSwitchesItsOptionsOff) {
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            show_page(*window, "extra");
            auto& experimental = get<Gtk::Switch>(*window, "enable_experimental_switch");
            experimental.set_active(true);
            const char* const dependants[] = {"support_ver5_switch", "enable_send_to_switch",
                                              "enable_yt_dl_switch"};
            for (const char* id : dependants) {
                get<Gtk::Switch>(*window, id).set_active(true);
            }
            EXPECT_NE(message(*window).find("Not implemented yet!"), std::string::npos) << message(*window);
            EXPECT_TRUE(sensitive(*window, "yt_dl_update_box"));
            experimental.set_active(false);
            for (const char* id : dependants) {
                EXPECT_FALSE(get<Gtk::Switch>(*window, id).get_active()) << id;
            }
            for (const char* id :
                 {"v5_support_box", "enable_direct_playback_box", "yt_dl_box", "yt_dl_update_box"}) {
                EXPECT_FALSE(sensitive(*window, id)) << id;
            }
        },
        false);
}

// A preset stored without "acodec" shows mp3 and zero for the missing numbers. Apply presets
// refuses a marked field with the error dialog; after the question it writes the chosen codec
// into the store's presets at once and turns the edit switch off, while the file waits for a save.
TEST_F(SettingsOptionsTest, PresetWithoutCodecShowsMp3AndApplyStoresTheChosenOne) {
    Json config = Settings::get_default_settings();
    config["active_preset"] = "720p TV/device";
    config["transcoding_presets"] = Json::parse(R"({"720p TV/device": {"vcodec": "h264", "vb": "1500",
        "width": "1280", "ab": "192", "channels": "2", "samplerate": "44100"}})");
    test::write_config(config.dump());
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            show_page(*window, "streaming");
            const auto text = [&](const char* id) {
                return std::string(get<Gtk::Entry>(*window, id).get_text());
            };
            const auto chosen = [&](const char* id) {
                return std::string(get<Gtk::ComboBoxText>(*window, id).get_active_id());
            };
            EXPECT_EQ(chosen("presets_combo_box"), "720p TV/device");
            EXPECT_EQ(chosen("audio_codec_combo_box"), "mp3");
            EXPECT_EQ(text("video_bitrate_field"), "1500");
            EXPECT_EQ(text("video_height_field"), "0");
            get<Gtk::Switch>(*window, "transcoding_switch").set_active(true);
            EXPECT_FALSE(sensitive(*window, "apply_presets_button")) << "until the edit switch is on";

            auto& edit = get<Gtk::Switch>(*window, "edit_preset_switch");
            edit.set_active(true);
            EXPECT_TRUE(sensitive(*window, "apply_presets_button"));
            get<Gtk::ComboBoxText>(*window, "audio_codec_combo_box").set_active_id("aac");
            auto& height = get<Gtk::Entry>(*window, "video_height_field");
            for (const char* bad : {"", " ", "72O"}) {
                height.set_text(bad);
                EXPECT_TRUE(height.get_style_context()->has_class("error")) << bad;
                EXPECT_EQ(height.get_name(), "digit-entry") << bad;
            }
            const size_t asked = dialogs.requests.size();
            get<Gtk::Button>(*window, "apply_presets_button").clicked();
            ASSERT_EQ(dialogs.requests.size(), asked + 1);
            EXPECT_EQ(dialogs.requests.back().type, DialogType::ERROR);
            EXPECT_NE(dialogs.requests.back().text.find("Error. Verify the data!"), std::string::npos);
            EXPECT_EQ(preset_values(a.app_settings().transcoding_presets()["720p TV/device"]).audio_codec,
                      "mp3");

            height.set_text("720");
            EXPECT_FALSE(height.get_style_context()->has_class("error"));
            EXPECT_EQ(height.get_name(), "GtkEntry");
            get<Gtk::Button>(*window, "apply_presets_button").clicked();
            EXPECT_TRUE(test::wait_until([&] { return !edit.get_active(); }, "the presets applied"));
            EXPECT_EQ(dialogs.requests.back().type, DialogType::QUESTION);
            const auto stored = a.app_settings().transcoding_presets()["720p TV/device"];
            EXPECT_EQ(stored["acodec"], "aac");
            EXPECT_EQ(stored["height"], "720");
            EXPECT_EQ(stored["vcodec"], "h264") << "keys the page does not show stay";
            EXPECT_FALSE(test::read_config()["transcoding_presets"]["720p TV/device"].contains("acodec"));
            EXPECT_TRUE(close_with(*window, "cancel_button"));
        },
        false);
}

// The global options reach the settings file only through OK or Apply: Cancel leaves it as it
// was, and OK writes each option the way the store keeps it.
TEST_F(SettingsOptionsTest, OptionsReachTheFileOnlyOnOk) {
    struct Case {
        std::function<void(Gtk::Window&)> change;
        const char* key;
        Json stored;
    };
    const std::vector<Case> cases = {
        {[](Gtk::Window& w) { get<Gtk::Switch>(w, "before_save_switch").set_active(false); },
         "backup_before_save", false},
        {[](Gtk::Window& w) { get<Gtk::Switch>(w, "load_on_startup_switch").set_active(true); },
         "load_last_config", true},
        {[](Gtk::Window& w) { get<Gtk::ComboBoxText>(w, "lang_combo_box").set_active_id("de_DE"); },
         "language", "de_DE"},
        {[](Gtk::Window& w) { get<Gtk::ComboBoxText>(w, "picons_size_button").set_active_id("48"); },
         "list_picon_size", 48},
        {[](Gtk::Window& w) { get<Gtk::Entry>(w, "record_data_path_field").set_text("/srv/records/"); },
         "records_path", "/srv/records/"},
        {[](Gtk::Window& w) { get<Gtk::RadioButton>(w, "click_mode_stream_button").set_active(true); },
         "fav_click_mode", 1},
        {[](Gtk::Window& w) { get<Gtk::RadioButton>(w, "get_m3u_radio_button").set_active(true); },
         "play_streams_mode", 2},
        {[](Gtk::Window& w) { get<Gtk::RadioButton>(w, "mpv_lib_button").set_active(true); }, "stream_lib",
         "mpv"},
        {[](Gtk::Window& w) { get<Gtk::Switch>(w, "force_bq_name_switch").set_active(true); },
         "force_bq_names", true},
        {[](Gtk::Window& w) { get<Gtk::Switch>(w, "set_color_switch").set_active(false); }, "use_colors",
         false},
    };
    run(
        [&](Application& a) {
            const Json before = test::read_config();
            for (const auto& c : cases) {
                ASSERT_NE(before.value(c.key, Json()), c.stored)
                    << c.key << " must change for the case to tell anything";
            }
            for (const char* button : {"cancel_button", "ok_button"}) {
                Gtk::Window* window = open(a);
                ASSERT_TRUE(window);
                for (const auto& c : cases) {
                    c.change(*window);
                }
                EXPECT_TRUE(close_with(*window, button)) << button;
                if (std::string(button) == "cancel_button") {
                    EXPECT_EQ(test::read_config(), before) << "Cancel writes nothing";
                }
            }
        },
        false);
    const Json after = test::read_config();
    for (const auto& c : cases) {
        EXPECT_EQ(after[c.key], c.stored) << c.key;
    }
}

// For a Neutrino profile the Enigma2 options are neither shown nor offered, and OK leaves their
// stored values alone.
TEST_F(SettingsOptionsTest, Enigma2OptionsStayAsStoredForNeutrino) {
    make_profile(1, {}, R"(, "force_bq_names": true, "enable_experimental": true)");
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            EXPECT_FALSE(get<Gtk::Switch>(*window, "force_bq_name_switch").get_active());
            for (const char* id : {"bq_naming_grid", "enable_http_box", "enable_experimental_box",
                                   "program_frame", "experimental_box", "colors_box"}) {
                EXPECT_FALSE(sensitive(*window, id)) << id;
            }
            EXPECT_TRUE(close_with(*window, "ok_button"));
        },
        false);
    const Json stored = test::read_config();
    EXPECT_EQ(stored["force_bq_names"], true);
    EXPECT_EQ(stored["enable_experimental"], true);
}

// A colour and a font chosen in the window reach the main lists after OK: a new service's row in
// the services list takes the colour of new services, and the lists draw in the chosen font.
TEST_F(SettingsOptionsTest, ColourAndFontReachTheMainLists) {
    write_small_set(make_profile(0));
    test::ScopedGtkSettings keep;
    run([&](Application& a) {
        auto& services = view(a, "services_tree_view");
        const auto astra_background = [&]() -> std::optional<Gdk::RGBA> {
            const auto names = test::column_texts(services, Column::SRV_SERVICE);
            const auto row = std::find(names.begin(), names.end(), "Astra");
            if (row == names.end()) {
                return std::nullopt;
            }
            GtkTreeModel* model = gtk_tree_view_get_model(services.gobj());
            GtkTreeIter iter;
            gtk_tree_model_iter_nth_child(model, &iter, nullptr, static_cast<int>(row - names.begin()));
            GdkRGBA* color = nullptr;
            gtk_tree_model_get(model, &iter, Column::SRV_BACKGROUND, &color, -1);
            if (!color) {
                return std::nullopt;
            }
            Gdk::RGBA result(color, true);
            gdk_rgba_free(color);
            return result;
        };
        ASSERT_TRUE(astra_background()) << "the small set's Astra carries the new flag";

        Gtk::Window* window = open(a);
        ASSERT_TRUE(window);
        show_page(*window, "appearance");
        Gdk::RGBA chosen;
        chosen.set("rgb(10,20,30)");
        get<Gtk::ColorButton>(*window, "new_color_button").set_rgba(chosen);
        get<Gtk::FontButton>(*window, "list_font_button").set_font_name("Monospace Bold 15");
        ASSERT_TRUE(close_with(*window, "ok_button"));

        EXPECT_EQ(a.app_settings().new_color(), "rgb(10,20,30)");
        EXPECT_EQ(a.app_settings().list_font(), "Monospace Bold 15");
        const auto background = astra_background();
        ASSERT_TRUE(background);
        EXPECT_NEAR(background->get_red(), 10 / 255.0, 0.005);
        EXPECT_NEAR(background->get_green(), 20 / 255.0, 0.005);
        EXPECT_NEAR(background->get_blue(), 30 / 255.0, 0.005);
        const Pango::FontDescription font = services.get_style_context()->get_font();
        EXPECT_EQ(font.get_family(), "Monospace");
        EXPECT_EQ(font.get_size() / PANGO_SCALE, 15);
        EXPECT_EQ(font.get_weight(), Pango::WEIGHT_BOLD);
    });
}

// The list font's reset button gives the desktop font.
TEST_F(SettingsOptionsTest, FontResetGivesTheDesktopFont) {
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& font = get<Gtk::FontButton>(*window, "list_font_button");
            font.set_font_name("Serif Italic 21");
            get<Gtk::Button>(*window, "list_font_reset_button").clicked();
            const std::string desktop =
                app_font().value_or(Gtk::Settings::get_default()->property_gtk_font_name().get_value());
            EXPECT_EQ(std::string(font.get_font_name()), desktop);
        },
        false);
}

// Adding a theme unpacks the chosen archive into the themes folder off the main loop, offers the
// new theme with its thumbnail scaled into 96×96 and says so; a hostile archive adds nothing and
// says why. Removing asks, deletes the theme's folder and takes it from the box; with none chosen
// it says so.
TEST_F(SettingsOptionsTest, ThemesAreAddedFromArchivesAndRemoved) {
    const std::string archives = test::temp_folder("archives");
    // A thumbnail twice as wide as high, larger than the place it is shown in.
    gchar* png = nullptr;
    gsize png_size = 0;
    Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 200, 100)->save_to_buffer(png, png_size, "png");
    const std::string thumbnail(png, png_size);
    g_free(png);
    test::write_archive(archives + "/nice.tar.xz", test::ArchiveKind::TAR_XZ,
                        {{"Nice/gtk-3.0/gtk.css", "window {}"}, {"Nice/gtk-3.0/thumbnail.png", thumbnail}});
    test::write_archive(archives + "/evil.zip", test::ArchiveKind::ZIP,
                        {{"Evil/gtk-3.0/gtk.css", "x"}, {"../escaped", "x"}});
    test::ScopedGtkSettings keep;
    run(
        [&](Application& a) {
            Gtk::Window* window = open(a);
            ASSERT_TRUE(window);
            auto& box = get<Gtk::ComboBoxText>(*window, "theme_combo_box");
            std::string path;
            std::vector<DialogRequest> asked;
            set_dialog_script([&](const DialogRequest& request) {
                asked.push_back(request);
                return DialogResult{Gtk::RESPONSE_OK, request.type == DialogType::CHOOSER
                                                          ? std::optional<std::string>(path)
                                                          : std::nullopt};
            });
            get<Gtk::Button>(*window, "theme_remove_button").clicked();
            EXPECT_NE(message(*window).find("No selected item!"), std::string::npos) << message(*window);

            struct Case {
                const char* archive;
                const char* outcome;
                std::vector<std::string> items;
            };
            const Case cases[] = {
                {"/nice.tar.xz", "Done!", {"Nice"}},
                {"/evil.zip", "Cannot unpack", {"Nice"}},
            };
            for (const auto& c : cases) {
                path = archives + c.archive;
                get<Gtk::Button>(*window, "theme_add_button").clicked();
                ASSERT_TRUE(test::wait_until(
                    [&] { return message(*window).find(c.outcome) != std::string::npos; }, c.outcome))
                    << message(*window);
                EXPECT_TRUE(sensitive(*window, "theme_frame") ||
                            !get<Gtk::Switch>(*window, "themes_support_switch").get_active());
                std::vector<std::string> items;
                for (const auto& row : box.get_model()->children()) {
                    Glib::ustring id;
                    row.get_value(box.get_id_column(), id);
                    items.push_back(id);
                }
                EXPECT_EQ(items, c.items) << c.archive;
            }
            EXPECT_EQ(asked.front().type, DialogType::CHOOSER);
            EXPECT_TRUE(std::filesystem::exists(Settings::themes_path() + "Nice/gtk-3.0/gtk.css"));
            EXPECT_FALSE(std::filesystem::exists(Settings::themes_path() + "Evil"));
            EXPECT_FALSE(std::filesystem::exists(test::home() + "/escaped"));
            EXPECT_EQ(std::string(box.get_active_id()), "Nice");
            auto& image = get<Gtk::Image>(*window, "theme_thumbnail_image");
            ASSERT_EQ(image.get_storage_type(), Gtk::IMAGE_PIXBUF);
            EXPECT_EQ(image.get_pixbuf()->get_width(), 96);
            EXPECT_EQ(image.get_pixbuf()->get_height(), 48);

            get<Gtk::Button>(*window, "theme_remove_button").clicked();
            ASSERT_TRUE(
                test::wait_until([&] { return box.get_model()->children().empty(); }, "the theme removed"));
            EXPECT_EQ(asked.back().type, DialogType::QUESTION);
            EXPECT_FALSE(std::filesystem::exists(Settings::themes_path() + "Nice"));
            // The fixture's recorder answers again for the rest of the run.
            set_dialog_script([this](const DialogRequest& request) {
                dialogs.requests.push_back(request);
                return DialogResult{dialogs.response, std::nullopt};
            });
        },
        false);
}

}  // namespace
}  // namespace brenvik::ui
