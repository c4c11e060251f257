/*
 * Tests the satellite editor's pieces: conversion between a stored position text and the degrees
 * and side a dialog shows, the form checks that build satellites and transponders, and edits of a
 * SatelliteList. A stored position is tenths of a degree, with a minus sign for west. The helpers
 * build satellites with fixed transponder values, so only the frequency tells transponders apart;
 * names and frequencies join fields with single spaces for exact comparison. Every refusal is an
 * EditError, and a refused list edit leaves the list as it was.
 */
#include "document/satellite_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"

namespace brenvik::document {
namespace {

// Only the frequency varies; the other fields are one fixed set, so equality checks hinge on the
// frequency alone.
Transponder transponder(const std::string& frequency) {
    Transponder tr;
    tr.frequency = frequency;
    tr.symbol_rate = "27500000";
    tr.polarization = "H";
    tr.fec_inner = "3/4";
    tr.system = "DVB-S";
    tr.modulation = "QPSK";
    return tr;
}

Satellite satellite(const std::string& name, const std::string& position,
                    std::vector<std::string> frequencies = {}) {
    // The second field is the flags, "1" here, which lets NewAndEdited tell kept flags from the
    // "0" a new satellite gets.
    Satellite sat{name, "1", position, {}};
    for (const auto& frequency : frequencies) {
        sat.transponders.push_back(transponder(frequency));
    }
    return sat;
}

std::string names(const SatelliteList& list) {
    std::string out;
    for (const auto& sat : list.satellites()) {
        // The separator goes only between items, so an empty list gives "".
        out += (out.empty() ? "" : " ") + sat.name;
    }
    return out;
}

std::string frequencies(const Satellite& sat) {
    std::string out;
    for (const auto& tr : sat.transponders) {
        out += (out.empty() ? "" : " ") + tr.frequency;
    }
    return out;
}

// Five satellites at indices 0 to 4, the layout the move cases count on.
SatelliteList abcde() {
    return SatelliteList({satellite("A", "10"), satellite("B", "20"), satellite("C", "30"),
                          satellite("D", "40"), satellite("E", "50")});
}

// Stored positions show as degrees with their side, and the dialog's degrees and side give the
// stored text back, to the nearest tenth, the tenth always written.
TEST(SatellitePositions, LabelsPartsAndTexts) {
    struct Case {
        const char* stored;
        const char* label;
        double degrees;
        bool west;
    };
    // Example: "-8" means 8 tenths west, so it shows as "0.8W" with parts {0.8, west}; "-1801" is
    // 180.1 degrees west.
    const Case cases[] = {
        {"192", "19.2E", 19.2, false}, {"-300", "30.0W", 30.0, true},    {"0", "0.0E", 0.0, false},
        {"-8", "0.8W", 0.8, true},     {"1800", "180.0E", 180.0, false}, {"-1801", "180.1W", 180.1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(position_label(c.stored), c.label);
        const Position parts = stored_position_parts(c.stored);
        EXPECT_DOUBLE_EQ(parts.degrees, c.degrees);
        EXPECT_EQ(parts.west, c.west);
    }
    EXPECT_EQ(stored_position({19.2, false}), "192");
    EXPECT_EQ(stored_position({30.0, true}), "-300");
    EXPECT_EQ(stored_position({180.0, false}), "1800");
    EXPECT_EQ(stored_position({180.1, true}), "-1801");
    // The written text has a leading zero, so it differs from the "-8" it was read from.
    EXPECT_EQ(stored_position({0.8, true}), "-08");  // as -8 edited and confirmed unchanged
    // Zero degrees on the west side keeps its minus sign.
    EXPECT_EQ(stored_position({0.0, true}), "-00");
    // Rounding to the nearest tenth: 13.04 gives "130", 13.06 gives "131".
    EXPECT_EQ(stored_position({13.04, false}), "130");
    EXPECT_EQ(stored_position({13.06, false}), "131");
    // Text that does not parse is shown as it stands, but splitting it into parts throws.
    EXPECT_EQ(position_label("abc"), "abc");
    EXPECT_THROW(stored_position_parts("19.2E"), EditError);
}

TEST(SatellitePositions, OutOfRangeIsRefused) {
    // 180.1 is accepted but 180.2 is refused, as are negatives and huge values.
    for (const double degrees : {-0.1, 180.2, 360.0, 1e300}) {
        EXPECT_THROW(stored_position({degrees, false}), EditError) << degrees;
    }
    EXPECT_THROW(make_satellite({"Astra", {181.0, true}}), EditError);
    // A name of blanks only is refused.
    EXPECT_THROW(make_satellite({"  ", {19.2, false}}), EditError);
}

// A new satellite starts without flags and transponders; an edited one keeps both.
TEST(SatelliteForms, NewAndEdited) {
    const Satellite made = make_satellite({"Hot Bird", {13.0, false}});
    EXPECT_EQ(made, (Satellite{"Hot Bird", "0", "130", {}}));
    const Satellite old = satellite("Astra", "192", {"10714000", "10729000"});
    // With the old satellite given, the name and position come from the form; flags and
    // transponders come from old.
    const Satellite edited = make_satellite({"Astra 1KR", {19.2, false}}, &old);
    EXPECT_EQ(edited.name, "Astra 1KR");
    EXPECT_EQ(edited.flags, "1");
    EXPECT_EQ(edited.position, "192");
    EXPECT_EQ(edited.transponders, old.transponders);
}

// Which fields the transponder dialog refuses: digits only and in range for the numbers, a
// chosen value of the code table for the boxes, empty or in range for PLS code and stream id.
TEST(TransponderForms, InvalidFields) {
    using F = TransponderField;
    // Every field valid, with pls_mode given by its shown name; each case below changes only the
    // fields it names.
    const TransponderForm good{"10714000", "22000000", "H", "5/6", "DVB-S2", "8PSK", "Gold", "262142", "255"};
    struct Case {
        const char* what;
        std::function<void(TransponderForm&)> change;
        std::vector<F> invalid;
    };
    // Bounds traced by the cases: "10714" is too small, a 20-digit frequency is refused rather
    // than wrapped, and PLS code 262142 and stream id 255 are the largest accepted. Expected
    // invalid fields are compared as an ordered vector.
    const Case cases[] = {
        {"valid", [](TransponderForm&) {}, {}},
        {"empty optionals", [](TransponderForm& f) { f.pls_mode = f.pls_code = f.is_id = ""; }, {}},
        {"frequency with a trailing space",
         [](TransponderForm& f) { f.frequency = "10714000 "; },
         {F::FREQUENCY}},
        {"empty symbol rate", [](TransponderForm& f) { f.symbol_rate = ""; }, {F::SYMBOL_RATE}},
        {"frequency in MHz", [](TransponderForm& f) { f.frequency = "10714"; }, {F::FREQUENCY}},
        {"frequency above Ka",
         [](TransponderForm& f) { f.frequency = "99999999999999999999"; },
         {F::FREQUENCY}},
        {"symbol rate too high", [](TransponderForm& f) { f.symbol_rate = "100000001"; }, {F::SYMBOL_RATE}},
        {"negative symbol rate", [](TransponderForm& f) { f.symbol_rate = "-22000000"; }, {F::SYMBOL_RATE}},
        {"nothing chosen",
         [](TransponderForm& f) { f.polarization = f.fec_inner = f.system = f.modulation = ""; },
         {F::POLARIZATION, F::FEC, F::SYSTEM, F::MODULATION}},
        {"unknown modulation", [](TransponderForm& f) { f.modulation = "QAM64"; }, {F::MODULATION}},
        {"pls code too high", [](TransponderForm& f) { f.pls_code = "262143"; }, {F::PLS_CODE}},
        {"stream id not digits", [](TransponderForm& f) { f.is_id = "1a"; }, {F::STREAM_ID}},
        {"stream id too high", [](TransponderForm& f) { f.is_id = "256"; }, {F::STREAM_ID}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TransponderForm form = good;
        c.change(form);
        EXPECT_EQ(invalid_fields(form), c.invalid);
        // Whichever field is wrong, make_transponder gives the same single message.
        if (c.invalid.empty()) {
            EXPECT_NO_THROW(make_transponder(form));
        } else {
            try {
                make_transponder(form);
                ADD_FAILURE() << "accepted";
            } catch (const EditError& e) {
                EXPECT_STREQ(e.what(), "Please check your parameters and try again.");
            }
        }
    }
    // An empty text counts as all digits, so the empty symbol rate case is refused by its own
    // check.
    EXPECT_FALSE(has_non_digit(""));
    EXPECT_TRUE(has_non_digit("12 "));
}

// An edited transponder keeps what the dialog does not show, and the form of a record gives the
// record back.
TEST(TransponderForms, EditKeepsUnshownAttributes) {
    // Fields the dialog does not show, the extra attributes among them, must survive a round trip
    // through the form.
    Transponder old = transponder("11000000");
    old.is_id = "3";
    old.pls_mode = "1";
    old.pls_code = "8";
    old.extra_attributes = {{"t2mi_plp_id", "0"}, {"t2mi_pid", "4096"}, {"vendor_x", "y"}};
    EXPECT_EQ(make_transponder(transponder_form(old), &old), old);
    // The stored pls_mode "1" shows in the form as "Gold".
    EXPECT_EQ(transponder_form(old).pls_mode, "Gold");

    TransponderForm form = transponder_form(old);
    form.frequency = "11012000";
    // Emptied optional fields become nullopt, not empty strings.
    form.is_id = "";
    form.pls_mode = "";
    const Transponder edited = make_transponder(form, &old);
    EXPECT_EQ(edited.frequency, "11012000");
    EXPECT_EQ(edited.is_id, std::nullopt);
    EXPECT_EQ(edited.pls_mode, std::nullopt);
    EXPECT_EQ(edited.extra_attributes, old.extra_attributes);
    // Without the old transponder there is nothing to keep, so the extra attributes are empty.
    EXPECT_TRUE(make_transponder(form).extra_attributes.empty());
}

// A new row goes after the given one, or last; a row that is gone refuses the edit unchanged.
TEST(SatelliteListEdits, InsertReplaceRemove) {
    SatelliteList list = abcde();
    // Insert returns the new row's index: after row 1 gives 2, and nullopt appends at the end (6
    // here).
    EXPECT_EQ(list.insert_satellite(1, satellite("X", "1")), 2u);
    EXPECT_EQ(list.insert_satellite(std::nullopt, satellite("Y", "2")), 6u);
    EXPECT_EQ(names(list), "A B X C D E Y");
    // Order and duplicates in the selection do not matter: rows 6, 2 and 0 (Y, X and A) are
    // removed once each.
    list.remove_satellites({6, 0, 2, 0});
    EXPECT_EQ(names(list), "B C D E");
    list.replace_satellite(3, satellite("Z", "3"));
    EXPECT_EQ(names(list), "B C D Z");
    // Row 4 does not exist in a four-row list, so the whole removal is refused and row 1 stays.
    EXPECT_THROW(list.remove_satellites({1, 4}), EditError);
    EXPECT_THROW(list.insert_satellite(4, satellite("W", "4")), EditError);
    EXPECT_EQ(names(list), "B C D Z");

    SatelliteList empty;
    EXPECT_EQ(empty.insert_satellite(std::nullopt, satellite("A", "1")), 0u);
}

// Transponder edits change the satellite's own list at the row's index; removing 2 and 5 takes
// exactly those whatever the order of selection.
TEST(SatelliteListEdits, Transponders) {
    SatelliteList list({satellite("A", "10", {"1", "2", "3", "4", "5", "6"}), satellite("B", "20", {"7"})});
    // Removes the rows at indices 1 and 4 (frequencies "2" and "5"), so order and indices refer to
    // the list before removal.
    list.remove_transponders(0, {4, 1});
    EXPECT_EQ(frequencies(list.satellite(0)), "1 3 4 6");
    EXPECT_EQ(list.insert_transponder(0, 0, transponder("9")), 1u);
    EXPECT_EQ(list.insert_transponder(1, std::nullopt, transponder("8")), 1u);
    list.replace_transponder(0, 4, transponder("0"));
    EXPECT_EQ(frequencies(list.satellite(0)), "1 9 3 4 0");
    EXPECT_EQ(frequencies(list.satellite(1)), "7 8");
    // Satellite 1 holds "7 8", so index 2 is out of range.
    EXPECT_THROW(list.replace_transponder(1, 2, transponder("x")), EditError);
    EXPECT_THROW(list.remove_transponders(2, {0}), EditError);
}

// The selected satellites move as one block, as the rows of the main lists do.
TEST(SatelliteListEdits, Moves) {
    struct Case {
        std::vector<size_t> selected;
        Move move;
        size_t cursor;
        const char* order;
        std::vector<size_t> moved;
    };
    // The selected rows are gathered into one block at the move's target, and the new indices come
    // back. Example: rows 1 and 3 (B, D) moved up give "B D A C E" and {0, 1}. Moves past either
    // end leave the order unchanged.
    const Case cases[] = {
        {{1, 3}, Move::UP, 1, "B D A C E", {0, 1}}, {{1, 3}, Move::DOWN, 3, "A C E B D", {3, 4}},
        {{3}, Move::HOME, 0, "D A B C E", {0}},     {{1}, Move::END, 4, "A C D E B", {4}},
        {{0}, Move::UP, 0, "A B C D E", {0}},       {{4}, Move::DOWN, 4, "A B C D E", {4}},
    };
    for (const auto& c : cases) {
        SatelliteList list = abcde();
        EXPECT_EQ(list.move_satellites(c.selected, c.move, c.cursor), c.moved);
        EXPECT_EQ(names(list), c.order);
    }
}

// The list is modified while it differs from what was read or saved; undoing an edit by hand
// makes it clean again.
TEST(SatelliteListEdits, Modified) {
    SatelliteList list = abcde();
    EXPECT_FALSE(list.modified());
    // Moving A down and then back up restores the list read, so modified compares contents rather
    // than counting edits.
    list.move_satellites({0}, Move::DOWN, 0);
    EXPECT_TRUE(list.modified());
    list.move_satellites({1}, Move::UP, 1);
    EXPECT_FALSE(list.modified());
    list.remove_satellites({0});
    // Marking the current satellites as saved makes them the new reference.
    list.mark_saved(list.satellites());
    EXPECT_FALSE(list.modified());
    list.insert_transponder(0, std::nullopt, transponder("1"));
    EXPECT_TRUE(list.modified());
}

}  // namespace
}  // namespace brenvik::document
