/*
 * Builds the shared inputs for the window tests. make_profile writes a config with one profile
 * "box", rebuilds the settings so they read it, creates the profile's data folder and can fill it
 * from a fixture set. write_small_set writes a small set into the folder make_profile returns, and
 * select_rows sets a list's selection.
 */
#include "main_lists_fixture.h"

#include <filesystem>

#include "test_env.h"

namespace brenvik::ui {
namespace {

namespace fs = std::filesystem;
using test::write_config;

}  // namespace

// Seven transponders with one service each. ArchivesOpenLikeFolders compares the profile's lamedb
// with this text byte for byte, so the two must stay identical.
const char* const SMALL_LAMEDB = R"(eDVB services /4/
transponders
00c00000:0001:0001
	s 11720000:27500000:0:2:192:2:0
/
00820000:0002:0001
	s 12226000:27500000:1:3:130:2:0
/
00830000:0003:0001
	s 12226000:27500000:1:3:131:2:0
/
ffce0000:0004:0001
	s 11000000:27500000:0:2:-50:2:0
/
fed40000:0005:0001
	s 11000000:27500000:0:2:-300:2:0
/
eeee0000:0006:0001
	t 546000000:0:5:5:3:2:4:4:2:0:0:0
/
ffff0000:0007:0001
	c 425000:6875000:2:5:0:0:0
/
end
services
0001:00c00000:0001:0001:1:0
Astra
p:A,f:40
0002:00820000:0002:0001:1:0
Hot Bird
p:A
0003:00830000:0003:0001:1:0
Hot Bird 2
p:A
0004:ffce0000:0004:0001:1:0
West 5
p:A
0005:fed40000:0005:0001:1:0
West 30
p:A
0006:eeee0000:0006:0001:1:0
Terrestrial
p:A
0007:ffff0000:0007:0001:2:0
Cable Radio
p:A
end
)";

// The trailing slash lets a set's name be appended directly.
const std::string FIXTURES = std::string(BRENVIK_FIXTURES) + "/";

// The profile "box" of the given kind, its data folder holding a copy of `set` when given.
std::string make_profile(int setting_type, const std::string& set, const std::string& extra) {
    // `extra` goes after the closing of "profiles", inside the top object, so it must start with a
    // comma, e.g. `, "load_last_config": true`.
    write_config(R"({"version": 2, "default_profile": "box", "profiles": {"box": {"setting_type": )" +
                 std::to_string(setting_type) + "}}" + extra + "}");
    // Without dropping it, get_instance would return settings read from an earlier config.
    Settings::drop_instance();
    const std::string folder = Settings::get_instance().profile_data_path();
    // Created even with no set, so callers can write their own files into it.
    fs::create_directories(folder);
    if (!set.empty()) {
        for (const auto& entry : fs::directory_iterator(FIXTURES + set)) {
            fs::copy_file(entry.path(), folder + entry.path().filename().string());
        }
    }
    return folder;
}

void write_small_set(const std::string& folder) {
    test::write_text(folder + "lamedb", SMALL_LAMEDB);
    test::write_text(folder + "bouquets.tv",
                     "#NAME Bouquets (TV)\n#SERVICE 1:7:1:0:0:0:0:0:0:0:FROM BOUQUET "
                     "\"userbouquet.small.tv\" ORDER BY bouquet\n");
    test::write_text(folder + "bouquets.radio", "#NAME Bouquets (Radio)\n");
    // The fifth entry refers to no service in SMALL_LAMEDB, so it shows as missing; the marker
    // gets number 0.
    test::write_text(folder + "userbouquet.small.tv",
                     "#NAME Small\n"
                     "#SERVICE 1:0:1:1:1:1:C00000:0:0:0:\n"
                     "#SERVICE 1:64:0:0:0:0:0:0:0:0:\n#DESCRIPTION News\n"
                     "#SERVICE 1:0:1:2:2:1:820000:0:0:0::My Bird\n"
                     "#SERVICE 4097:0:1:0:0:0:0:0:0:0:http%3a//example.org/live:Live\n"
                     "#SERVICE 1:0:1:99:99:1:C00000:0:0:0:\n"
                     "#SERVICE 1:0:1:3:3:1:830000:0:0:0:\n");
}

void select_rows(Gtk::TreeView& view, const std::vector<int>& rows) {
    // Clearing first makes the selection exactly `rows`. Each number is a top-level path, e.g. 4
    // gives path "4".
    view.get_selection()->unselect_all();
    for (const int row : rows) {
        view.get_selection()->select(Gtk::TreeModel::Path(std::to_string(row)));
    }
}

}  // namespace brenvik::ui
