// SPDX-License-Identifier: GPL-2.0-or-later
// The line input field: its key table and its four refusals, driven by key
// scripts through the headless keyboard.
#include "menu/line_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {
int refusals = 0;
}  // namespace

// The field's refusals, counted: the test program's own refuse_key.
void menu::refuse_key() { ++refusals; }

namespace {

using zrk_test::Session;

constexpr int field_col = 25, field_row = 7;

struct Cursor {
    std::uint16_t pos, shape;
};

// One edit of text in a field of width cells at column 25, row 7; records
// the cursor and the field's cells at every key read.
struct Edit {
    Edit(const char* keys, const char* text, int width, int limit = 0) : s(keys) {
        s.also_on_block([this, width] {
            Cursor c;
            s.plat.get_cursor(c.pos, c.shape);
            cursors.push_back(c);
            last_field.clear();
            for (int i = 0; i < width; ++i)
                last_field.push_back(static_cast<char>(s.plat.video_cell(field_row * 80 + field_col + i).ch));
        });
        std::snprintf(buf, sizeof buf, "%s", text);
        refusals = 0;
        menu::edit_line(buf, static_cast<std::int16_t>(width), field_col, field_row, 0x0F, limit);
    }
    // Where the cursor stood, as a column of the field, at the last key.
    int last_pos() const { return (cursors.back().pos & 0xFF) - field_col; }
    Session s;
    std::vector<Cursor> cursors;
    std::string last_field;
    char buf[64];
};

TEST(LineInput, KeyTable) {
    struct Case {
        const char* keys;
        const char* text;
        int width;
        const char* result;
        int pos;      // at the last key read
        int refused;  // refuse_key calls
    } cases[] = {
        // typing in overwrite mode, up to the width and one past it
        {"type:ABCDEFGHIJKL enter", "", 12, "ABCDEFGHIJKL", 12, 0},
        {"type:ABCDEFGHIJKLM enter", "", 12, "ABCDEFGHIJKL", 12, 1},
        {"home type:xy enter", "ABCDEF", 12, "xyCDEF", 2, 0},
        {"left type:xyz enter", "ABC", 12, "ABxyz", 5, 0},
        {"end type:D enter", "ABC", 4, "ABCD", 4, 0},
        {"home type:abcd enter", "ABCD", 4, "abcd", 4, 0},
        // insert mode
        {"home right ins type:X enter", "ABC", 12, "AXBC", 2, 0},
        {"home right ins type:XY enter", "ABC", 12, "AXYBC", 3, 0},
        {"home right ins type:X ins type:Y enter", "ABC", 12, "AXYC", 3, 0},
        {"home ins type:X enter", "ABCDEFGHIJKL", 12, "ABCDEFGHIJKL", 0, 1},
        {"ins type:X enter", "ABCDEFGHIJKL", 12, "ABCDEFGHIJKL", 12, 1},
        // removing
        {"bs enter", "ABC", 12, "AB", 2, 0},
        {"left bs enter", "ABC", 12, "AC", 1, 0},
        {"home bs enter", "ABC", 12, "ABC", 0, 1},
        {"home del enter", "ABC", 12, "BC", 0, 0},
        {"left del enter", "ABC", 12, "AB", 2, 0},
        {"del enter", "ABC", 12, "ABC", 3, 1},
        {"bs bs bs bs enter", "ABC", 12, "", 0, 1},
        // moving, and the keys that do nothing
        {"home left end right enter", "ABC", 12, "ABC", 3, 0},
        {"left left up down pgup pgdn f1 kp5 enter", "ABC", 12, "ABC", 1, 0},
        {"home right right enter", "ABC", 12, "ABC", 2, 0},
        // leaving
        {"type:abc esc", "", 12, "", 3, 0},
        {"esc", "ABC", 12, "", 3, 0},
        {"enter", "", 12, "", 0, 0},
        // every character but 0, 8, 13 and 27 is typed, Tab too
        {"tab space type:~ enter", "", 12, "\t ~", 3, 0},
        // a given text longer than the field is cut to its width
        {"enter", "ABCDEFGHIJKLMNOP", 12, "ABCDEFGHIJKL", 12, 0},
        {"bs enter", "ABCDEFGHIJKLMNOP", 12, "ABCDEFGHIJK", 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" width " << c.width << ", keys: " << c.keys);
        Edit e(c.keys, c.text, c.width);
        EXPECT_STREQ(e.buf, c.result);
        EXPECT_EQ(e.last_pos(), c.pos);
        EXPECT_EQ(refusals, c.refused);
    }
}

// A text longer than its field: the field shows the part around the
// cursor, which never leaves the field or the cell behind it, and every key
// works over the whole text, up to the limit.
TEST(LineInput, ScrollsOverATextLongerThanTheField) {
    struct Case {
        const char* keys;
        const char* text;
        const char* result;
        const char* field;  // the 12 cells at the last key
        int col;            // the cursor's column in the field there
        int refused;
    } cases[] = {
        {"type:ABCDEFGHIJKLMNOPQRST enter", "", "ABCDEFGHIJKLMNOPQRST", "IJKLMNOPQRST", 12, 0},
        {"enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", "IJKLMNOPQRST", 12, 0},
        {"home enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL", 0, 0},
        {"home end enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", "IJKLMNOPQRST", 12, 0},
        // Left scrolls once the cursor reaches the field's first cell
        {"home right right right left enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL", 2, 0},
        {"left left left left left left left left left left left left left enter", "ABCDEFGHIJKLMNOPQRST",
         "ABCDEFGHIJKLMNOPQRST", "HIJKLMNOPQRS", 0, 0},
        // removing at the end brings hidden text back in from the left
        {"bs bs enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQR", "GHIJKLMNOPQR", 12, 0},
        {"home del bs enter", "ABCDEFGHIJKLMNOPQRST", "BCDEFGHIJKLMNOPQRST", "BCDEFGHIJKLM", 0, 1},
        // inserting and overwriting far from the start
        {"home ins type:xy end enter", "ABCDEFGHIJKLMNOPQRST", "xyABCDEFGHIJKLMNOPQRST", "IJKLMNOPQRST", 12, 0},
        {"left left type:xyz enter", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRxyz", "JKLMNOPQRxyz", 12, 0},
        // the limit, not the field, refuses
        {"type:0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ enter", "", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "OPQRSTUVWXYZ",
         12, 0},
        {"type:0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcde enter", "", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd",
         "STUVWXYZabcd", 12, 1},
        {"home ins type:! enter", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd",
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "0123456789AB", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\", keys: " << c.keys);
        Edit e(c.keys, c.text, 12, 40);
        EXPECT_STREQ(e.buf, c.result);
        EXPECT_EQ(e.last_field, c.field);
        EXPECT_EQ(e.last_pos(), c.col);
        EXPECT_EQ(refusals, c.refused);
    }
}

// The field is drawn before every key with the attribute over its whole
// width, the cursor is an underline (a block while inserting) on the row of
// the field, and afterwards both are as they were.
TEST(LineInput, FieldAndCursor) {
    Session s("type:AB ins type:C ins home esc");
    std::vector<Cursor> seen;
    std::vector<std::string> fields;
    s.plat.on_block = [&] {
        Cursor c;
        s.plat.get_cursor(c.pos, c.shape);
        seen.push_back(c);
        std::string f;
        for (int i = 0; i < 6; ++i) {
            const platform::Cell cell = s.plat.video_cell(field_row * 80 + field_col + i);
            EXPECT_EQ(cell.attr, 0x1E);
            f.push_back(static_cast<char>(cell.ch));
        }
        fields.push_back(f);
    };
    s.plat.set_cursor_shape(0x20, 0x07);  // hidden, as the menu has it
    s.plat.set_cursor_pos(3, 4);
    s.plat.video_cell(field_row * 80 + field_col + 6) = platform::Cell{'x', 0x07};  // next to the field
    char buf[8] = "";
    menu::edit_line(buf, 6, field_col, field_row, 0x1E);
    EXPECT_STREQ(buf, "");

    const std::vector<std::string> drawn{"      ", "A     ", "AB    ", "AB    ", "ABC   ", "ABC   ", "ABC   "};
    EXPECT_EQ(fields, drawn);  // after Esc the screen still shows the last text
    const std::vector<std::uint16_t> cols{0, 1, 2, 2, 3, 3, 0};
    const std::vector<std::uint16_t> shapes{0x0607, 0x0607, 0x0607, 0x0007, 0x0007, 0x0607, 0x0607};
    ASSERT_EQ(seen.size(), cols.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].pos, (field_row << 8) | (field_col + cols[i])) << i;
        EXPECT_EQ(seen[i].shape, shapes[i]) << i;
    }
    std::uint16_t pos, shape;
    s.plat.get_cursor(pos, shape);
    EXPECT_EQ(pos, 0x0304);
    EXPECT_EQ(shape, 0x2007);
    EXPECT_EQ(s.plat.video_cell(field_row * 80 + field_col + 6).ch, 'x');
}

TEST(LineInput, CursorOff) {
    Session s;
    s.plat.set_cursor_shape(6, 7);
    menu::cursor_op(menu::CursorOp::hide);
    EXPECT_TRUE(s.plat.cursor_hidden());
    std::uint16_t pos, shape;
    s.plat.get_cursor(pos, shape);
    EXPECT_EQ(shape, 0x2007);                          // the end line is left alone
    menu::cursor_op(static_cast<menu::CursorOp>(99));  // not an operation
    s.plat.get_cursor(pos, shape);
    EXPECT_EQ(shape, 0x2007);
}

}  // namespace
