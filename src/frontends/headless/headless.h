// SPDX-License-Identifier: GPL-2.0-or-later
// The scriptable front end: real files, a virtual clock, keys from a script,
// the screen and speaker written to files. End-to-end tests drive it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

struct HeadlessConfig {
    std::string keys;      // ZRKVIEW_KEYS
    std::string dump_dir;  // ZRKVIEW_DUMP
    std::string speaker;   // ZRKVIEW_SPEAKER
    std::string fail;      // ZRKVIEW_FAIL: alloc, free, entries (comma-separated)
    // In-process use (tests, fuzzing, benchmarks): exit() throws
    // HeadlessExit, the streams are kept in out and err, and on_block runs at
    // every blocking key read before the dump.
    bool in_process = false;
    static HeadlessConfig from_environment();
    // In-process, with nothing else set.
    static HeadlessConfig inside_process() {
        HeadlessConfig c;
        c.in_process = true;
        return c;
    }
};

struct HeadlessExit {
    int code;
};

// One scripted key: available once the clock reaches at_ms.
struct ScriptKey {
    long at_ms;
    std::uint16_t code;
};

// Parses a key script; false with a message for an unknown token.
bool parse_key_script(const std::string& script, std::vector<ScriptKey>& out, std::string& error);

// The DOS services, with the memory ones failing where ZRKVIEW_FAIL asks.
class HeadlessDos final : public Dos {
public:
    explicit HeadlessDos(const HeadlessConfig& config);
    ~HeadlessDos() override;

    std::uint8_t* block_alloc() override;
    bool block_free(std::uint8_t* block) override;
    void* heap_alloc(std::size_t bytes) override;
    // In-process runs have no standard input of their own.
    File* open_input() override;

    // In-process runs keep the released memory block readable until the
    // services go, so a test can look at the buffer after the exit.
    const std::uint8_t* released_block() const { return released_block_; }

private:
    bool in_process_ = false;
    std::uint8_t* released_block_ = nullptr;
    bool fail_alloc_ = false, fail_free_ = false, fail_entries_ = false;
};

class Headless final : public Platform {
public:
    explicit Headless(HeadlessConfig config);
    ~Headless() override;

    bool key_available() override;
    std::uint16_t read_key() override;
    void tone_on(int hz) override;
    void tone_off() override;
    void wait_ms(long ms) override;
    [[noreturn]] void exit(int code) override;

    void write_out(const char* text, std::size_t n) override;
    void write_err(const char* text, std::size_t n) override;

    // The whole screen is always seen; the requests to move the view are
    // only noted, for the tests: "bottom", "pan N" and "across N",
    // space-separated.
    void view_bottom() override { view_log += view_log.empty() ? "bottom" : " bottom"; }
    void pan_view(int rows) override { view_log += (view_log.empty() ? "pan " : " pan ") + std::to_string(rows); }
    void pan_across(int cols) override {
        view_log += (view_log.empty() ? "across " : " across ") + std::to_string(cols);
    }
    std::string view_log;

    long now_ms() const { return clock_ms_; }
    std::string out, err;
    std::function<void()> on_block;
    HeadlessDos dos_services;
    // Writes NNNN.bin, NNNN.txt and in graphics mode NNNN.png.
    void dump();

private:
    HeadlessConfig config_;
    std::vector<ScriptKey> keys_;
    std::size_t next_key_ = 0;
    long clock_ms_ = 0;
    long escapes_given_ = 0;
    // Standard output holds at most out_limit bytes of the engine's notes, as
    // the terminal viewer's does: a file of millions of broken sequences
    // would otherwise write gigabytes. The rest is counted, and named at exit.
    static constexpr std::size_t out_limit = 1 << 20;
    std::size_t out_bytes_ = 0, left_out_ = 0;
    void note_left_out();
    int dump_count_ = 0;
    std::FILE* speaker_ = nullptr;
};

}  // namespace platform
