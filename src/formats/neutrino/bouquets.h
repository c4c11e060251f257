#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/neutrino/xml.h"
#include "model/records.h"

namespace brenvik::neutrino {

// The Neutrino bouquet files: bouquets.xml (provider bouquets), ubouquets.xml (favourites), both
// with root zapit, and webtv.xml (web TV streams, root webtvs).

inline constexpr const char* BOUQUETS_FILE = "bouquets.xml";
inline constexpr const char* UBOUQUETS_FILE = "ubouquets.xml";
inline constexpr const char* WEBTV_FILE = "webtv.xml";

// The three groups of the folder `path` (ending with the separator): "Providers" (type
// "bouquet"), "FAV" ("tv") and "WEBTV" ("webtv"). A missing file gives an empty group. Reading
// the provider bouquets names network ids in the PROVIDER table that have no name yet.
std::vector<Bouquets> get_bouquets(const std::string& path);

// Writes each group: "webtv" to webtv.xml, "bouquet" to bouquets.xml, any other to ubouquets.xml.
void write_bouquets(const std::string& path, const std::vector<Bouquets>& groups);

// One bouquet document (root zapit) with the group's bouquets and their `entries`; also the
// export of a single bouquet.
void write_bouquet(const std::string& file, const Bouquets& group);

// One web TV document with the entries of every bouquet of the group.
void write_webtv(const std::string& file, const Bouquets& group);

// A bouquet file as one group. Entries are DEFAULT with data t:on:i as written (missing
// attributes "0") and `raw` holding the S element's attribute string. With `providers` set,
// provider names are taken from the bouquet names. Throws FileError and FormatError.
Bouquets read_bouquet_file(const std::string& file, std::string name, std::string type,
                           bool providers = false);

// The web TV file as one group holding the bouquet "default" with one IPTV entry per element.
Bouquets read_webtv_file(const std::string& file, std::string name = "WEBTV");

// The same from parsed documents.
Bouquets bouquets_of(const pugi::xml_document& document, std::string name, std::string type,
                     bool providers = false);
Bouquets webtv_of(const pugi::xml_document& document, std::string name = "WEBTV");

// The documents the writers write.
NeutrinoDocument bouquet_document(const Bouquets& group);
NeutrinoDocument webtv_document(const Bouquets& group);

// The web TV key: the texts of url, description, urlkey, account, usrname, psw, type, iconsrc,
// iconsrc_b and group joined with "::", an absent attribute stored as "None".
inline constexpr std::array<const char*, 10> WEBTV_KEY_ATTRIBUTES = {
    "url", "description", "urlkey", "account", "usrname", "psw", "type", "iconsrc", "iconsrc_b", "group"};
inline constexpr const char* WEBTV_ABSENT = "None";
using WebTvTexts = std::array<std::optional<std::string>, 10>;

// A text that would break the key apart (one holding "::" or ending with ":"), or one that is
// "None" itself, is stored with the unit separator U+001F after the colons concerned (after the
// "None"); a U+001F of the text itself is doubled. Every other text is stored as it is.
std::string make_webtv_key(const WebTvTexts& texts);
// The texts back; fields missing from a short key count as absent.
WebTvTexts split_webtv_key(std::string_view key);

}  // namespace brenvik::neutrino
