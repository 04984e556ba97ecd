// SPDX-License-Identifier: GPL-2.0-or-later
// The export's moving outputs: the engine set to draw, the recording, and its writers.
#include "frontends/export/motion_export.h"

#include <cstring>

#include "frontends/export/apng_out.h"
#include "frontends/export/gif_out.h"
#include "frontends/export/video_out.h"
#include "frontends/export/wav_out.h"

namespace exporter {

namespace {

Motion motion;

// Frames closer than this are merged: a screen refresh for APNG; for GIF,
// whose delays are hundredths, two of them, the least that players keep.
long min_frame_ms(MotionFormat f) { return f == MotionFormat::gif ? 20 : 16; }

}  // namespace

void motion_file_starts(const MotionOptions& o, void (*stop_file)()) {
    if (o.format != MotionFormat::none) motion_start(motion, o.limits, min_frame_ms(o.format), stop_file);
}

void motion_file_refused() { motion_stop(); }

std::string motion_beside(const std::string& path, const char* ext) {
    for (const char* video : {".mp4", ".webm"}) {
        const std::size_t n = std::strlen(video);
        if (path.size() > n && path.compare(path.size() - n, n, video) == 0)
            return path.substr(0, path.size() - n) + ext;
    }
    return path + ext;
}

MotionResult write_motion(const PutOutput& put, const std::string& path, const MotionOptions& o, const Picture& picture,
                          bool ice, int cell_width, const platform::Look& look, long end_ms) {
    MotionResult r;
    if (o.drawing() || end_ms > 0) {
        motion_finish(end_ms);
    } else {
        motion_stop();
        motion_still(motion, picture, ice, cell_width);
        if (static_cast<long>(motion.frames.size()) > o.limits.frames) {
            motion.frames.resize(static_cast<std::size_t>(o.limits.frames));
            motion.end = static_cast<long>(motion.frames.size()) * blink_units;
            motion.cut = true;
            motion.cut_by = Motion::Cut::frames;
        }
    }
    motion.look = look;
    motion.look.aspect = 0;  // square pixels: a frame's rectangle is whole scan lines
    motion.cell_width = cell_width;
    r.cut = motion.cut;
    if (r.cut)
        r.cut_by = motion.cut_by == Motion::Cut::frames ? std::to_string(o.limits.frames) + " frames (--max-frames)"
                   : motion.cut_by == Motion::Cut::seconds
                       ? std::to_string(o.limits.seconds) + " seconds (--max-seconds)"
                       : std::to_string(motion.frames.size()) + " frames, the 128 MB of changes kept at most";
    const bool video = o.format == MotionFormat::mp4 || o.format == MotionFormat::webm;
    if (video && video_available()) {
        r.written =
            put("", [&](std::FILE* f) { return write_video(f, motion, o.format == MotionFormat::webm, r.why); });
        return r;
    }
    if (video) {
        if (path == "-") {
            r.why = "no FFmpeg libraries for video, and its APNG and WAV cannot both go here";
            return r;
        }
        const std::string apng = motion_beside(path, ".apng"), wav = motion_beside(path, ".wav");
        r.written = put(".apng", [&](std::FILE* f) { return write_apng(f, motion); }) &&
                    put(".wav", [&](std::FILE* f) { return write_wav(f, motion); });
        r.note = "no FFmpeg libraries for video: " + apng + " and " + wav + " instead";
        return r;
    }
    r.written = put(
        "", [&](std::FILE* f) { return o.format == MotionFormat::gif ? write_gif(f, motion) : write_apng(f, motion); });
    return r;
}

std::string motion_video_support() {
    std::string found;
    const bool ok = video_available(&found);
    return "FFmpeg: " + found + (ok ? "" : "; -f mp4 and webm write an APNG and a WAV instead");
}

const char* motion_extension(MotionFormat f) {
    switch (f) {
        case MotionFormat::gif: return ".gif";
        case MotionFormat::mp4: return ".mp4";
        case MotionFormat::webm: return ".webm";
        default: return ".apng";
    }
}

}  // namespace exporter
