// SPDX-License-Identifier: GPL-2.0-or-later
// Video with sound of a recorded picture through the FFmpeg libraries, loaded when first needed.
#pragma once

#include <cstdio>
#include <string>

#include "frontends/export/motion.h"

namespace exporter {

// Frames a second of the videos: every other refresh of a drawing.
inline constexpr int video_fps = 30;

// Whether the FFmpeg libraries and the encoders a video needs are there,
// loaded at the first call; `found` says what was, for --help.
bool video_available(std::string* found = nullptr);

// MP4 (H.264 and AAC) or WebM (VP9 and Opus) of the recording into out: its
// frames at video_fps, a still's blink loop repeated for 3.7 s, and the
// tune the recording heard, rendered by the speaker's own square wave. A
// pipe gets a fragmented MP4. False with a reason when it failed.
bool write_video(std::FILE* out, const Motion& m, bool webm, std::string& why);

// The video's length in frames.
long video_frames(const Motion& m);

}  // namespace exporter
