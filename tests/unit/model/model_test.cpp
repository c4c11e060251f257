/*
 * Checks the model helpers that turn lines from receiver service lists into identifiers and back.
 * It covers key normalising, favourite ids, references and picon names, and satellite positions
 * held as signed tenths of a degree, where negative means west. It also covers attribute strings,
 * code table lookups, the provider table, flag bits, enumeration texts and transponder validation.
 * Each identifier case runs through the functions in order: the normalised data id feeds the
 * favourite id, and that feeds the reference and then the picon name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "model/code_tables.h"
#include "model/enums.h"
#include "model/identifiers.h"
#include "model/positions.h"

namespace brenvik {
namespace {

// One data line with the identifier each step of the chain is expected to produce from it.
struct DataLineCase {
    std::string line;
    std::string data_id;
    std::string fav_id;
    std::string reference;
    std::string picon_id;
};

TEST(Identifiers, KeysReferencesAndPiconNamesFromDataLines) {
    const std::vector<DataLineCase> cases = {
        {"0001:00c00000:0000:0003:1:0", "0001:00c00000:0000:0003:1:0", "1:0:3:C00000",
         "1:0:1:1:0:3:C00000:0:0:0:", "1_0_1_1_0_3_C00000_0_0_0.png"},
        {"0001:00C00000:0002:0003:19:0", "0001:00c00000:0002:0003:19:0", "1:2:3:C00000",
         "1:0:13:1:2:3:C00000:0:0:0:", "1_0_13_1_2_3_C00000_0_0_0.png"},
        {"445d:00c00000:0453:0001:25:0", "445d:00c00000:0453:0001:25:0", "445D:453:1:C00000",
         "1:0:19:445D:453:1:C00000:0:0:0:", "1_0_19_445D_453_1_C00000_0_0_0.png"},
        // Format 3: short tsid/onid are padded, and the sid with them.
        {"1:00c00000:2:3:1:0", "0001:00c00000:0002:0003:1:0", "1:2:3:C00000",
         "1:0:1:1:2:3:C00000:0:0:0:", "1_0_1_1_2_3_C00000_0_0_0.png"},
        {"0000:eeee0000:0000:0000:2:0", "0000:eeee0000:0000:0000:2:0", "0:0:0:EEEE0000",
         "1:0:2:0:0:0:EEEE0000:0:0:0:", "1_0_2_0_0_0_EEEE0000_0_0_0.png"},
    };
    // The cases show the derivation. The data id is lowercased, the favourite id drops leading
    // zeros and orders sid, tsid, onid, then the upper-case namespace, and the reference is
    // "1:0:", the type in hex, the favourite id and ":0:0:0:". For example, type 19 becomes 13 and
    // type 25 becomes 19. The picon name swaps colons for underscores, drops the trailing colon
    // and adds ".png".
    for (const auto& c : cases) {
        const auto data_id = normalise_data_id(c.line);
        EXPECT_EQ(data_id, c.data_id) << c.line;
        const auto fav_id = enigma_fav_id(data_id);
        EXPECT_EQ(fav_id, c.fav_id) << c.line;
        // Field 4 of the normalised data id is the service type passed on to the reference.
        const auto type = std::string(split(data_id, ":")[4]);
        const auto reference = enigma_reference(type, fav_id);
        ASSERT_TRUE(reference) << c.line;
        EXPECT_EQ(*reference, c.reference) << c.line;
        EXPECT_EQ(enigma_picon_id(*reference), c.picon_id) << c.line;
    }
    // The transponder key is fields 1 to 3 of a data id.
    EXPECT_EQ(transponder_key("0001:00c00000:0002:0003:1:0"), "00c00000:0002:0003");
    // A type that is not a number gives no reference.
    EXPECT_FALSE(enigma_reference("x1", "1:2:3:C00000"));
}

// Tenths to the text the lists show and to a form's degrees and side, and back.
TEST(Positions, RoundTrips) {
    struct Case {
        long tenths;
        const char* text;
        const char* degrees;
        const char* side;
    };
    // The -3 case shows that a position under one degree keeps its west side, so the sign lives in
    // the side and not in the degrees.
    const Case cases[] = {
        {192, "19.2E", "19.2", "E"},     {-50, "5.0W", "5.0", "W"},    {0, "0.0E", "0.0", "E"},
        {-3, "0.3W", "0.3", "W"},        {-345, "34.5W", "34.5", "W"}, {1800, "180.0E", "180.0", "E"},
        {-1800, "180.0W", "180.0", "W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(position_text(c.tenths), c.text);
        EXPECT_EQ(position_from_text(c.text), c.tenths);
        const Position parts = position_parts(c.tenths);
        EXPECT_EQ(degrees_text(parts.degrees), c.degrees);
        EXPECT_EQ(parts.west ? "W" : "E", std::string(c.side));
        EXPECT_EQ(position_tenths(parts), c.tenths);
        EXPECT_EQ(position_tenths(c.degrees, c.side), c.tenths);
    }
}

// Typed degrees are taken to the nearest tenth, half a tenth away from zero, and refused outside
// 0 to the largest position or when they are no plain number.
TEST(Positions, TypedDegrees) {
    struct Case {
        const char* degrees;
        const char* side;
        std::optional<long> tenths;
    };
    // "0.05" rounds up to 1 tenth while "0.04" rounds to 0. "180.04" fails because it rounds to
    // nothing above 1800 only through the limit check. Exponents, commas and extra points are
    // refused, and a side must be E or W.
    const Case cases[] = {
        {"19.24", "E", 192}, {"4.96", "W", -50},  {"0.05", "E", 1},   {"0.04", "W", 0}, {" 13 ", "E", 130},
        {"180", "W", -1800}, {"180.04", "E", {}}, {"181", "E", {}},   {"-5", "W", {}},  {"19.2", "N", {}},
        {"19.2", "", {}},    {"", "E", {}},       {"1.2.3", "E", {}}, {"1e2", "E", {}}, {"19,2", "E", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(position_tenths(c.degrees, c.side), c.tenths) << "'" << c.degrees << "' " << c.side;
    }
    // satellites.xml takes a tenth more.
    EXPECT_EQ(position_tenths(Position{180.1, true}, MAX_SATELLITE_POSITION), -1801);
    EXPECT_EQ(position_tenths(Position{180.1, true}), std::nullopt);
    // A negative degree value is refused, because the side alone carries the direction.
    EXPECT_EQ(position_tenths(Position{-0.1, false}), std::nullopt);
    EXPECT_EQ(position_tenths(Position{std::nan(""), false}), std::nullopt);
}

// Only the text position_text makes reads back.
TEST(Positions, OtherTextsAreNoPosition) {
    // Exactly one decimal digit and an E or W suffix are required, so "19E" and "19.25E" both
    // fail.
    for (const char* text :
         {"", "E", "T", "C", "19.2", "19.2X", "19.25E", "19E", ".2E", "-5.0W", "1 9.2E", "?.?E"}) {
        EXPECT_EQ(position_from_text(text), std::nullopt) << text;
    }
}

TEST(Identifiers, AttributeStringsRoundTrip) {
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"i", "0001"}, {"n", "Das Erste"}, {"t", ""}};
    // Each key and its value are joined by "_::_" and pairs by "_:::_". An empty value leaves the
    // text ending in the key separator, and reading it back still yields the empty value.
    const auto text = make_attributes(attributes);
    EXPECT_EQ(text, "i_::_0001_:::_n_::_Das Erste_:::_t_::_");
    EXPECT_EQ(get_attributes(text), attributes);
    EXPECT_TRUE(get_attributes("").empty());
}

// FEC maps both "1" and "19" to "1/2", and both "0" and "28" to "Auto". The reverse lookup returns
// the earlier key in each case. A text absent from the table gives nullopt, as does an unknown
// code in code_text.
TEST(CodeTables, KeyByValueTakesTheFirstCodeInTableOrder) {
    EXPECT_EQ(get_key_by_value(FEC, "Auto"), "0");
    EXPECT_EQ(get_key_by_value(FEC, "1/2"), "1");
    EXPECT_EQ(get_key_by_value(SERVICE_TYPE, "Radio"), "2");
    EXPECT_EQ(get_key_by_value(SERVICE_TYPE, "Data"), "-2");
    EXPECT_EQ(get_key_by_value(MODULATION, "Nothing"), std::nullopt);
    EXPECT_EQ(code_text(FEC, "19"), "1/2");
    EXPECT_EQ(code_text(FEC, "28"), "Auto");
    EXPECT_EQ(code_text(FEC_DEFAULT, "15"), "None");
    EXPECT_EQ(code_text(MODULATION, "3"), std::nullopt);
    EXPECT_EQ(code_text(T_SYSTEM, "-1"), "DVB-T/T2");
    EXPECT_EQ(FEC.size(), 29u);
}

// add_provider leaves an existing name in place and only fills numbers that have none. These are
// free functions, so the added name stays in the table they share.
TEST(CodeTables, ProvidersGrowButNeverReplace) {
    EXPECT_EQ(provider_name(112), "HTB+");
    add_provider(112, "Other");
    EXPECT_EQ(provider_name(112), "HTB+");
    EXPECT_FALSE(provider_name(4242));
    add_provider(4242, "Example TV");
    EXPECT_EQ(provider_name(4242), "Example TV");
}

// The receiver reads the "f:" entry as hexadecimal bits; what the editor writes (sums of 1, 2, 4
// and 40 as digits) reads the same either way.
TEST(Flags, ReadAsTheReceiverReadsThem) {
    struct Case {
        std::string text;
        bool keep, hide, pids, fresh;
    };
    // The texts are read as hex. Keep is 0x1, hide 0x2, pids 0x4 and new 0x40, so "a" (0x0a) sets
    // only hide, and "1040" sets only new. "8", "1000" and "10000" set none of the four.
    const std::vector<Case> cases = {
        {"01", true, false, false, false},     {"42", false, true, false, true},
        {"47", true, true, true, true},        {"1000", false, false, false, false},
        {"10000", false, false, false, false}, {"1040", false, false, false, true},
        {"8", false, false, false, false},     {"a", false, true, false, false},
    };
    for (const auto& c : cases) {
        const auto bits = parse_flags(c.text);
        ASSERT_TRUE(bits) << c.text;
        EXPECT_EQ(is_keep(*bits), c.keep) << c.text;
        EXPECT_EQ(is_hide(*bits), c.hide) << c.text;
        EXPECT_EQ(is_pids(*bits), c.pids) << c.text;
        EXPECT_EQ(is_new(*bits), c.fresh) << c.text;
    }
    // An empty or non-hex text gives no bits at all rather than zero.
    EXPECT_FALSE(parse_flags(""));
    EXPECT_FALSE(parse_flags("x1"));
}

TEST(Enumerations, TextsBothWays) {
    // An unknown bouquet type text falls back to TV instead of failing.
    EXPECT_EQ(bq_type_from_text("xyz"), BqType::TV);
    EXPECT_EQ(bq_type_from_text("radio"), BqType::RADIO);
    EXPECT_EQ(inversion_from_text("7"), Inversion::Auto);
    EXPECT_EQ(pilot_from_text("0"), Pilot::Off);
    EXPECT_EQ(to_text(TrType::ATSC), "a");
    EXPECT_EQ(tr_type_from_text("c"), TrType::Cable);
    // Unlike the bouquet type, an unknown cable system code throws.
    EXPECT_THROW(system_cable_from_text("2"), std::invalid_argument);
    EXPECT_EQ(member_name(system_cable_from_text("1")), "ANNEX_C");
    EXPECT_EQ(to_text(Pids::SUBTITLE), "c:09");
    EXPECT_EQ(get_value_by_name("Flag", "NEW"), "40");
    EXPECT_EQ(get_value_by_name("BqType", "WEBTV"), "webtv");
    EXPECT_EQ(get_value_by_name("Flag", "MISSING"), std::nullopt);
    EXPECT_EQ(bq_service_type_from_text("ALT"), BqServiceType::ALT);
}

TEST(Transponders, ValidOnlyWithNumbersAndKnownCodes) {
    // Each bad copy below changes one field of this valid transponder, so each failure comes from
    // that field alone.
    const Transponder good{"11727000", "27500000", "V", "3/4", "DVB-S2", "8PSK", "1", "0", std::nullopt};
    EXPECT_TRUE(is_transponder_valid(good));
    auto bad_rate = good;
    bad_rate.symbol_rate = "27500x";
    auto bad_pol = good;
    bad_pol.polarization = "X";
    auto bad_pls = good;
    bad_pls.pls_code = "gold";
    auto no_freq = good;
    no_freq.frequency = "";
    for (const auto& t : {bad_rate, bad_pol, bad_pls, no_freq}) {
        EXPECT_FALSE(is_transponder_valid(t));
    }
}

}  // namespace
}  // namespace brenvik
