#pragma once

#include <string>

#include "settings/settings.h"

namespace brenvik {

// The rules of the settings window's option pages that do not depend on widgets: how a group of
// radios reads as one stored value, which switches pull others along, and how a transcoding
// preset and a colour are shown and stored. The window only maps widgets to these.

// What a double click in the bouquet contents list does, as stored in `fav_click_mode`. The
// numbers are the ones of the window's FavClickMode.
enum class ClickMode { DISABLED = 0, STREAM = 1, PLAY = 2, ZAP = 3, ZAP_PLAY = 4 };

// The active states of the click-mode radios. A radio group has one active member, but a
// group being refilled may briefly report two; the order below then decides.
struct ClickModeRadios {
    bool zap = false;
    bool play = false;
    bool zap_play = false;
    bool stream = false;
};

// The first active of ZAP, PLAY, ZAP_PLAY, STREAM; DISABLED when none is.
ClickMode read_click_mode(const ClickModeRadios& radios);

// The modes that talk to the receiver's web interface (play, zap, zap and play) need it: with
// the HTTP API switched off they fall back to DISABLED; any other mode stays.
ClickMode click_mode_with_http_api(ClickMode mode, bool http_api_on);

// The first active of built-in, in-window, M3U; `stored` when none is.
PlayStreamsMode read_play_mode(bool built_in, bool window, bool m3u, PlayStreamsMode stored);

// "gst", else "vlc", else "mpv".
std::string read_stream_lib(bool gst, bool vlc);

// The experimental switch and the features that exist only under it.
struct ExperimentalOptions {
    bool experimental = false;
    bool v5_support = false;
    bool send_to = false;
    bool yt_dl = false;
};

// Switching the experimental features off switches its dependants off too; on changes nothing
// else.
ExperimentalOptions with_experimental(ExperimentalOptions options, bool on);

// One transcoding preset as its fields show it. Missing keys get the defaults below.
struct PresetValues {
    std::string video_bitrate = "0";  // "vb"
    std::string width = "0";
    std::string height = "0";
    std::string audio_bitrate = "0";  // "ab"
    std::string channels = "2";
    std::string sample_rate = "44100";
    std::string audio_codec = "mp3";  // "acodec"

    bool operator==(const PresetValues&) const = default;
};

// The values of a preset's option map; a key that is missing or not text keeps its default.
PresetValues preset_values(const Json& preset);

// `presets` with the seven values written into the named preset's map (made when missing); its
// other keys (the video codec, the subtitles) stay.
Json with_preset_values(Json presets, const std::string& name, const PresetValues& values);

// A digit field holds at least one character and only the digits 0-9 (no spaces, signs or
// letters).
bool is_digit_text(const std::string& text);

// A colour as stored: the CSS text "rgb(r,g,b)" of channels given from 0 to 1.
std::string color_text(double red, double green, double blue);

}  // namespace brenvik
