// SPDX-License-Identifier: GPL-2.0-or-later
// MP4 and WebM through libavformat and libavcodec, opened with dlopen so that the export starts without them.
#include "frontends/export/video_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <dlfcn.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/png/png_out.h"
#include "frontends/export/wav_out.h"

namespace exporter {

using platform::png_row_bytes;
using platform::PngHeader;

namespace ff {

// The functions used, each looked up by its name in the library of the
// major version the build's headers are for, so that the structures agree.
#define ZRK_AVUTIL_FUNCTIONS     \
    X(av_frame_alloc)            \
    X(av_frame_free)             \
    X(av_frame_get_buffer)       \
    X(av_frame_make_writable)    \
    X(av_frame_unref)            \
    X(av_dict_set)               \
    X(av_dict_free)              \
    X(av_opt_set)                \
    X(av_channel_layout_default) \
    X(av_strerror)               \
    X(av_log_set_level)          \
    X(av_malloc)                 \
    X(av_free)
#define ZRK_AVCODEC_FUNCTIONS          \
    X(avcodec_find_encoder_by_name)    \
    X(avcodec_alloc_context3)          \
    X(avcodec_open2)                   \
    X(avcodec_parameters_from_context) \
    X(avcodec_send_frame)              \
    X(avcodec_receive_packet)          \
    X(avcodec_free_context)            \
    X(av_packet_alloc)                 \
    X(av_packet_free)                  \
    X(av_packet_rescale_ts)
#define ZRK_AVFORMAT_FUNCTIONS        \
    X(avformat_alloc_output_context2) \
    X(avformat_new_stream)            \
    X(avformat_write_header)          \
    X(av_interleaved_write_frame)     \
    X(av_write_trailer)               \
    X(avformat_free_context)          \
    X(avio_alloc_context)             \
    X(avio_context_free)              \
    X(avio_flush)

#define X(name) decltype(&::name) name = nullptr;
ZRK_AVUTIL_FUNCTIONS
ZRK_AVCODEC_FUNCTIONS
ZRK_AVFORMAT_FUNCTIONS
#undef X

#define ZRK_STR2(x) #x
#define ZRK_STR(x) ZRK_STR2(x)
constexpr const char* util_so = "libavutil.so." ZRK_STR(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* codec_so = "libavcodec.so." ZRK_STR(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* format_so = "libavformat.so." ZRK_STR(LIBAVFORMAT_VERSION_MAJOR);

struct Loaded {
    bool libraries = false;
    bool mp4 = false, webm = false;
    std::string found;
};

const Loaded& load() {
    static const Loaded loaded = [] {
        Loaded l;
        // ZRKVIEW_FFMPEG=0: as if they were not there, for an APNG and a WAV.
        if (const char* use = std::getenv("ZRKVIEW_FFMPEG"); use && std::strcmp(use, "0") == 0) {
            l.found = "not used (ZRKVIEW_FFMPEG=0)";
            return l;
        }
        void* util = dlopen(util_so, RTLD_NOW | RTLD_LOCAL);
        void* codec = util ? dlopen(codec_so, RTLD_NOW | RTLD_LOCAL) : nullptr;
        void* format = codec ? dlopen(format_so, RTLD_NOW | RTLD_LOCAL) : nullptr;
        bool all = format != nullptr;
#define X(name) all = all && (name = reinterpret_cast<decltype(name)>(dlsym(util, #name))) != nullptr;
        ZRK_AVUTIL_FUNCTIONS
#undef X
#define X(name) all = all && (name = reinterpret_cast<decltype(name)>(dlsym(codec, #name))) != nullptr;
        ZRK_AVCODEC_FUNCTIONS
#undef X
#define X(name) all = all && (name = reinterpret_cast<decltype(name)>(dlsym(format, #name))) != nullptr;
        ZRK_AVFORMAT_FUNCTIONS
#undef X
        if (!all) {
            l.found = std::string("not found (") + util_so + ", " + codec_so + ", " + format_so + ")";
            return l;
        }
        l.libraries = true;
        // The encoders' chatter is not the user's business; failures are
        // reported with their reason.
        av_log_set_level(AV_LOG_QUIET);
        const auto has = [](const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; };
        l.mp4 = has("libx264") && has("aac");
        l.webm = has("libvpx-vp9") && has("libopus");
        l.found = std::string(format_so) + ", " + codec_so + ": mp4 " +
                  (l.mp4 ? "(H.264, AAC)" : "missing its encoders (libx264, aac)") + ", webm " +
                  (l.webm ? "(VP9, Opus)" : "missing its encoders (libvpx-vp9, libopus)");
        return l;
    }();
    return loaded;
}

}  // namespace ff

namespace {

// The picture as it shows at a moment, in RGB, the frames' rectangles drawn
// into it as their time comes.
struct Canvas final : RowTarget {
    int width = 0, height = 0;  // even, for 4:2:0 video
    int line_height = 16;
    int rows = 1;
    std::vector<std::uint8_t> rgb;
    const platform::Look* look = nullptr;
    // The frame being drawn.
    int x0 = 0, y0 = 0, y = 0;
    PngHeader header;
    std::vector<std::uint8_t> row_bytes;

    void begin(const PngHeader& h) override {
        header = h;
        y = 0;
        if (rgb.empty()) {
            width = (static_cast<int>(h.width) + 1) & ~1;
            height = (static_cast<int>(h.height) + 1) & ~1;
            line_height = static_cast<int>(h.height) / std::max(rows, 1);
            rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
        }
        row_bytes.assign(png_row_bytes(h) + 16, 0);
    }
    std::uint8_t* row() override { return row_bytes.data(); }
    void put() override {
        if (y0 + y < height) {
            std::uint8_t* to = &rgb[(static_cast<std::size_t>(y0 + y) * width + x0) * 3];
            const int w = std::min<int>(static_cast<int>(header.width), width - x0);
            if (header.rgb) {
                std::copy_n(row_bytes.data(), 3 * w, to);
            } else {
                for (int x = 0; x < w; ++x) {
                    const int i = x & 1 ? row_bytes[x / 2] & 0x0F : row_bytes[x / 2] >> 4;
                    const platform::Rgb& c = look->palette[static_cast<std::size_t>(i)];
                    to[3 * x] = c.r;
                    to[3 * x + 1] = c.g;
                    to[3 * x + 2] = c.b;
                }
            }
        }
        ++y;
    }
    void repeat() override {
        if (y > 0 && y0 + y < height && y0 + y - 1 < height) {
            const std::size_t at = (static_cast<std::size_t>(y0 + y) * width + x0) * 3;
            const std::size_t above = at - static_cast<std::size_t>(width) * 3;
            const int w = std::min<int>(static_cast<int>(header.width), width - x0);
            std::copy_n(&rgb[above], 3 * w, &rgb[at]);
        }
        ++y;
    }
};

std::string av_error(int code) {
    char text[128] = "";
    ff::av_strerror(code, text, sizeof text);
    return text;
}

int write_packet(void* opaque, std::uint8_t* buf, int size) {
    auto* out = static_cast<std::FILE*>(opaque);
    return std::fwrite(buf, 1, static_cast<std::size_t>(size), out) == static_cast<std::size_t>(size) ? size
                                                                                                      : AVERROR(EIO);
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* out = static_cast<std::FILE*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const off_t here = ftello(out);
        if (fseeko(out, 0, SEEK_END) != 0) return -1;
        const off_t size = ftello(out);
        fseeko(out, here, SEEK_SET);
        return size;
    }
    if (fseeko(out, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return -1;
    return ftello(out);
}

struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
};

// The still's loop, or the drawing, at time t of the video.
long motion_time(const Motion& m, long t) { return m.drawn ? t : t % std::max(m.end, 1L); }

}  // namespace

bool video_available(std::string* found) {
    const ff::Loaded& l = ff::load();
    if (found) *found = l.found;
    return l.libraries && (l.mp4 || l.webm);
}

long video_frames(const Motion& m) {
    // A still's loop shown for eight phases of its blink.
    const long units = m.drawn ? m.end : 8 * blink_units;
    return std::max(1L, (units * video_fps + motion_units_per_second - 1) / motion_units_per_second);
}

bool write_video(std::FILE* out, const Motion& m, bool webm, std::string& why) {
    const ff::Loaded& l = ff::load();
    if (!l.libraries || !(webm ? l.webm : l.mp4)) {
        why = "FFmpeg " + l.found;
        return false;
    }
    if (m.frames.empty()) return false;

    // The canvas takes its size from the first frame, which covers the whole picture.
    Canvas canvas;
    canvas.look = &m.look;
    canvas.rows = m.rows;
    draw_motion_frame(m, 0, canvas);
    std::size_t applied = 1;

    AVFormatContext* fmt = nullptr;
    if (ff::avformat_alloc_output_context2(&fmt, nullptr, webm ? "webm" : "mp4", nullptr) < 0 || !fmt) {
        why = "no muxer";
        return false;
    }
    constexpr int io_size = 1 << 16;
    auto* io_buffer = static_cast<std::uint8_t*>(ff::av_malloc(io_size));
    const bool seekable = fseeko(out, 0, SEEK_CUR) == 0;
    fmt->pb = ff::avio_alloc_context(io_buffer, io_size, 1, out, nullptr, write_packet, seekable ? seek : nullptr);
    fmt->pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;

    Encoder video, audio;
    bool ok = true;
    const auto fail = [&](const std::string& what, int code = 0) {
        if (ok) why = code ? what + ": " + av_error(code) : what;
        ok = false;
    };
    const auto open = [&](Encoder& e, const char* name, auto&& set_up) {
        const AVCodec* codec = ff::avcodec_find_encoder_by_name(name);
        e.stream = codec ? ff::avformat_new_stream(fmt, nullptr) : nullptr;
        e.ctx = e.stream ? ff::avcodec_alloc_context3(codec) : nullptr;
        if (!e.ctx) return fail(std::string("cannot start ") + name);
        set_up(e.ctx, codec);
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = ff::avcodec_open2(e.ctx, codec, nullptr); r < 0) return fail(name, r);
        e.stream->time_base = e.ctx->time_base;
        if (int r = ff::avcodec_parameters_from_context(e.stream->codecpar, e.ctx); r < 0) return fail(name, r);
        e.frame = ff::av_frame_alloc();
        if (!e.frame) fail("no memory");
    };
    open(video, webm ? "libvpx-vp9" : "libx264", [&](AVCodecContext* c, const AVCodec*) {
        c->width = canvas.width;
        c->height = canvas.height;
        c->time_base = AVRational{1, video_fps};
        c->framerate = AVRational{video_fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = 10 * video_fps;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        // Sharp text over small files: a constant quality, fast settings.
        if (webm) {
            ff::av_opt_set(c->priv_data, "deadline", "realtime", 0);
            ff::av_opt_set(c->priv_data, "cpu-used", "8", 0);
            ff::av_opt_set(c->priv_data, "crf", "20", 0);
            c->bit_rate = 0;
        } else {
            ff::av_opt_set(c->priv_data, "preset", "veryfast", 0);
            ff::av_opt_set(c->priv_data, "crf", "18", 0);
        }
    });
    if (ok)
        open(audio, webm ? "libopus" : "aac", [&](AVCodecContext* c, const AVCodec* codec) {
            c->sample_rate = platform::SquareWave::sample_rate;
            ff::av_channel_layout_default(&c->ch_layout, 1);
            c->time_base = AVRational{1, c->sample_rate};
            c->bit_rate = 96000;
            // The first of the encoder's formats that is 16-bit or float.
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP ||
                    *f == AV_SAMPLE_FMT_S16P) {
                    c->sample_fmt = *f;
                    break;
                }
        });

    AVDictionary* options = nullptr;
    if (!webm && !seekable) ff::av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
    if (ok)
        if (int r = ff::avformat_write_header(fmt, &options); r < 0) fail("cannot write the header", r);
    ff::av_dict_free(&options);

    AVPacket* packet = ff::av_packet_alloc();
    const auto drain = [&](Encoder& e) {
        for (;;) {
            const int r = ff::avcodec_receive_packet(e.ctx, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) return fail("encoding", r);
            ff::av_packet_rescale_ts(packet, e.ctx->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            if (int w = ff::av_interleaved_write_frame(fmt, packet); w < 0) return fail("writing", w);
        }
    };
    const auto send = [&](Encoder& e, AVFrame* f) {
        if (int r = ff::avcodec_send_frame(e.ctx, f); r < 0) return fail("encoding", r);
        drain(e);
    };

    // The tune, a block at a time as the video needs it.
    const std::vector<platform::ToneAt> tune = tune_of(m);
    const long frames = video_frames(m);
    const std::int64_t samples = static_cast<std::int64_t>(frames) * platform::SquareWave::sample_rate / video_fps;
    const std::int64_t heard = m.drawn ? std::min(samples, tune_samples(m)) : 0;
    platform::SquareWave wave;
    std::size_t next_tone = 0;
    std::int64_t audio_at = 0;
    std::vector<std::int16_t> block;
    const auto audio_until = [&](std::int64_t until) {
        const int size = audio.ctx->frame_size > 0 ? audio.ctx->frame_size : 1024;
        while (ok && audio_at < until) {
            const int n = static_cast<int>(std::min<std::int64_t>(size, samples - audio_at));
            if (n <= 0) break;
            block.assign(static_cast<std::size_t>(n), 0);
            const auto sounding = static_cast<std::size_t>(std::clamp<std::int64_t>(heard - audio_at, 0, n));
            platform::render_tune(wave, tune.data(), tune.size(), &next_tone, audio_at, block.data(), sounding);
            AVFrame* f = audio.frame;
            f->nb_samples = n;
            f->format = audio.ctx->sample_fmt;
            f->sample_rate = audio.ctx->sample_rate;
            f->ch_layout = audio.ctx->ch_layout;
            if (ff::av_frame_get_buffer(f, 0) < 0) return fail("no memory");
            for (int i = 0; i < n; ++i) {
                const std::int16_t s = block[static_cast<std::size_t>(i)];
                if (f->format == AV_SAMPLE_FMT_S16 || f->format == AV_SAMPLE_FMT_S16P)
                    reinterpret_cast<std::int16_t*>(f->data[0])[i] = s;
                else
                    reinterpret_cast<float*>(f->data[0])[i] = static_cast<float>(s) / 32768.0f;
            }
            f->pts = audio_at;
            audio_at += n;
            send(audio, f);
            ff::av_frame_unref(f);
        }
    };

    for (long k = 0; ok && k < frames; ++k) {
        const long t = motion_time(m, k * motion_units_per_second / video_fps);
        if (m.frames[applied - 1].start > t) applied = 0;  // the still's loop from its start again
        for (; applied < m.frames.size() && m.frames[applied].start <= t; ++applied) {
            const CellRect& r = m.frames[applied].rect;
            canvas.x0 = r.col * m.cell_width;
            canvas.y0 = r.row * canvas.line_height;
            draw_motion_frame(m, applied, canvas);
        }
        AVFrame* f = video.frame;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = canvas.width;
        f->height = canvas.height;
        if (ff::av_frame_get_buffer(f, 0) < 0) {
            fail("no memory");
            break;
        }
        // BT.601, studio range; the chroma of each 2x2 block averaged.
        for (int y = 0; y < canvas.height; ++y) {
            const std::uint8_t* p = &canvas.rgb[static_cast<std::size_t>(y) * canvas.width * 3];
            std::uint8_t* yrow = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < canvas.width; ++x, p += 3)
                yrow[x] = static_cast<std::uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
        }
        for (int y = 0; y < canvas.height / 2; ++y) {
            std::uint8_t* urow = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
            std::uint8_t* vrow = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
            for (int x = 0; x < canvas.width / 2; ++x) {
                int r = 0, g = 0, b = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const std::uint8_t* q =
                            &canvas.rgb[(static_cast<std::size_t>(2 * y + dy) * canvas.width + 2 * x + dx) * 3];
                        r += q[0];
                        g += q[1];
                        b += q[2];
                    }
                urow[x] = static_cast<std::uint8_t>(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
                vrow[x] = static_cast<std::uint8_t>(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
            }
        }
        f->pts = k;
        send(video, f);
        ff::av_frame_unref(f);
        audio_until((k + 1) * samples / frames);
    }
    if (ok) audio_until(samples);
    if (ok) send(video, nullptr);
    if (ok) send(audio, nullptr);
    if (ok)
        if (int r = ff::av_write_trailer(fmt); r < 0) fail("cannot finish the file", r);
    ff::av_packet_free(&packet);
    for (Encoder* e : {&video, &audio}) {
        ff::av_frame_free(&e->frame);
        ff::avcodec_free_context(&e->ctx);
    }
    if (fmt->pb) {
        ff::avio_flush(fmt->pb);
        ff::av_free(fmt->pb->buffer);
        ff::avio_context_free(&fmt->pb);
    }
    ff::avformat_free_context(fmt);
    return ok && std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace exporter
