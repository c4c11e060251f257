// Settings files that are not UTF-8: what the window tells after the load, and what a save writes.
#include <gtest/gtest.h>
#include <gtkmm/infobar.h>

#include "base/files.h"
#include "base/text.h"
#include "driver.h"
#include "main_lists_fixture.h"
#include "test_env.h"

namespace brenvik::ui {
namespace {

using test::encoded;

constexpr const char* SMALL_BOUQUET =
    "#NAME Télé Café\n"
    "#SERVICE 1:0:1:1:1:1:C00000:0:0:0::Chaîne Découverte\n#DESCRIPTION Chaîne Découverte\n"
    "#SERVICE 1:64:0:0:0:0:0:0:0:0:\n#DESCRIPTION Ñ ß €\n"
    "#SERVICE 1:0:1:2:2:1:820000:0:0:0::Ciné+ Frisson\n#DESCRIPTION Ciné+ Frisson\n";

using CharsetTest = MainListsTest;

// A set whose userbouquet a PC program wrote in WINDOWS-1252 shows its letters; the window says
// which file was read so, and a save writes the file in UTF-8 with the same letters.
TEST_F(CharsetTest, FileInAnotherCharacterSetIsToldAndSavedInUtf8) {
    const std::string folder = make_profile(0, {}, R"(, "backup_before_save": false)");
    write_small_set(folder);
    const std::string path = folder + "userbouquet.small.tv";
    test::write_text(path, encoded(SMALL_BOUQUET, "CP1252"));

    bool shown = false;
    std::string told;
    Gtk::MessageType type = Gtk::MESSAGE_OTHER;
    bool saved = false;
    run([&](Application& a) {
        shown = a.lists().show_bouquet_named("Télé Café");
        auto& info = get_widget<Gtk::Label>(a.builder(), "info_label");
        test::wait_until([&] { return !info.get_text().empty(); }, "the note on the files read");
        told = info.get_text();
        type = get_widget<Gtk::InfoBar>(a.builder(), "info_bar").get_message_type();

        a.activate_action("on_data_save");
        saved = test::wait_until([&] { return !a.lists().saving() && is_valid_utf8(read_file(path)); },
                                 "the save");
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(
        told,
        "Some files were not in UTF-8 and were read as WINDOWS-1252: userbouquet.small.tv. They are saved "
        "in UTF-8.");
    EXPECT_EQ(type, Gtk::MESSAGE_WARNING);
    ASSERT_TRUE(saved);
    const std::string written = read_file(path);
    EXPECT_EQ(written.find("\xEF\xBF\xBD"), std::string::npos) << "no letter replaced";
    for (const char* text : {"#NAME Télé Café\n", "::Chaîne Découverte\n", "#DESCRIPTION Ñ ß €\n",
                             "#DESCRIPTION Ciné+ Frisson\n"}) {
        EXPECT_NE(written.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace brenvik::ui
