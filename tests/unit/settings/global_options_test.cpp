#include "settings/global_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenvik {
namespace {

// The click mode reads the radios in the order zap, play, zap and play, stream: a group reported
// with two active members reads as the earlier one, and none active reads as disabled.
TEST(GlobalOptionsClickMode, ReadsTheFirstActiveRadioInItsOrder) {
    struct Case {
        ClickModeRadios radios;
        ClickMode mode;
    };
    const std::vector<Case> cases = {
        {{}, ClickMode::DISABLED},
        {{.stream = true}, ClickMode::STREAM},
        {{.zap_play = true}, ClickMode::ZAP_PLAY},
        {{.play = true}, ClickMode::PLAY},
        {{.zap = true}, ClickMode::ZAP},
        {{.zap = true, .play = true}, ClickMode::ZAP},
        {{.play = true, .zap_play = true, .stream = true}, ClickMode::PLAY},
        {{.zap_play = true, .stream = true}, ClickMode::ZAP_PLAY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_click_mode(c.radios), c.mode)
            << c.radios.zap << c.radios.play << c.radios.zap_play << c.radios.stream;
    }
}

// Without the web interface the modes that need it fall back to disabled; stream and disabled
// stay, and with the interface every mode stays.
TEST(GlobalOptionsClickMode, ModesNeedingTheWebInterfaceFallBackWithoutIt) {
    const std::pair<ClickMode, ClickMode> without_api[] = {
        {ClickMode::DISABLED, ClickMode::DISABLED}, {ClickMode::STREAM, ClickMode::STREAM},
        {ClickMode::PLAY, ClickMode::DISABLED},     {ClickMode::ZAP, ClickMode::DISABLED},
        {ClickMode::ZAP_PLAY, ClickMode::DISABLED},
    };
    for (const auto& [mode, expected] : without_api) {
        EXPECT_EQ(click_mode_with_http_api(mode, false), expected) << static_cast<int>(mode);
        EXPECT_EQ(click_mode_with_http_api(mode, true), mode) << static_cast<int>(mode);
    }
}

TEST(GlobalOptionsPlayback, ReadsPlayModeAndLibraryFromTheirRadios) {
    struct Case {
        bool built_in, window, m3u;
        PlayStreamsMode mode;
    };
    const std::vector<Case> cases = {
        {true, false, false, PlayStreamsMode::BUILT_IN}, {false, true, false, PlayStreamsMode::WINDOW},
        {false, false, true, PlayStreamsMode::M3U},      {true, true, false, PlayStreamsMode::BUILT_IN},
        {false, false, false, PlayStreamsMode::WINDOW},  // none: the stored mode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_play_mode(c.built_in, c.window, c.m3u, PlayStreamsMode::WINDOW), c.mode)
            << c.built_in << c.window << c.m3u;
    }
    EXPECT_EQ(read_stream_lib(true, true), "gst");
    EXPECT_EQ(read_stream_lib(false, true), "vlc");
    EXPECT_EQ(read_stream_lib(false, false), "mpv");
}

// Off takes the version-5, send-to and YouTube options with it; on leaves them as they were.
TEST(GlobalOptionsExperimental, SwitchingOffTakesItsDependantsAlong) {
    const ExperimentalOptions all{true, true, true, true};
    const auto off = with_experimental(all, false);
    EXPECT_FALSE(off.experimental || off.v5_support || off.send_to || off.yt_dl);

    const auto on = with_experimental({false, true, false, true}, true);
    EXPECT_TRUE(on.experimental);
    EXPECT_TRUE(on.v5_support);
    EXPECT_FALSE(on.send_to);
    EXPECT_TRUE(on.yt_dl);
}

// Missing keys show 0 for the numbers, two channels, 44100 Hz and mp3; writing back keeps the
// keys the fields do not show and makes a preset that was missing.
TEST(GlobalOptionsPresets, ShowsDefaultsForMissingKeysAndWritesAllSeven) {
    const Json partial = Json::parse(R"({"vcodec": "h264", "vb": "1500", "width": "1280", "ab": 7})");
    PresetValues expected;
    expected.video_bitrate = "1500";
    expected.width = "1280";
    EXPECT_EQ(preset_values(partial), expected) << "a number where text belongs keeps the default";
    EXPECT_EQ(preset_values(Json()), PresetValues{});

    const PresetValues chosen{"900", "640", "360", "128", "1", "48000", "aac"};
    const Json presets = with_preset_values(Json::parse(R"({"p": )" + partial.dump() + "}"), "p", chosen);
    EXPECT_EQ(presets["p"]["vcodec"], "h264");
    EXPECT_EQ(preset_values(presets["p"]), chosen);
    EXPECT_EQ(presets["p"]["acodec"], "aac");
    EXPECT_EQ(presets["p"]["samplerate"], "48000");

    const Json made = with_preset_values(Json::object(), "new", chosen);
    EXPECT_EQ(preset_values(made["new"]), chosen);
}

TEST(GlobalOptionsFields, DigitTextIsOnlyDigits) {
    for (const char* good : {"0", "7", "1500", "0044100"}) {
        EXPECT_TRUE(is_digit_text(good)) << good;
    }
    for (const char* bad : {"", " ", " 12", "12 ", "1.5", "-1", "+3", "2l", "\t"}) {
        EXPECT_FALSE(is_digit_text(bad)) << "'" << bad << "'";
    }
}

TEST(GlobalOptionsColors, ColorTextIsCssRgbOfWholeBytes) {
    struct Case {
        double r, g, b;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, "rgb(0,0,0)"},
        {1, 1, 1, "rgb(255,255,255)"},
        {1, 230 / 255.0, 204 / 255.0, "rgb(255,230,204)"},
        {0.5, -0.2, 1.7, "rgb(128,0,255)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(color_text(c.r, c.g, c.b), c.text);
    }
}

}  // namespace
}  // namespace brenvik
