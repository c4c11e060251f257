// The services filter: the "all" toggles, the positions offered and which services pass.
#include "document/service_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvik::document {
namespace {

struct Made {
    const char* name;
    const char* package;
    const char* type;
    const char* transponder_type;
    const char* pos;
    bool coded = false;
};

// Builds a four-argument Document of the given kind from the rows, numbering services from 1 in
// input order and writing that number into both ssid and fav_id; the third row, for example, gets
// ssid "3" and fav_id "1:0:1:3:1:1:0:0:0:0".
Document document_of(const std::vector<Made>& made, SettingsType kind = SettingsType::ENIGMA_2) {
    Document document(kind, 4);
    std::vector<Service> services;
    int sid = 1;
    for (const auto& m : made) {
        const std::string ssid = std::to_string(sid);
        const std::string fav_id = "1:0:1:" + ssid + ":1:1:0:0:0:0";
        Service service(Service::Texts{
            .service = m.name, .package = m.package, .service_type = m.type, .ssid = ssid, .fav_id = fav_id});
        service.coded = m.coded;
        service.on_transponder = TransponderFields{.transponder_type = m.transponder_type, .pos = m.pos};
        services.push_back(std::move(service));
        ++sid;
    }
    // All rows go in with one call. The expected lists below follow the input order, so the tests
    // rely on service_rows() keeping that order.
    document.add_service_rows(std::move(services));
    return document;
}

// Keeps the order of ids, so EXPECT_EQ on the result checks both which services pass and their
// order.
std::vector<std::string> names(const Document& document, const std::vector<RecordId>& ids) {
    std::vector<std::string> out;
    for (const RecordId id : ids) {
        out.emplace_back(document.record(id).service());
    }
    return out;
}

// One row per edge case: east and west satellites, a coded service, Cyrillic names, empty
// packages, a radio service, terrestrial types "t" and "a", cable "c", and a satellite row with an
// empty position.
const std::vector<Made> SET = {
    {"Das Erste", "ARD", "TV", "s", "19.2E"}, {"Sky Cinema", "Sky", "TV (HD)", "s", "19.2E", true},
    {"BBC One", "BBC", "TV", "s", "28.2E"},   {"Россия 1", "ВГТРК", "TV", "s", "36.0E"},
    {"Hispasat", "", "TV", "s", "30.0W"},     {"Radio 1", "BBC", "Radio", "s", "28.2E"},
    {"DVB-T local", "", "TV", "t", ""},       {"ATSC local", "", "TV", "a", ""},
    {"Cable news", "KDG", "TV", "c", ""},     {"No position", "", "TV", "s", ""},
};

// Row 0 is the "All" row. It is on exactly when every other row is on, and active_names() never
// includes it.
TEST(ToggleList, AllRowFollowsTheOthers) {
    ToggleList list({"All", "19.2E", "13.0E", "T"});
    EXPECT_EQ(list.active_names(), (std::set<std::string>{"19.2E", "13.0E", "T"}));
    list.toggle(2);
    EXPECT_FALSE(list.active(0)) << "one row off turns the all row off";
    EXPECT_EQ(list.active_names(), (std::set<std::string>{"19.2E", "T"}));
    list.toggle(2);
    EXPECT_TRUE(list.active(0)) << "every row on again turns it on";
    // Turning the all row off turns every row off; turning it on again turns every row back on.
    list.toggle(0);
    for (size_t row = 0; row < list.size(); ++row) {
        EXPECT_FALSE(list.active(row)) << row;
    }
    list.toggle(1);
    EXPECT_FALSE(list.active(0)) << "not every row is on";
    list.toggle(0);
    EXPECT_EQ(list.active_names().size(), 3u);
    list.toggle(17);  // a row that is not there (a crafted path) changes nothing
    EXPECT_TRUE(list.active(0));
}

// Repeated positions appear once; east comes before west, in falling degrees; "t" and "a" both
// become "T" and "c" becomes "C". The satellite with an empty position adds nothing.
TEST(ServiceFilter, PositionsFromEastToWestThenTerrestrialAndCable) {
    EXPECT_EQ(filter_positions(document_of(SET)),
              (std::vector<std::string>{"36.0E", "28.2E", "19.2E", "30.0W", "T", "C"}));
    // Neutrino lists name their positions as they are.
    EXPECT_EQ(filter_positions(document_of({{"A", "", "TV", "", "13.0E"}, {"B", "", "TV", "", "5.0W"}},
                                           SettingsType::NEUTRINO_MP)),
              (std::vector<std::string>{"13.0E", "5.0W"}));
}

TEST(ServiceFilter, LetsThroughWhatEveryCriterionAllows) {
    const Document document = document_of(SET);
    struct Case {
        const char* what;
        ServiceFilter filter;
        std::vector<std::string> shown;
    };
    // With a default filter every row passes, so this list is the expected result for "nothing
    // chosen".
    const std::vector<std::string> all = names(document, document.service_rows());
    // The text is also matched against the position ("30.0w" finds Hispasat). With only_free, the
    // coded Sky Cinema drops out. An empty position set with all_positions false lets nothing
    // through.
    const Case cases[] = {
        {"nothing chosen", {}, all},
        {"lower-case text finds upper-case names", {.text = "bbc"}, {"BBC One", "Radio 1"}},
        {"non-ASCII text without regard to case", {.text = "россия"}, {"Россия 1"}},
        {"text in the position", {.text = "30.0w"}, {"Hispasat"}},
        {"free only", {.text = "sky", .only_free = true}, {}},
        {"one type", {.types = {"Radio"}, .all_types = false}, {"Radio 1"}},
        {"terrestrial row", {.positions = {"T"}, .all_positions = false}, {"DVB-T local", "ATSC local"}},
        {"cable row", {.positions = {"C"}, .all_positions = false}, {"Cable news"}},
        {"no position row on", {.positions = {}, .all_positions = false}, {}},
        {"text and position together",
         {.text = "e", .positions = {"19.2E"}, .all_positions = false},
         {"Das Erste", "Sky Cinema"}},
        // "...19.2E" of the first service, "SKY..." of the second: the texts lie side by side.
        {"text across two services", {.text = "2esky"}, {}},
    };
    // The same with the texts made once for the document, as the list filters while typing.
    const auto texts = filter_texts(document);
    // Each case runs twice, once with texts made on the fly and once with the prepared texts, and
    // both runs must give the same names.
    for (const auto& c : cases) {
        EXPECT_EQ(names(document, filter_services(document, document.service_rows(), c.filter)), c.shown)
            << c.what;
        EXPECT_EQ(names(document, filter_services(document, document.service_rows(), c.filter, &texts)),
                  c.shown)
            << c.what << ", texts made once";
    }
}

// A service added after the texts were made is still looked at.
TEST(ServiceFilter, FindsServicesNewerThanTheTexts) {
    Document document = document_of({{"Das Erste", "ARD", "TV", "s", "19.2E"}});
    // The texts are made while the document holds only one service.
    const auto texts = filter_texts(document);
    Service added(Service::Texts{
        .service = "Erste HD", .service_type = "TV", .ssid = "9", .fav_id = "1:0:1:9:1:1:0:0:0:0"});
    added.on_transponder = TransponderFields{.transponder_type = "s", .pos = "19.2E"};
    // This service comes after the texts were made, so it has no prepared text, yet the filter
    // below must still match it.
    document.add_service_rows({added});
    EXPECT_EQ(names(document, filter_services(document, document.service_rows(), {.text = "erste"}, &texts)),
              (std::vector<std::string>{"Das Erste", "Erste HD"}));
}

}  // namespace
}  // namespace brenvik::document
