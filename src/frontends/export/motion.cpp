// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a picture's motion: the screen at every wait of the virtual clock, as frames of what changed.
#include "frontends/export/motion.h"

#include <algorithm>
#include <cstring>

namespace exporter {

using platform::Cell;
using platform::Extra;

namespace {

// The final picture is held this long before the loop starts again, in
// whole blink phases so that a blinking picture keeps its rhythm.
constexpr long hold_units = 7 * blink_units;  // 3.2 s

struct Recorder {
    Motion* m = nullptr;
    MotionLimits limits;
    long min_units = 0;
    // What the frames so far leave on screen, and what shows now, not yet
    // a frame of its own.
    std::vector<Cell> committed, open;
    std::vector<Extra> committed_extras, open_extras;
    bool open_extras_used = false;
    bool any_extras = false;  // once a screen has had them, every frame keeps its extras
    bool have_open = false;
    long open_start = 0;
    bool blinks = false;  // the screen last looked at has cells that blink
    long cut_at = 0;
    void (*stop_file)() = nullptr;
};
Recorder rec;

long limit_units() { return rec.limits.seconds * motion_units_per_second; }

bool hidden_phase(long t) { return (t / blink_units) % 2 == 1; }

bool same_cells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(Cell) * a.size()) == 0;
}

// A cell as it shows with blink (bit 7) on or off and in the given phase,
// for drawing with iCE colours.
inline void shown(Cell& c, Extra* e, bool ice, bool hidden, bool& blinks) {
    if (ice || !(c.attr & 0x80)) return;
    blinks = true;
    c.attr &= 0x7F;
    if (hidden) {
        c.ch = ' ';
        if (e) e->ch = 0;
    }
}

// The screen of video memory into rec.open as it shows at time t.
void look_at_screen(long t) {
    platform::Platform& pc = platform::pc();
    const int rows = rec.m->rows, cols = rec.m->cols;
    const bool ice = !pc.blink_enabled(), hidden = hidden_phase(t);
    const bool extras = pc.extras_used();
    rec.blinks = false;
    for (int r = 0; r < rows; ++r) {
        Cell* to = &rec.open[static_cast<std::size_t>(r) * cols];
        std::memcpy(to, pc.video_row(r), sizeof(Cell) * static_cast<std::size_t>(cols));
        Extra* ex = extras ? &rec.open_extras[static_cast<std::size_t>(r) * cols] : nullptr;
        if (ex) std::copy_n(pc.extra_row(r), cols, ex);
        for (int c = 0; c < cols; ++c) shown(to[c], ex ? ex + c : nullptr, ice, hidden, rec.blinks);
    }
    if (!extras && rec.open_extras_used) std::fill(rec.open_extras.begin(), rec.open_extras.end(), Extra{});
    rec.open_extras_used = extras;
    rec.any_extras |= extras;
}

// The smallest rectangle holding every cell where a and b differ; false
// when they do not.
bool changed_rect(const Motion& m, const Cell* a, const Cell* b, const Extra* ea, const Extra* eb, CellRect& r) {
    int top = -1, bottom = -1, left = m.cols, right = -1;
    for (int row = 0; row < m.rows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * m.cols;
        bool any = false;
        for (int c = 0; c < m.cols; ++c) {
            const bool same =
                a[at + c].ch == b[at + c].ch && a[at + c].attr == b[at + c].attr && (!ea || ea[at + c] == eb[at + c]);
            if (same) continue;
            any = true;
            left = std::min(left, c);
            right = std::max(right, c);
        }
        if (!any) continue;
        if (top < 0) top = row;
        bottom = row;
    }
    if (top < 0) return false;
    r = CellRect{left, top, right - left + 1, bottom - top + 1};
    return true;
}

// Appends a frame from start showing the cells' rect.
void add_frame(Motion& m, long start, const CellRect& r, const Cell* cells, const Extra* extras) {
    MotionFrame f;
    f.start = start;
    f.rect = r;
    f.cells_at = m.cells.size();
    for (int row = r.row; row < r.row + r.rows; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * m.cols + r.col;
        m.cells.insert(m.cells.end(), cells + at, cells + at + r.cols);
    }
    if (extras) {
        f.extras_at = static_cast<std::ptrdiff_t>(m.extras.size());
        for (int row = r.row; row < r.row + r.rows; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * m.cols + r.col;
            m.extras.insert(m.extras.end(), extras + at, extras + at + r.cols);
        }
        m.rgb = true;
    }
    m.frames.push_back(f);
}

// The open screen becomes a frame of what changed since the frames before.
void commit_open() {
    Motion& m = *rec.m;
    const Extra* ex = rec.any_extras ? rec.open_extras.data() : nullptr;
    CellRect r{0, 0, m.cols, m.rows};
    if (!m.frames.empty() &&
        !changed_rect(m, rec.committed.data(), rec.open.data(), rec.committed_extras.data(), rec.open_extras.data(), r))
        return;
    add_frame(m, rec.open_start, r, rec.open.data(), ex);
    rec.committed = rec.open;
    rec.committed_extras = rec.open_extras;
}

// A limit stops the recording at t, and the file: the rest is not drawn.
void cut_at(long t, Motion::Cut why) {
    rec.m->cut = true;
    rec.m->cut_by = why;
    rec.cut_at = t;
    if (rec.stop_file) rec.stop_file();
}

// The screen from t on.
void observe(long t) {
    Motion& m = *rec.m;
    if (m.cut) return;
    static std::vector<Cell> before;
    static std::vector<Extra> before_extras;
    before = rec.open;
    before_extras = rec.open_extras;
    look_at_screen(t);
    if (rec.have_open && same_cells(before, rec.open) && before_extras == rec.open_extras) return;
    // Too soon after the open frame began: it shows this instead.
    if (rec.have_open && t - rec.open_start < rec.min_units) return;
    if (rec.have_open) {
        // What the open frame showed last, not what shows from now on.
        std::swap(before, rec.open);
        std::swap(before_extras, rec.open_extras);
        commit_open();
        std::swap(before, rec.open);
        std::swap(before_extras, rec.open_extras);
        rec.have_open = false;
    }
    if (static_cast<long>(m.frames.size()) + 1 > rec.limits.frames) return cut_at(t, Motion::Cut::frames);
    if (t >= limit_units()) return cut_at(limit_units(), Motion::Cut::seconds);
    if (m.cells.size() * sizeof(Cell) + m.extras.size() * sizeof(Extra) > rec.limits.bytes)
        return cut_at(t, Motion::Cut::memory);
    rec.have_open = true;
    rec.open_start = t;
}

}  // namespace

void motion_stop() { rec = Recorder{}; }

void motion_start(Motion& m, const MotionLimits& limits, long min_frame_ms, void (*stop_file)()) {
    m = Motion{};
    m.drawn = true;
    rec = Recorder{};
    rec.m = &m;
    rec.stop_file = stop_file;
    rec.limits = limits;
    rec.min_units = units_of_ms(min_frame_ms);
}

bool motion_recording() { return rec.m != nullptr; }

void motion_wait(long from_ms, long ms) {
    if (!rec.m) return;
    if (rec.open.empty()) {
        // The screen's size is the file's: its width is set as it opens.
        platform::Platform& pc = platform::pc();
        rec.m->cols = pc.text_cols();
        rec.m->rows = pc.text_rows();
        const std::size_t n = static_cast<std::size_t>(rec.m->cols) * rec.m->rows;
        rec.open.assign(n, Cell{});
        rec.open_extras.assign(n, Extra{});
        rec.committed = rec.open;
        rec.committed_extras = rec.open_extras;
    }
    const long from = units_of_ms(from_ms), to = units_of_ms(from_ms + std::max(ms, 0L));
    observe(from);
    // A blinking screen changes at each phase within a long wait.
    for (long b = (from / blink_units + 1) * blink_units; rec.blinks && b < to && !rec.m->cut; b += blink_units)
        observe(b);
}

void motion_tone(long ms, int hz) {
    if (!rec.m || rec.m->cut) return;
    std::vector<MotionTone>& tones = rec.m->tones;
    if (!tones.empty() && tones.back().ms == ms)
        tones.back().hz = hz;  // one change heard on the same millisecond
    else
        tones.push_back({ms, hz});
}

void motion_finish(long end_ms) {
    if (!rec.m) return;
    Motion& m = *rec.m;
    motion_wait(end_ms, 0);
    long end = units_of_ms(end_ms);
    // A last wait that ran past the limit, the screen unchanged through it.
    if (!m.cut && end > limit_units()) cut_at(limit_units(), Motion::Cut::seconds);
    // The final picture held, blinking if it blinks.
    const long until = end + hold_units;
    for (long b = (end / blink_units + 1) * blink_units; rec.blinks && b < until; b += blink_units) observe(b);
    // The hold is the export's own: the limit shortens it, and cuts nothing.
    end = m.cut ? rec.cut_at : std::min(until, limit_units());
    if (rec.have_open) commit_open();
    m.end = std::max(end, m.frames.empty() ? end : m.frames.back().start + 1);
    m.sound_ms = m.end / 7;
    while (!m.tones.empty() && m.tones.back().ms > m.sound_ms) m.tones.pop_back();
    // The finished picture in its visible phase.
    look_at_screen(0);
    m.final_cells = rec.open;
    if (m.rgb) m.final_extras = rec.open_extras;
    rec = Recorder{};
}

void motion_still(Motion& m, const Picture& picture, bool ice, int cell_width) {
    m = Motion{};
    m.cell_width = cell_width;
    m.cols = picture.cols;
    m.rows = picture.lines;
    const std::size_t n = static_cast<std::size_t>(m.cols) * m.rows;
    std::vector<Cell> phase[2];
    std::vector<Extra> phase_extras[2];
    bool blinks = false;
    const bool extras = has_extras(picture);
    static Extra room[platform::max_text_cols];
    for (int p = 0; p < 2; ++p) {
        phase[p].assign(picture.cells, picture.cells + n);
        if (extras) {
            phase_extras[p].assign(n, Extra{});
            for (int l = 0; l < m.rows; ++l)
                if (const Extra* x = line_extras(picture, l, room))
                    std::copy_n(x, m.cols, phase_extras[p].begin() + static_cast<std::ptrdiff_t>(l) * m.cols);
        }
        for (std::size_t i = 0; i < n; ++i)
            shown(phase[p][i], extras ? &phase_extras[p][i] : nullptr, ice, p == 1, blinks);
    }
    const Extra* ex0 = extras ? phase_extras[0].data() : nullptr;
    add_frame(m, 0, CellRect{0, 0, m.cols, m.rows}, phase[0].data(), ex0);
    CellRect r;
    if (changed_rect(m, phase[0].data(), phase[1].data(), ex0, extras ? phase_extras[1].data() : nullptr, r))
        add_frame(m, blink_units, r, phase[1].data(), extras ? phase_extras[1].data() : nullptr);
    m.end = static_cast<long>(m.frames.size()) * blink_units;
}

long motion_delay(const Motion& m, std::size_t i) {
    const long next = i + 1 < m.frames.size() ? m.frames[i + 1].start : m.end;
    return next - m.frames[i].start;
}

bool draw_motion_frame(const Motion& m, std::size_t i, RowTarget& to) {
    static std::vector<Extra> blank;
    Picture p;
    p.look = &m.look;
    if (i == final_picture) {
        p.cells = m.final_cells.data();
        p.cols = m.cols;
        p.lines = m.rows;
        p.extras = m.rgb ? m.final_extras.data() : nullptr;
        return draw_picture(p, true, m.cell_width, to);
    }
    const MotionFrame& f = m.frames[i];
    p.cells = m.cells.data() + f.cells_at;
    p.cols = f.rect.cols;
    p.lines = f.rect.rows;
    if (m.rgb) {
        if (f.extras_at >= 0) {
            p.extras = m.extras.data() + f.extras_at;
        } else {
            blank.assign(static_cast<std::size_t>(f.rect.cols) * f.rect.rows, Extra{});
            p.extras = blank.data();
        }
    }
    return draw_picture(p, true, m.cell_width, to);
}

}  // namespace exporter
