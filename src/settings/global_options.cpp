/*
 * Widget-free rules of the option pages: radio groups read into one stored enum by fixed
 * precedence, dependent switches follow the experimental switch, and transcoding presets convert
 * between a JSON option map and PresetValues. Reading and writing presets both walk PRESET_KEYS,
 * whose member pointers tie each map key to one field, so the seven keys stay in step. Colours are
 * turned into CSS rgb text.
 */
#include "settings/global_options.h"

#include <algorithm>
#include <cmath>

namespace brenvik {
namespace {

// The option-map keys of the seven values a preset's fields show.
struct PresetKey {
    const char* key;
    // A pointer to the PresetValues field, so one table drives both preset_values and
    // with_preset_values.
    std::string PresetValues::*member;
};

const PresetKey PRESET_KEYS[] = {
    {"vb", &PresetValues::video_bitrate},   {"width", &PresetValues::width},
    {"height", &PresetValues::height},      {"ab", &PresetValues::audio_bitrate},
    {"channels", &PresetValues::channels},  {"samplerate", &PresetValues::sample_rate},
    {"acodec", &PresetValues::audio_codec},
};

// Clamps to 0..1, then rounds: 0.5 gives 127.5, rounded to 128; 1.2 gives 255 and -0.1 gives 0.
int channel_byte(double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

ClickMode read_click_mode(const ClickModeRadios& radios) {
    if (radios.zap) {
        return ClickMode::ZAP;
    }
    if (radios.play) {
        return ClickMode::PLAY;
    }
    if (radios.zap_play) {
        return ClickMode::ZAP_PLAY;
    }
    if (radios.stream) {
        return ClickMode::STREAM;
    }
    return ClickMode::DISABLED;
}

ClickMode click_mode_with_http_api(ClickMode mode, bool http_api_on) {
    const bool needs_api = mode == ClickMode::PLAY || mode == ClickMode::ZAP || mode == ClickMode::ZAP_PLAY;
    // STREAM and DISABLED pass through whatever the API switch says.
    return needs_api && !http_api_on ? ClickMode::DISABLED : mode;
}

PlayStreamsMode read_play_mode(bool built_in, bool window, bool m3u, PlayStreamsMode stored) {
    if (built_in) {
        return PlayStreamsMode::BUILT_IN;
    }
    if (window) {
        return PlayStreamsMode::WINDOW;
    }
    if (m3u) {
        return PlayStreamsMode::M3U;
    }
    return stored;
}

std::string read_stream_lib(bool gst, bool vlc) {
    // When both are set, gst wins.
    return gst ? "gst" : vlc ? "vlc" : "mpv";
}

ExperimentalOptions with_experimental(ExperimentalOptions options, bool on) {
    options.experimental = on;
    if (!on) {
        options.v5_support = false;
        options.send_to = false;
        options.yt_dl = false;
    }
    return options;
}

PresetValues preset_values(const Json& preset) {
    PresetValues values;
    if (!preset.is_object()) {
        return values;
    }
    for (const auto& [key, member] : PRESET_KEYS) {
        const auto it = preset.find(key);
        // A value that is not a string, such as a number, is skipped and the field keeps its
        // default.
        if (it != preset.end() && it->is_string()) {
            values.*member = it->get<std::string>();
        }
    }
    return values;
}

Json with_preset_values(Json presets, const std::string& name, const PresetValues& values) {
    if (!presets.is_object()) {
        // A non-object input is replaced by an empty object, dropping whatever it held; the same
        // happens below to a named preset that is not an object.
        presets = Json::object();
    }
    Json& preset = presets[name];
    if (!preset.is_object()) {
        preset = Json::object();
    }
    for (const auto& [key, member] : PRESET_KEYS) {
        // All seven keys are written, defaults included.
        preset[key] = values.*member;
    }
    return presets;
}

bool is_digit_text(const std::string& text) {
    // Empty text is false; "007" is true, "-1" and " 7" are false.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string color_text(double red, double green, double blue) {
    return "rgb(" + std::to_string(channel_byte(red)) + "," + std::to_string(channel_byte(green)) + "," +
           std::to_string(channel_byte(blue)) + ")";
}

}  // namespace brenvik
