#pragma once

namespace brenvik::ui {

// Column indices of the main window's list models; one group per model, groups share numbers.
// The first twenty services columns are the fields of a Service record, in record order.
namespace Column {
enum Services : int {
    SRV_CAS_FLAGS = 0,
    SRV_STANDARD = 1,
    SRV_CODED = 2,
    SRV_SERVICE = 3,
    SRV_LOCKED = 4,
    SRV_HIDE = 5,
    SRV_PACKAGE = 6,
    SRV_TYPE = 7,
    SRV_PICON = 8,
    SRV_PICON_ID = 9,
    SRV_SSID = 10,
    SRV_FREQ = 11,
    SRV_RATE = 12,
    SRV_POL = 13,
    SRV_FEC = 14,
    SRV_SYSTEM = 15,
    SRV_POS = 16,
    SRV_DATA_ID = 17,
    SRV_FAV_ID = 18,
    SRV_TRANSPONDER = 19,
    SRV_TOOLTIP = 20,
    SRV_BACKGROUND = 21,
};
inline constexpr int SERVICES_COLUMNS = 22;

enum Fav : int {
    FAV_NUM = 0,
    FAV_CODED = 1,
    FAV_SERVICE = 2,
    FAV_LOCKED = 3,
    FAV_HIDE = 4,
    FAV_TYPE = 5,
    FAV_POS = 6,
    FAV_ID = 7,
    FAV_PICON = 8,
    FAV_TOOLTIP = 9,
    FAV_BACKGROUND = 10,
};
inline constexpr int FAV_COLUMNS = 11;

enum Bouquets : int { BQ_NAME = 0, BQ_LOCKED = 1, BQ_HIDDEN = 2, BQ_TYPE = 3 };
inline constexpr int BQ_COLUMNS = 4;

enum Alternatives : int {
    ALT_NUM = 0,
    ALT_PICON = 1,
    ALT_SERVICE = 2,
    ALT_TYPE = 3,
    ALT_POS = 4,
    ALT_FAV_ID = 5,
    ALT_ID = 6,
    ALT_ITER = 7,
};
inline constexpr int ALT_COLUMNS = 8;
}  // namespace Column

}  // namespace brenvik::ui
