#include "document/transponder_codes.h"

#include <gtest/gtest.h>

namespace brenvik::document {
namespace {

// Both transponder forms check typed numbers against the same ranges, at their edges.
TEST(TransponderCodes, RangesAtTheirEdges) {
    struct Case {
        const char* what;
        const Range& range;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"PLS code", PLS_CODES, "0", true},
        {"PLS code", PLS_CODES, "262142", true},
        {"PLS code", PLS_CODES, "262143", false},
        {"stream id", STREAM_IDS, "255", true},
        {"stream id", STREAM_IDS, "256", false},
        {"frequency", SATELLITE_FREQUENCIES, "999999", false},
        {"frequency", SATELLITE_FREQUENCIES, "1000000", true},
        {"frequency", SATELLITE_FREQUENCIES, "40000001", false},
        {"symbol rate", SATELLITE_SYMBOL_RATES, "9999", false},
        {"symbol rate", SATELLITE_SYMBOL_RATES, "100000000", true},
        {"thousands", STORED_THOUSANDS, "2147483", true},
        {"thousands", STORED_THOUSANDS, "2147484", false},
        {"leading zeros", STREAM_IDS, "0007", true},
        {"empty", PLS_CODES, "", false},
        {"sign", PLS_CODES, "+5", false},
        {"negative", PLS_CODES, "-1", false},
        {"blank", PLS_CODES, " 5", false},
        {"nineteen digits", STORED_VALUES, "1000000000000000000", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typed_in_range(c.text, c.range), c.accepted) << c.what << " '" << c.text << "'";
    }
}

// The choices of a field come from its delivery system's code table, each text once.
TEST(TransponderCodes, ChoicesByDeliverySystem) {
    using F = TransponderField;
    // Satellite FEC codes 10 and above repeat the rates: offered once, saved by their first code.
    EXPECT_EQ(
        field_choices(TrType::Satellite, F::FEC),
        (std::vector<std::string>{"Auto", "1/2", "2/3", "3/4", "5/6", "7/8", "8/9", "3/5", "4/5", "9/10"}));
    EXPECT_EQ(get_key_by_value(*field_codes(TrType::Satellite, F::FEC), "3/4"), "3");
    EXPECT_EQ(field_choices(TrType::Satellite, F::SYSTEM), (std::vector<std::string>{"DVB-S", "DVB-S2"}));
    EXPECT_EQ(field_choices(TrType::Cable, F::SYSTEM), (std::vector<std::string>{"ANNEX_A", "ANNEX_C"}));
    EXPECT_EQ(field_choices(TrType::Terrestrial, F::FEC),
              field_choices(TrType::Terrestrial, F::CODE_RATE_LP));
    EXPECT_EQ(field_choices(TrType::Satellite, F::PILOT), (std::vector<std::string>{"Off", "On", "Auto"}));
    // A field of another delivery system, or a typed one, offers nothing.
    EXPECT_EQ(field_codes(TrType::Satellite, F::BANDWIDTH), nullptr);
    EXPECT_EQ(field_codes(TrType::Terrestrial, F::POLARIZATION), nullptr);
    EXPECT_TRUE(field_choices(TrType::Satellite, F::PLS_CODE).empty());
}

}  // namespace
}  // namespace brenvik::document
