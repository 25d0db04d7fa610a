#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <imgui.h>

#include "app/editor/find.h"
#include "app/editor/plain.h"
#include "app/screens/editor/screen.h"
#include "app/i18n.h"
#include "app/text/context.h"
#include "app/text/freetype_metrics.h"
#include "app/repaint.h"
#include "app/settle.h"
#include "app/text/story_edit.h"
#include "core/document/edit/chars.h"
#include "core/document/edit/stats.h"

#include <functional>
#include <random>
#include "tests/app/text/headless_gui.h"
#include "tests/support/item_probe.h"
#include "tests/support/measure.h"

namespace {

using namespace kavrin_desktop::editor;
using namespace kavrin_desktop::editor::plain;
namespace text = kavrin_desktop::text;
namespace edit = kavrin_core::document::edit;

PlainEditor body(std::string t, bool large = false) { return PlainEditor(std::move(t), {}, {}, large, 0xB0D1); }

TEST(PlainHelpers, LineIndexDelimitersAndOffsets) {
    using Lines = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(line_index("ab\ncd\n"), (Lines{{0, 2}, {3, 5}, {6, 6}}));
    EXPECT_EQ(line_index(""), (Lines{{0, 0}}));
    const Lines lines = line_index("ab\ncd\n");
    EXPECT_EQ(line_of(lines, 0), 0u);
    EXPECT_EQ(line_of(lines, 2), 0u);
    EXPECT_EQ(line_of(lines, 3), 1u);
    EXPECT_EQ(line_of(lines, 99), 2u);

    EXPECT_EQ(delimiter_for_extension("CSV"), Delimiter::Comma);
    EXPECT_EQ(delimiter_for_extension("Tab"), Delimiter::Tab);
    EXPECT_EQ(delimiter_for_extension("tsv"), Delimiter::Tab);
    EXPECT_FALSE(delimiter_for_extension("txt").has_value());
    EXPECT_FALSE(delimiter_for_extension("").has_value());
    EXPECT_FALSE(monospace_for_extension("MD"));
    EXPECT_FALSE(monospace_for_extension(""));
    EXPECT_TRUE(monospace_for_extension("json"));

    const std::string t = "aʻб\u0434x";  // 1, 2, 2, 2, 1 bytes
    const std::vector<std::size_t> chars{0, 1, 2, 4, 5, 9};
    EXPECT_EQ(char_to_bytes(t, chars), (std::vector<std::size_t>{0, 1, 3, 7, 8, 8}));
}

TEST(PlainEditor, SearchAndReplaceCurrent) {
    PlainEditor p = body("one two one three one");
    EXPECT_EQ(p.search("one", {}), (std::pair<std::size_t, std::size_t>{0, 3}));
    p.step_search(true);
    EXPECT_EQ(p.reveal, 8u);
    p.replace_current("1");
    EXPECT_EQ(p.text, "one two 1 three one");
    EXPECT_EQ(p.hits.size(), 2u);
    EXPECT_EQ(p.current, 1u);  // the hit after the replaced one
    EXPECT_EQ(p.reveal, 16u);
    EXPECT_TRUE(p.is_dirty());
    p.replace_current("1");
    EXPECT_EQ(p.current, 0u);  // the last was replaced: the new last
    p.replace_current("1");
    EXPECT_TRUE(p.hits.empty());
    EXPECT_EQ(p.current, 0u);
    EXPECT_FALSE(p.reveal.has_value());

    PlainEditor a = body("a b a c a");
    a.search("a", {.whole_word = true});
    const std::uint64_t rev = a.revision;
    EXPECT_EQ(a.replace_all("xy"), 3u);
    EXPECT_EQ(a.text, "xy b xy c xy");
    EXPECT_EQ(a.revision, rev + 1);
    EXPECT_EQ(a.replace_all("z"), 3u);  // the stale hits stand until the next search
    a.search("a", {.whole_word = true});

    PlainEditor r = body("key=value; Ключ=Значение");
    r.search("(\\w+)=(\\w+)", {.regex = true});
    EXPECT_EQ(r.replace_all("$2=$1"), 2u);
    EXPECT_EQ(r.text, "value=key; Значение=Ключ");

    PlainEditor big = body("one\none", true);
    big.search("one", {});
    big.replace_current("x");
    EXPECT_EQ(big.replace_all("x"), 0u);
    EXPECT_EQ(big.text, "one\none");
    EXPECT_TRUE(big.read_only());
    EXPECT_EQ(big.lines.size(), 2u);

    EXPECT_EQ(p.search("(", {.regex = true}).second, 0u);
    p.clear_search();
    EXPECT_TRUE(p.query.empty());
}

TEST(PlainEditor, HighlightsCoverExactlyTheMatchedCharacters) {
    PlainEditor p = body("Salom oʻzbek, привет мир oʻzbek");
    p.search("oʻzbek", {});
    p.search("привет", {});
    p.search("oʻzbek", {});
    p.step_search(true);
    const text::LayoutJob job = p.line_job(0, 300.0f);
    std::vector<std::string> lit;
    std::vector<ImU32> colours;
    for (const auto& s : job.sections)
        if (s.format->background != 0) {
            lit.push_back(job.text.substr(s.begin, s.end - s.begin));
            colours.push_back(s.format->background);
        }
    EXPECT_EQ(lit, (std::vector<std::string>{"oʻzbek", "oʻzbek"}));
    EXPECT_EQ(colours, (std::vector<ImU32>{kHit, kCurrentHit}));
    EXPECT_EQ(job.text, p.text);

    p.set_zoom(2.0f);
    const text::LayoutJob z = p.line_job(0, 300.0f);
    EXPECT_FLOAT_EQ(z.sections[0].format->size, 28.0f);
    EXPECT_FLOAT_EQ(*z.sections[0].format->line_height, 37.8f);
    p.wrap = false;
    EXPECT_TRUE(std::isinf(p.line_job(0, 300.0f).wrap_width));
    p.set_zoom(9.0f);
    EXPECT_FLOAT_EQ(p.zoom(), 3.0f);

    // A later line's matches are lit at that line's own characters.
    PlainEditor two = body("birinchi oʻzbek\nikkinchi qator oʻzbek so‘z");
    two.search("oʻzbek", {});
    const text::LayoutJob second = two.line_job(1, 300.0f);
    EXPECT_EQ(second.text, "ikkinchi qator oʻzbek so‘z");
    std::vector<std::string> second_lit;
    for (const auto& s : second.sections)
        if (s.format->background != 0) second_lit.push_back(second.text.substr(s.begin, s.end - s.begin));
    EXPECT_EQ(second_lit, std::vector<std::string>{"oʻzbek"});
}

// Headless frames: the body drawn in a window, the find bar above it.
struct Frames {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = &text::Context::current();
    kavrin_desktop::i18n::I18n i18n{"en"};
    find::FindBar bar;
    std::optional<std::size_t> replaced;

    void frame(EditorBody& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (bar.open) replaced = bar.ui(i18n, body);
        ImGui::End();
        ImGui::Render();
    }
    // A frame of the plain body itself.
    void show(PlainEditor& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoMove);
        body.ui(*ctx);
        ImGui::End();
        ImGui::Render();
    }
};

TEST(FindBar, CountsWrapsAndCloses) {
    Frames f;
    PlainEditor p = body("cat cat cat");
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    f.bar.open = true;
    f.bar.focus = true;
    f.frame(p);
    f.frame(p);  // the field takes the focus asked for
    EXPECT_EQ(find::counter_text(f.i18n, f.bar.query, 0, 0), "");
    io.AddInputCharactersUTF8("cat");
    f.frame(p);
    EXPECT_EQ(f.bar.query, "cat");
    const auto [current, total] = p.search(f.bar.query, f.bar.options);
    EXPECT_EQ(find::counter_text(f.i18n, f.bar.query, current, total), "1 of 3");
    EXPECT_EQ(p.reveal, 0u);

    auto enter = [&] {
        io.KeysDown[GLFW_KEY_ENTER] = true;
        f.frame(p);
        io.KeysDown[GLFW_KEY_ENTER] = false;
        f.frame(p);
        f.frame(p);  // the field has the focus again
    };
    enter();
    EXPECT_EQ(p.current, 1u);
    enter();
    enter();
    EXPECT_EQ(p.current, 0u);  // wrapped
    EXPECT_EQ(find::counter_text(f.i18n, "x", 0, 0), "No matches");

    f.bar.close(p);
    EXPECT_FALSE(f.bar.open);
    EXPECT_TRUE(p.hits.empty());
    EXPECT_EQ(f.bar.query, "cat");
}

TEST(PlainEditor, FramesOfTheViews) {
    Frames f;
    // Editor view: a paste with carriage returns goes in with line feeds only.
    PlainEditor p = body("start");
    kavrin_desktop::text::select(*f.ctx, p.id, 5, 5);
    f.ctx->input().set_clipboard(std::make_shared<text::FakeClipboard>());
    f.ctx->input().clipboard().set(" a\r\nb");
    f.ctx->input().key(GLFW_KEY_V, true, false, text::kCtrl);
    f.ctx->input().key(GLFW_KEY_V, false, false, text::kCtrl);
    for (int i = 0; i < 2; ++i) f.show(p);
    EXPECT_EQ(p.text, "start a\nb");
    EXPECT_TRUE(p.is_dirty());
}

// The body the editor screen makes of a file's bytes.
std::unique_ptr<PlainEditor> body_for(std::vector<std::uint8_t> bytes, const char* path, ImGuiID id) {
    auto decoded = kavrin_core::document::text::decode(bytes);
    const bool large = bytes.size() > kLargeFile;
    return kavrin_desktop::screens::editor::plain_body(std::move(decoded), std::move(bytes), large, path, id);
}

TEST(PlainEditor, LargeFilesAreReadOnlyLineViews) {
    // Over 20 MiB of windows-1251 bytes: decoded, kept, read-only, indexed once.
    std::vector<std::uint8_t> bytes;
    const std::string line = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 1234567890 abcdefghij\n";
    while (bytes.size() <= kLargeFile) bytes.insert(bytes.end(), line.begin(), line.end());
    const std::size_t size = bytes.size();
    auto big = body_for(std::move(bytes), "log.txt", 7);
    EXPECT_TRUE(big->read_only());
    EXPECT_EQ(big->file_bytes.size(), size);
    EXPECT_EQ(big->lines.size(), size / line.size() + 1);
    EXPECT_EQ(big->text.substr(0, 12), "Привет");
    EXPECT_FALSE(big->monospace);
    auto csv = body_for({'a', ',', 'b'}, "t.CSV", 8);
    EXPECT_EQ(csv->delimiter, Delimiter::Comma);
    EXPECT_FALSE(csv->read_only());

    Frames f;
    big->search("1234567890", {});
    for (int i = 0; i < 5000; ++i) big->step_search(true);
    for (int i = 0; i < 2; ++i) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoMove);
        big->ui(*f.ctx);
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_FALSE(big->reveal.has_value());
    EXPECT_EQ(big->current, 5000u);
    // The table preview, with an unclosed quote: the parser's rules, no failure.
    csv->text = "a,\"b\nc,d\n";
    csv->table_preview = true;
    ImGui::NewFrame();
    ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoMove);
    csv->ui(*f.ctx);
    ImGui::End();
    ImGui::Render();
}

// The table preview splits the text when it changes, not on every frame: frames after
// the first cost a small part of the first on a wide file, and an edit shows at once.
TEST(PlainEditor, TablePreviewSplitsOncePerTextChange) {
    Frames f;
    std::string wide;
    for (int c = 0; c < 300'000; ++c) wide += "cell,";
    wide += "end\nnext,row\n";
    PlainEditor csv = body(wide);
    csv.delimiter = Delimiter::Comma;
    csv.table_preview = true;
    const auto frame = [&] { f.show(csv); };
    const auto first = kavrin_test::fastest_of(1, frame);
    const auto later = kavrin_test::fastest_of(3, frame);
    EXPECT_LT(later * 4, first);

    csv.set_text("x,y\n");
    frame();
    ASSERT_EQ(csv.preview_rows().size(), 1u);
    EXPECT_EQ(csv.preview_rows()[0], (std::vector<std::string>{"x", "y"}));
}

// The chunked text against a plain string under random edits that cross chunk
// borders, join and split lines: the text, its lines and its counts stay equal.
TEST(PlainText, RandomEditsMatchAString) {
    std::string want;
    for (int i = 0; i < 400; ++i) want += i % 7 == 0 ? "\n" : "sozlar va Ўзбек  matni " + std::to_string(i) + "\n";
    PlainText t(want);
    std::mt19937 rng(7);
    const std::vector<std::string> pieces{"a", "ʻ", "\n", "ab\ncd", "\n\n", "Ж", std::string(5000, 'x') + "\ny"};
    for (int step = 0; step < 600; ++step) {
        const std::size_t len = edit::count_chars(want);
        const std::size_t at = rng() % (len + 1);
        if (rng() % 2 == 0) {
            const std::string& piece = pieces[rng() % pieces.size()];
            EXPECT_EQ(t.insert(at, piece), edit::count_chars(piece));
            want.insert(edit::byte_of(want, at), piece);
        } else {
            const std::size_t end = std::min(len, at + rng() % 9000);
            t.erase(at, end);
            const std::size_t b0 = edit::byte_of(want, at), b1 = edit::byte_of(want, end);
            want.erase(b0, b1 - b0);
        }
        ASSERT_EQ(t.size(), want.size()) << "step " << step;
        ASSERT_EQ(t.chars(), edit::count_chars(want));
    }
    EXPECT_EQ(t.str(), want);
    EXPECT_EQ(t.stats(), edit::stats(want));
    const auto lines = line_index(want);
    ASSERT_EQ(t.line_count(), lines.size());
    std::size_t chars = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = std::string_view(want).substr(lines[i].first, lines[i].second - lines[i].first);
        ASSERT_EQ(t.line(i), line) << "line " << i;
        ASSERT_EQ(t.line_start(i), chars);
        ASSERT_EQ(t.line_of(chars), i);
        chars += edit::count_chars(line) + 1;
    }
    EXPECT_EQ(t.text_between(3, 40), want.substr(edit::byte_of(want, 3), edit::byte_of(want, 40) - edit::byte_of(want, 3)));
}

// A text of several 4 KiB chunks, lines of two-byte letters among them: the
// text between two offsets, the lines and the line of an offset are those of
// the string around every place a chunk may end.
TEST(PlainText, ChunkEdgesReadAsTheString) {
    std::string want;
    for (int i = 0; want.size() < 5 * 4096; ++i)
        want += (i % 3 == 0 ? std::string("Ўзбек матни ") : std::string("qator ")) + std::to_string(i) +
                std::string(static_cast<std::size_t>(i % 5) * 40, i % 2 ? 'x' : ' ') + "\n";
    const PlainText t(want);
    const auto lines = line_index(want);
    ASSERT_EQ(t.line_count(), lines.size());
    std::size_t checked = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Lines whose start passes a multiple of 4 KiB: a chunk ends before one of them.
        if (lines[i - 1].first / 4096 == lines[i].first / 4096) continue;
        ++checked;
        for (std::size_t l = i - 2; l < std::min(i + 2, lines.size()); ++l) {
            const std::string_view line = std::string_view(want).substr(lines[l].first, lines[l].second - lines[l].first);
            EXPECT_EQ(t.line(l), line) << "line " << l;
            EXPECT_EQ(t.line_start(l), edit::count_chars(std::string_view(want).substr(0, lines[l].first)));
        }
        const std::size_t at = edit::count_chars(std::string_view(want).substr(0, lines[i].first));
        for (std::size_t a = at - 30; a <= at + 30; a += 3) {
            const auto before = want.begin() + static_cast<std::ptrdiff_t>(edit::byte_of(want, a));
            EXPECT_EQ(t.line_of(a), static_cast<std::size_t>(std::count(want.begin(), before, '\n'))) << "offset " << a;
            for (std::size_t b : {a, a + 1, at, at + 57, at + 400}) {
                const std::size_t b0 = edit::byte_of(want, a), b1 = edit::byte_of(want, std::max(a, b));
                EXPECT_EQ(t.text_between(a, b), want.substr(b0, b1 - b0)) << a << ".." << b;
            }
        }
    }
    EXPECT_GE(checked, 4u);
}

// Many edits of every kind, then undo to the start: the exact text comes back;
// redo all the way gives the last text again. Steps hold only what changed.
TEST(PlainEditor, UndoToTheStartGivesTheTextBack) {
    std::string start;
    for (int i = 0; i < 3000; ++i) start += "qator " + std::to_string(i) + " oʻzbek matni\n";
    PlainEditor p = body(start);
    std::mt19937 rng(11);
    const std::vector<std::string> typed{"a", "ў", "\n", "so'z ", "\t"};
    for (int step = 0; step < 150; ++step) {
        const std::size_t len = p.text.chars();
        const std::size_t at = rng() % (len + 1);
        switch (rng() % 3) {
            case 0: p.edit(at, at, typed[rng() % typed.size()], EditKind::Typing); break;
            case 1: p.edit(at, std::min(len, at + 1 + rng() % 200), {}, EditKind::Deleting); break;
            default: p.edit(at, std::min(len, at + rng() % 30), "yangi\nqator", EditKind::Other); break;
        }
        if (step % 5 == 0) p.history.cut();  // a click elsewhere: the next change is a step of its own
    }
    const std::string last = p.text.str();
    ASSERT_NE(last, start);
    EXPECT_LT(p.history.held_bytes(), 64u * 1024u);
    while (p.undo(false)) {}
    EXPECT_EQ(p.text.str(), start);
    EXPECT_EQ(p.text.stats(), edit::stats(start));
    while (p.undo(true)) {}
    EXPECT_EQ(p.text.str(), last);
}

// Typing into one line of a long text: the other lines shown keep their laid-out
// rows (the same galleys), and what is shown equals a fresh editor over the new text.
TEST(PlainEditor, AnEditLaysOutOnlyItsLine) {
    Frames f;
    std::string t;
    for (int i = 0; i < 20000; ++i) t += "satr " + std::to_string(i) + (i % 9 == 0 ? std::string(300, 'w') : "") + "\n";
    PlainEditor p = body(t);
    const std::size_t at = p.text.line_start(10) + 3;
    text::select(*f.ctx, p.id, at, at);
    f.show(p);
    f.show(p);
    const auto before = p.shown;
    ASSERT_GT(before.size(), 5u);
    f.ctx->input().text("Q");
    f.show(p);
    ASSERT_EQ(p.shown.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.shown[i].first, before[i].first);
        if (before[i].first == 10) EXPECT_NE(p.shown[i].second, before[i].second);
        else EXPECT_EQ(p.shown[i].second, before[i].second);
    }
    EXPECT_EQ(p.text.line(10).substr(0, 4), "satQ");

    PlainEditor fresh = body(p.text.str());
    fresh.id = 0xF4E5;
    f.show(fresh);
    f.show(fresh);  // its scroll bar found
    ASSERT_EQ(fresh.shown.size(), p.shown.size());
    for (std::size_t i = 0; i < p.shown.size(); ++i) {
        const text::Galley& a = *p.shown[i].second;
        const text::Galley& b = *fresh.shown[i].second;
        ASSERT_EQ(a.rows.size(), b.rows.size());
        for (std::size_t r = 0; r < a.rows.size(); ++r) {
            EXPECT_EQ(a.rows[r].glyphs.size(), b.rows[r].glyphs.size());
            EXPECT_EQ(a.rows[r].rect.Min.y, b.rows[r].rect.Min.y);
            EXPECT_EQ(a.rows[r].rect.Max.x, b.rows[r].rect.Max.x);
        }
        EXPECT_EQ(p.rows_before(p.shown[i].first), fresh.rows_before(fresh.shown[i].first));
    }
}

// Lines of one and of several wrapped rows, over several chunks: Down from the
// start visits every row's start in turn and Up comes back; a click on a row
// puts the caret on that row's line, a click right of a short line at its end.
TEST(PlainEditor, UpDownAndClicksFollowTheRowsOfEveryLine) {
    Frames f;
    kavrin_test::ItemProbe probe(*f.ctx);
    std::string t;
    std::string long_word;
    for (int i = 0; i < 260; ++i) long_word += "ў";
    for (int i = 0; i < 400; ++i) t += "satr " + std::to_string(i) + (i % 2 == 1 ? " " + long_word + " oxiri" : "") + "\n";
    PlainEditor p = body(t);
    text::select(*f.ctx, p.id, 0, 0);
    f.show(p);
    f.show(p);
    ASSERT_GT(p.shown.size(), 10u);
    // The row starts of the lines in view, in order, and the rows before each line.
    std::vector<std::size_t> row_starts;
    for (const auto& [line, g] : p.shown) {
        ASSERT_EQ(p.rows_before(line), row_starts.size()) << "line " << line;
        for (std::size_t r = 0; r < g->rows.size(); ++r) row_starts.push_back(p.text.line_start(line) + g->row_start(r));
    }
    ASSERT_GT(row_starts.size(), p.shown.size() + 5) << "some lines take several rows";
    ASSERT_GT(line_index(t)[p.shown.back().first].first, 4096u) << "the lines in view cross a chunk's end";
    auto press = [&](int key) {
        f.ctx->input().key(key, true, false, {});
        f.ctx->input().key(key, false, false, {});
        f.show(p);
    };
    const std::size_t steps = row_starts.size() - 1;
    for (std::size_t i = 1; i <= steps; ++i) {
        press(GLFW_KEY_DOWN);
        ASSERT_EQ(p.cursor.caret, row_starts[i]) << "Down " << i;
    }
    for (std::size_t i = steps; i-- > 0;) {
        press(GLFW_KEY_UP);
        ASSERT_EQ(p.cursor.caret, row_starts[i]) << "Up to " << i;
    }

    const auto area = probe.rect(p.id);
    ASSERT_TRUE(area);
    const float row_h = kTextSize * kLineHeight;
    ImGuiIO& io = ImGui::GetIO();
    const float double_click = std::exchange(io.MouseDoubleClickTime, 0.0f);  // each click a single one
    auto click = [&](ImVec2 at) {
        io.MousePos = at;
        io.MouseDown[0] = true;
        f.show(p);
        io.MouseDown[0] = false;
        f.show(p);
    };
    for (std::size_t k = 0; k + 1 < p.shown.size(); ++k) {
        const auto& [line, g] = p.shown[k];
        SCOPED_TRACE(line);
        const float top = area->Min.y + static_cast<float>(p.rows_before(line)) * row_h;
        const std::size_t last_row = g->rows.size() - 1;
        click(ImVec2(area->Min.x + 1.0f, top + 0.5f * row_h));
        EXPECT_EQ(p.cursor.caret, p.text.line_start(line));
        click(ImVec2(area->Min.x + 1.0f, top + (static_cast<float>(last_row) + 0.5f) * row_h));
        EXPECT_EQ(p.cursor.caret, p.text.line_start(line) + g->row_start(last_row));
        click(ImVec2(area->Min.x + g->rows[last_row].rect.Max.x + 40.0f, top + (static_cast<float>(last_row) + 0.5f) * row_h));
        EXPECT_EQ(p.cursor.caret, p.text.line_start(line) + g->chars);
    }
    io.MouseDoubleClickTime = double_click;
}

// A click in the page's white padding round the text (left of a line, right of
// it, below the last line, in the bottom padding) keeps the focus and puts the
// caret at the nearest place: what is typed next lands on that line, wrap on and off.
TEST(PlainEditor, AClickInThePagePaddingTypesAtTheNearestPlace) {
    struct Click {
        const char* name;
        // The point clicked, from the text's area and the top of the line clicked beside.
        std::function<ImVec2(const ImRect& area, float line_top, float row_h)> at;
        std::size_t line;
        const char* want;
    };
    const Click clicks[] = {
        {"3 px left of the first line", [](const ImRect& a, float top, float h) { return ImVec2(a.Min.x - 3.0f, top + 0.5f * h); },
         0, "Xbirinchi qator\nikkinchi\nuchinchi oxiri"},
        {"25 px left of the second line", [](const ImRect& a, float top, float h) { return ImVec2(a.Min.x - 25.0f, top + 0.5f * h); },
         1, "birinchi qator\nXikkinchi\nuchinchi oxiri"},
        {"right of the second line, in the right padding",
         [](const ImRect& a, float top, float h) { return ImVec2(a.Max.x + 20.0f, top + 0.5f * h); }, 1,
         "birinchi qator\nikkinchiX\nuchinchi oxiri"},
        {"below the last line", [](const ImRect& a, float top, float h) { return ImVec2(a.Min.x + 2.0f, top + 3.5f * h); },
         2, "birinchi qator\nikkinchi\nuchinchi oxiriX"},
        {"in the bottom padding", [](const ImRect& a, float, float) { return ImVec2(a.Min.x + 2.0f, a.Max.y + 12.0f); }, 2,
         "birinchi qator\nikkinchi\nuchinchi oxiriX"},
        {"25 px left of the last line", [](const ImRect& a, float top, float h) { return ImVec2(a.Min.x - 25.0f, top + 0.5f * h); },
         2, "birinchi qator\nikkinchi\nXuchinchi oxiri"},
    };
    for (const bool wrap : {true, false}) {
        for (const Click& c : clicks) {
            SCOPED_TRACE(std::string(wrap ? "wrap on, " : "wrap off, ") + c.name);
            Frames f;
            kavrin_test::ItemProbe probe(*f.ctx);
            PlainEditor p = body("birinchi qator\nikkinchi\nuchinchi oxiri");
            p.wrap = wrap;
            text::select(*f.ctx, p.id, 4, 4);
            f.show(p);
            f.show(p);
            const auto area = probe.rect(p.id);
            ASSERT_TRUE(area);
            const float row_h = kTextSize * kLineHeight;
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = c.at(*area, area->Min.y + static_cast<float>(p.rows_before(c.line)) * row_h, row_h);
            ASSERT_LT(io.MousePos.y, 900.0f) << "the point is in the window";
            io.MouseDown[0] = true;
            f.show(p);
            io.MouseDown[0] = false;
            f.show(p);
            f.ctx->input().text("X");
            f.show(p);
            EXPECT_EQ(p.text.str(), c.want);
        }
    }
}

// One line several chunks long (words, two-byte letters, a run without spaces
// longer than a chunk), then a short one: typed into at the line's start,
// middle and end with wrap on and off, it reads back whole as the string
// edited the same way, with the same counts, the caret after what was typed,
// and only pieces of the line laid out. Undo gives the first text back.
TEST(PlainEditor, ALineLongerThanAChunkIsEditedAnywhere) {
    std::string line;
    for (int i = 0; line.size() < 9000; ++i) line += "Ўзбек matni so'z " + std::to_string(i) + " ";
    for (int i = 0; i < 2500; ++i) line += "aB3";
    for (int i = 0; line.size() < 24000; ++i) line += "qator, " + std::to_string(i) + " ";
    const std::string start = line + "\noxirgi qator";
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrap on" : "wrap off");
        Frames f;
        PlainEditor p = body(start);
        p.wrap = wrap;
        ASSERT_EQ(p.text.stats(), edit::stats(start));
        std::string want = start;
        auto press = [&](int key) {
            f.ctx->input().key(key, true, false, {});
            f.ctx->input().key(key, false, false, {});
            f.show(p);
        };
        const std::size_t chars = edit::count_chars(line);
        for (const int place : {0, 1, 2}) {
            const std::size_t len = edit::count_chars(want.substr(0, want.find('\n')));
            const std::size_t at = place == 0 ? 0 : place == 1 ? len / 2 : len;
            SCOPED_TRACE(at);
            text::select(*f.ctx, p.id, at, at);
            f.show(p);
            f.ctx->input().text("Qжx");
            f.show(p);
            press(GLFW_KEY_BACKSPACE);
            want.insert(edit::byte_of(want, at), "Qж");
            EXPECT_EQ(p.cursor.caret, at + 2);
            ASSERT_EQ(p.text.str(), want);
            EXPECT_EQ(p.text.stats(), edit::stats(want));
            ASSERT_EQ(p.text.line_count(), 2u);
            EXPECT_EQ(p.text.line(0), want.substr(0, want.find('\n')));
            EXPECT_EQ(p.text.line_start(1), edit::count_chars(want.substr(0, want.find('\n') + 1)));
            std::size_t laid_out = 0;
            for (const auto& [l, g] : p.shown) {
                EXPECT_LE(g->chars, kPiece);
                laid_out += g->chars;
            }
            EXPECT_LT(laid_out, chars / 2) << "only the pieces in view";
        }
        // Home and End without wrapping go to the line's ends, past every piece.
        if (!wrap) {
            text::select(*f.ctx, p.id, chars / 2, chars / 2);
            f.show(p);
            press(GLFW_KEY_END);
            EXPECT_EQ(p.cursor.caret, chars + 6);
            press(GLFW_KEY_HOME);
            EXPECT_EQ(p.cursor.caret, 0u);
        }
        const std::size_t hits = p.search("qator", {}).second;
        EXPECT_GT(hits, 100u);
        EXPECT_EQ(p.replace_all("QATOR"), hits);
        std::string replaced = want;
        for (std::size_t pos = replaced.find("qator"); pos != std::string::npos; pos = replaced.find("qator", pos))
            replaced.replace(pos, 5, "QATOR");
        EXPECT_EQ(p.plain_text(), replaced);
        EXPECT_EQ(p.text.stats(), edit::stats(replaced));
        while (p.undo(false)) {}
        EXPECT_EQ(p.text.str(), start);
        EXPECT_EQ(p.text.stats(), edit::stats(start));
        while (p.undo(true)) {}
        EXPECT_EQ(p.text.str(), replaced);
    }
}

// Up and Down over a line of several pieces: with wrap on, Down from the start
// steps through every row, across the pieces' ends, to the next line, and Up
// comes back row by row; with wrap off, Down and Up keep the caret's place far
// along the line.
TEST(PlainEditor, UpDownCrossThePiecesOfALongLine) {
    std::string line;
    for (int i = 0; line.size() < 3 * kPiece; ++i) line += "so'z " + std::to_string(i) + " ";
    const std::size_t chars = edit::count_chars(line);
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrap on" : "wrap off");
        Frames f;
        PlainEditor p = body(line + "\nikkinchi");
        p.wrap = wrap;
        auto press = [&](int key) {
            f.ctx->input().key(key, true, false, {});
            f.ctx->input().key(key, false, false, {});
            f.show(p);
        };
        const std::size_t from = wrap ? 0 : chars / 2 + 3;
        text::select(*f.ctx, p.id, from, from);
        f.show(p);
        f.show(p);
        if (wrap) {
            std::vector<std::size_t> seen{0};
            while (p.cursor.caret <= chars && seen.size() < 1000) {
                press(GLFW_KEY_DOWN);
                ASSERT_GT(p.cursor.caret, seen.back()) << "Down " << seen.size();
                seen.push_back(p.cursor.caret);
            }
            EXPECT_EQ(seen.back(), chars + 1) << "the next line's start";
            EXPECT_GT(std::ranges::count_if(seen, [](std::size_t at) { return at > kPiece && at < 2 * kPiece; }), 3);
            for (std::size_t i = seen.size() - 1; i-- > 0;) {
                press(GLFW_KEY_UP);
                ASSERT_EQ(p.cursor.caret, seen[i]) << "Up to " << i;
            }
        } else {
            press(GLFW_KEY_DOWN);
            EXPECT_EQ(p.cursor.caret, chars + 1 + 8) << "the short line's end";
            press(GLFW_KEY_UP);
            EXPECT_EQ(p.cursor.caret, from);
        }
    }
}

// A focused caret over two seconds of nothing else: the loop, paced as the
// window paces it, draws a frame when the caret shows or hides and no other.
TEST(PlainEditor, ABlinkingCaretDrawsTwoFramesASecond) {
    Frames f;
    PlainEditor p = body("salom dunyo\nikkinchi qator");
    text::select(*f.ctx, p.id, 3, 3);
    kavrin_desktop::settle::Tracker tracker;
    kavrin_desktop::settle::Pacer pacer;
    ImGuiIO& io = ImGui::GetIO();
    double now = 0.0;
    int frames = 0;
    std::optional<double> deadline;
    kavrin_desktop::repaint::take();  // what frames before this test asked for
    auto frame = [&](bool timed) {
        f.show(p);
        ++frames;
        if (auto d = kavrin_desktop::repaint::take()) {
            const double at = now + static_cast<double>(d->count()) / 1000.0;
            deadline = deadline ? std::min(*deadline, at) : at;
        }
        pacer.after_frame(tracker.after_frame(timed), false, timed);
    };
    // Settle after the caret was placed, then count.
    for (int i = 0; i < 20 && !pacer.may_wait(); ++i) {
        io.DeltaTime = 1.0f / 60.0f;
        now += io.DeltaTime;
        frame(false);
    }
    ASSERT_TRUE(pacer.may_wait());
    frames = 0;
    const double end = now + 2.0;
    while (true) {
        double next = now + 1.0 / 60.0;
        bool timed = false;
        if (pacer.may_wait()) {
            ASSERT_TRUE(deadline.has_value()) << "a focused caret asks for its next blink";
            next = *deadline;
            deadline.reset();
            timed = true;
        }
        if (next > end) break;
        io.DeltaTime = static_cast<float>(next - now);
        now = next;
        frame(timed);
    }
    EXPECT_EQ(frames, 4);
}

}  // namespace

// Texts of one-row lines, as many as fill the tree's levels evenly and not: every
// line has its own row, so the rows total the lines, Down from the first line
// goes to the second, and the caret at the end brings the last line into view.
TEST(PlainEditor, EveryLineCountHasARowPerLine) {
    for (const std::size_t n : {1u, 2u, 3u, 8u, 400u, 401u, 512u, 1024u, 1025u}) {
        SCOPED_TRACE(n);
        Frames f;
        std::string t;
        for (std::size_t i = 0; i < n; ++i) t += "satr " + std::to_string(i) + (i + 1 < n ? "\n" : "");
        PlainEditor p = body(t);
        text::select(*f.ctx, p.id, 0, 0);
        f.show(p);
        f.show(p);
        ASSERT_EQ(p.text.line_count(), n);
        EXPECT_EQ(p.total_rows(), n);
        for (std::size_t l = 0; l < n; ++l) ASSERT_EQ(p.rows_before(l), l) << "line " << l;
        if (n > 1) {
            f.ctx->input().key(GLFW_KEY_DOWN, true, false, {});
            f.ctx->input().key(GLFW_KEY_DOWN, false, false, {});
            f.show(p);
            EXPECT_EQ(p.cursor.caret, p.text.line_start(1));
        }
        const std::size_t end = p.text.chars();
        text::select(*f.ctx, p.id, end, end);
        f.show(p);
        f.show(p);
        ASSERT_FALSE(p.shown.empty());
        EXPECT_EQ(p.shown.back().first, n - 1) << "the last line is in view";
    }
}

// Lines of one and of several rows; edits that add and remove lines before most
// of them: the rows before every line are those of the same text opened afresh.
TEST(PlainEditor, EditsThatChangeTheLineCountShiftTheLinesAfter) {
    std::string t;
    for (int i = 0; i < 300; ++i) t += "satr " + std::to_string(i) + (i % 3 == 1 ? " " + std::string(400, 'w') + " oxiri" : "") + "\n";
    struct Step {
        const char* name;
        std::size_t line, column, removed;
        std::string inserted;
    };
    for (const Step& step : {Step{"two lines added", 10, 2, 0, "\n\n"}, Step{"a long line added", 4, 0, 0, std::string(500, 'q') + " x\n"},
                             Step{"three lines joined", 20, 3, 0, ""}, Step{"a line split and typed", 7, 4, 0, "ab\ncd"}}) {
        SCOPED_TRACE(step.name);
        Frames f;
        PlainEditor p = body(t);
        text::select(*f.ctx, p.id, 0, 0);
        f.show(p);
        f.show(p);
        const std::size_t at = p.text.line_start(step.line) + step.column;
        // "joined": from inside line 20 to inside line 23.
        const std::size_t to = step.inserted.empty() ? p.text.line_start(step.line + 3) + 2 : at + step.removed;
        p.edit(at, to, step.inserted, EditKind::Other);
        f.show(p);
        f.show(p);
        PlainEditor fresh = body(p.text.str());
        fresh.id = 0xF4E5;
        text::select(*f.ctx, fresh.id, 0, 0);
        f.show(fresh);
        f.show(fresh);
        ASSERT_EQ(p.text.line_count(), fresh.text.line_count());
        EXPECT_EQ(p.total_rows(), fresh.total_rows());
        for (std::size_t l = 0; l < p.text.line_count(); ++l) ASSERT_EQ(p.rows_before(l), fresh.rows_before(l)) << "line " << l;
    }
}

// An unspaced line longer than a chunk, of letters of two, three and four bytes
// after one ASCII letter (so a chunk's byte limit falls inside a letter): each
// character reads back whole around the chunk's end, and the counts are the string's.
TEST(PlainText, AnUnspacedLineIsCutBetweenCharacters) {
    for (const std::string letter : {"ж", "‘", "😀"}) {
        SCOPED_TRACE(letter);
        std::string want = "a";
        while (want.size() < 3 * 4096) want += letter;
        const PlainText t(want);
        EXPECT_EQ(t.str(), want);
        EXPECT_EQ(t.chars(), edit::count_chars(want));
        EXPECT_EQ(t.stats(), edit::stats(want));
        const std::size_t chars = t.chars();
        for (std::size_t a = 0; a < chars; ++a) ASSERT_EQ(t.text_between(a, a + 1), a == 0 ? "a" : letter) << "character " << a;
        // Typed into and erased around the cuts, it still reads as the string.
        PlainText e(want);
        std::string same = want;
        for (std::size_t at : {chars / 3, chars / 2, chars - 2}) {
            e.insert(at, "Ж");
            same.insert(edit::byte_of(same, at), "Ж");
            e.erase(at - 1, at + 1);
            const std::size_t b0 = edit::byte_of(same, at - 1), b1 = edit::byte_of(same, at + 1);
            same.erase(b0, b1 - b0);
            ASSERT_EQ(e.str(), same);
            EXPECT_EQ(e.stats(), edit::stats(same));
        }
    }
}

namespace {

// The plain editor's arrows step over a shaped Hindi cluster whole, as the rich editor's
// do, and cross the line feed to the next line a character at a time.
TEST(PlainEditor, ArrowsStepOverShapedClustersWhole) {
    Frames f;
    f.ctx->set_metrics_factory([](const text::FontDefinitions& defs) { return text::freetype_metrics(defs); });
    f.ctx->set_definitions(text::interface_definitions());
    PlainEditor p = body("क्षत्रिय कि\nsalom");
    text::select(*f.ctx, p.id, 0, 0);
    f.show(p);
    f.show(p);
    auto press = [&](int key) {
        f.ctx->input().key(key, true, false, {});
        f.ctx->input().key(key, false, false, {});
        f.show(p);
        return p.cursor.caret;
    };
    std::vector<std::size_t> right, left;
    for (int i = 0; i < 7; ++i) right.push_back(press(GLFW_KEY_RIGHT));
    EXPECT_EQ(right, (std::vector<std::size_t>{3, 7, 8, 9, 11, 12, 13}));
    for (int i = 0; i < 7; ++i) left.push_back(press(GLFW_KEY_LEFT));
    EXPECT_EQ(left, (std::vector<std::size_t>{12, 11, 9, 8, 7, 3, 0}));
}

}  // namespace
