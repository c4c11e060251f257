// The Neutrino bouquet readers (bouquets.xml, ubouquets.xml, webtv.xml) on arbitrary text: every
// input is read as each of the three files, and each group is written back.

#include <cstdint>

#include "base/errors.h"
#include "formats/neutrino/bouquets.h"
#include "formats/neutrino/xml.h"
#include "fuzz_support.h"

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_logs();
    pugi::xml_document document;
    try {
        document = neutrino::XmlHandler::parse_text(fuzz::as_text(data, size), "bouquets.xml");
    } catch (const Error&) {
        return 0;
    }
    try {
        const auto providers = neutrino::bouquets_of(document, "Providers", "bouquet", true);
        (void)neutrino::bouquet_document(providers).to_string();
        const auto favourites = neutrino::bouquets_of(document, "FAV", "tv");
        (void)neutrino::bouquet_document(favourites).to_string();
        const auto webtv = neutrino::webtv_of(document);
        (void)neutrino::webtv_document(webtv).to_string();
        // Every stored web TV key must come apart into its texts and back unchanged.
        for (const auto& bouquet : webtv.bouquets) {
            for (const auto& entry : bouquet.services) {
                if (neutrino::make_webtv_key(neutrino::split_webtv_key(entry.data())) != entry.data()) {
                    fuzz::fail("a web TV key does not survive splitting and joining");
                }
            }
        }
    } catch (const Error&) {
        return 0;
    }
    return 0;
}
