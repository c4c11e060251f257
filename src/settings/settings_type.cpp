/*
 * Builds the default profile object for a receiver kind and maps a stored kind number back to its
 * kind; Neutrino gets its own folders and shorter timeouts, and every other kind gets the Enigma2
 * values.
 */
#include "settings/settings_type.h"

namespace brenvik {

Json get_default_settings(SettingsType type) {
    const bool neutrino = type == SettingsType::NEUTRINO_MP;
    const std::string services_path = neutrino ? "/var/tuxbox/config/zapit/" : "/etc/enigma2/";
    Json profile = Json::object();
    profile["setting_type"] = static_cast<int>(type);
    profile["host"] = "127.0.0.1";
    profile["port"] = "21";
    profile["timeout"] = 5;
    profile["user"] = "root";
    profile["password"] = "";
    profile["http_port"] = "80";
    // Ports are stored as text and timeouts as numbers; Neutrino gets 2 here and 1 for telnet, the
    // other kinds 5.
    profile["http_timeout"] = neutrino ? 2 : 5;
    profile["http_use_ssl"] = false;
    profile["telnet_port"] = "23";
    profile["telnet_timeout"] = neutrino ? 1 : 5;
    profile["services_path"] = services_path;
    profile["user_bouquet_path"] = services_path;
    profile["satellites_xml_path"] = neutrino ? "/var/tuxbox/config/" : "/etc/tuxbox/";
    profile["picons_path"] =
        neutrino ? "/usr/share/tuxbox/neutrino/icons/logo/" : "/usr/share/enigma2/picon/";
    return profile;
}

SettingsType settings_type_from_int(long long value) {
    // Any other number, including a negative one, reads as ENIGMA_2.
    return value == static_cast<int>(SettingsType::NEUTRINO_MP) ? SettingsType::NEUTRINO_MP
                                                                : SettingsType::ENIGMA_2;
}

}  // namespace brenvik
