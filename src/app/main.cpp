#include <iostream>

#include "base/log.h"
#include "settings/settings.h"

int main() {
    try {
        auto& settings = brenvik::Settings::get_instance();
        std::cout << "Brenvik: settings read from " << brenvik::Settings::config_file() << ", profile "
                  << settings.current_profile() << ". The main window is not built yet.\n";
    } catch (const brenvik::Error& e) {
        brenvik::log(e.what());
        return 1;
    }
    return 0;
}
