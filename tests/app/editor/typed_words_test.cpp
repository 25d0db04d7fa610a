// A driven editing run on a DOCX, an ODT and an RTF: words typed in Latin and
// Cyrillic letters, clicks, Enter, Backspace, selections typed over, undo and
// redo, cut and paste, bold, lists and saves, each save read back. A word
// leaves the text only by a step that deletes, is never there twice, and every
// save holds exactly the words the editor holds.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/rich.h"
#include "app/text/galley.h"
#include "core/document/edit/chars.h"
#include "core/document/io/io.h"
#include "tests/app/editor/editing_session.h"
#include "tests/app/editor/rich_harness.h"

namespace {

namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace text = kavrin_desktop::text;
using namespace kavrin_desktop::editor::rich;
using kavrin_test::Harness;

std::size_t occurrences(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// The code points of a UTF-8 word, each as typed by a key of its own.
std::vector<std::string> letters(std::string_view word) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < word.size();) {
        std::size_t n = 1;
        while (i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80) ++n;
        out.emplace_back(word.substr(i, n));
        i += n;
    }
    return out;
}

std::string run_session(doc::DocFormat format, std::uint64_t seed, int steps) {
    // The starting file: the editing session's document written in the format and read back, as a file is opened.
    auto first = doc::write(kavrin_test::editing::document(2), format);
    if (!first) return "the starting file: " + first.error().display();
    auto opened = doc::read(*first, format);
    if (!opened) return "the starting file read back: " + opened.error().display();
    Harness h(std::move(*opened));
    h.size = ImVec2(1200, 1400);
    ImGui::GetIO().DisplaySize = h.size;
    h.settle();

    std::uint64_t x = seed | 1;
    auto below = [&](std::size_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return n == 0 ? 0 : static_cast<std::size_t>(x % n);
    };
    auto key = [&](int glfw, text::Modifiers mods = {}) {
        h.key(glfw, mods);
        h.frame();
    };
    const text::Modifiers command{.ctrl = true, .command = true};
    auto body_stories = [&] {
        std::vector<StoryId> out;
        for (const StoryId& s : h.editor.stories())
            if (std::holds_alternative<StoryId::Flow>(s.kind) || std::holds_alternative<StoryId::Cell>(s.kind))
                out.push_back(s);
        return out;
    };
    auto place = [&](const StoryId& s, std::size_t from, std::size_t to) {
        h.editor.select_request = StorySelection{s, from, to};
        h.frame();
        h.frame();
    };
    auto random_range = [&](const StoryId& s) {
        const std::size_t len = edit::count_chars(h.editor.story_text(s));
        const std::size_t from = below(len + 1);
        return std::pair{from, std::min(len, from + below(40))};
    };

    // The caret stands between two letters of a word.
    auto inside_word = [&] {
        if (!h.editor.focus) return false;
        const std::vector<char32_t> cs = kavrin_desktop::text::decode_chars(h.editor.story_text(*h.editor.focus));
        const std::size_t at = h.editor.selection.first;
        auto letter = [](char32_t c) { return c != U' ' && c != U'\n' && c != U'\t'; };
        return at > 0 && at < cs.size() && letter(cs[at - 1]) && letter(cs[at]);
    };
    std::vector<std::string> typed;  // every word typed, in order
    std::set<std::string> cut_away;  // words the last cut took, still to paste
    bool may_paste = false;
    std::ostringstream log;
    auto counts = [&](const std::string& all) {
        std::map<std::string, std::size_t> out;
        for (const std::string& w : typed) out[w] = occurrences(all, w);
        return out;
    };
    auto text_now = [&] { return h.editor.document.plain_text(); };
    int saves = 0;
    for (int step = 0; step < steps; ++step) {
        const std::string before_text = text_now();
        const auto before = counts(before_text);
        const std::size_t what = below(20);
        bool deletes = false;
        const std::vector<StoryId> stories = body_stories();
        const StoryId s = stories[below(stories.size())];
        if (what <= 5) {
            // A word, Latin or Cyrillic, typed letter by letter after a space.
            // Numbers of four digits: a word a letter was taken from never reads as another.
            const std::string number = fmt::format("{:04}", typed.size());
            const std::string word = below(2) == 0 ? "kalima" + number + "q" : "сўз" + number + "ж";
            typed.push_back(word);
            log << step << ": type " << word << "; ";
            deletes = h.editor.selection.first != h.editor.selection.second;  // typed over the selection
            // Typed inside a word, it cuts that word in two: no loss of what was typed.
            deletes = deletes || inside_word();
            const std::string story_before = h.editor.focus ? h.editor.story_text(*h.editor.focus) : "(no focus)";
            const std::string focus_before = h.editor.focus ? std::to_string(h.editor.focus->kind.index()) : "-";
            const ImGuiID active_before = ImGui::GetActiveID();
            h.ctx->input().text(" ");
            h.frame();
            for (const std::string& l : letters(word)) {
                h.ctx->input().text(l);
                h.frame();
            }
            may_paste = false;
            if (occurrences(text_now(), word) != 1) {
                const std::string story = h.editor.focus ? h.editor.story_text(*h.editor.focus) : std::string("(no focus)");
                return log.str() + "\nfocus kind " + focus_before + " active " + std::to_string(active_before) +
                       " story before \"" + story_before.substr(0, 200) + "\"" + "\nthe typed word is " + std::to_string(occurrences(text_now(), word)) +
                       " times in the text, " + std::to_string(occurrences(story, word)) + " in the focused story \"" +
                       story.substr(0, 300) + "\"";
            }
        } else if (what <= 7) {
            const std::size_t at = below(edit::count_chars(h.editor.story_text(s)) + 1);
            log << step << ": caret " << at << "; ";
            place(s, at, at);
        } else if (what == 8) {
            // A click on a row of a story in view.
            const auto& shown = h.editor.frame.shown;
            if (shown.empty()) continue;
            const ShownStory& story = shown[below(shown.size())];
            if (story.galley->rows.empty()) continue;
            ImRect row = story.galley->rows[below(story.galley->rows.size())].rect;
            row.Translate(story.text_pos);
            // Laid out is not seen: a row scrolled out of the window takes no click.
            if (row.Min.y < 0.0f || row.Max.y > h.size.y) continue;
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(row.Min.x + static_cast<float>(below(static_cast<std::size_t>(row.GetWidth()) + 40)),
                                 row.GetCenter().y);
            // Nor is a row under the ruler, above the pages' scrolled view.
            h.frame();
            if (!GImGui->HoveredWindow || !GImGui->HoveredWindow->ParentWindow) continue;
            log << step << ": click; ";
            io.MouseDown[0] = true;
            h.frame();
            io.MouseDown[0] = false;
            h.frame();
            h.frame();  // a caret asked for beside the text is placed the frame after
            if (ImGui::GetActiveID() == 0) return log.str() + "\nthe click on a row left no story focused";
        } else if (what == 9) {
            log << step << ": enter; ";
            key(GLFW_KEY_ENTER);
            deletes = true;  // over a selection
        } else if (what == 10 || what == 11) {
            log << step << (what == 10 ? ": backspace; " : ": delete; ");
            key(what == 10 ? GLFW_KEY_BACKSPACE : GLFW_KEY_DELETE);
            deletes = true;
        } else if (what == 12) {
            const auto [from, to] = random_range(s);
            log << step << ": select " << from << ".." << to << " and type over it; ";
            place(s, from, to);
            h.ctx->input().text("z");
            h.frame();
            deletes = true;
        } else if (what == 13) {
            const auto [from, to] = random_range(s);
            log << step << ": cut " << from << ".." << to << "; ";
            place(s, from, to);
            key(GLFW_KEY_X, command);
            deletes = true;
            may_paste = from < to;
        } else if (what == 14) {
            if (!may_paste) continue;
            const std::size_t at = below(edit::count_chars(h.editor.story_text(s)) + 1);
            log << step << ": paste at " << at << "; ";
            place(s, at, at);
            deletes = inside_word();  // what is pasted there cuts that word in two
            key(GLFW_KEY_V, command);
            may_paste = false;  // pasted once: the words are back
        } else if (what == 15) {
            const auto [from, to] = random_range(s);
            log << step << ": bold " << from << ".." << to << "; ";
            place(s, from, to);
            h.editor.apply(Command::Bold{});
            h.frame();
        } else if (what == 16) {
            log << step << ": list; ";
            h.editor.apply(Command::List{below(2) == 0 ? std::optional(doc::ListKind::Bullet) : std::nullopt});
            h.frame();
        } else if (what <= 18) {
            log << step << (what == 17 ? ": undo; " : ": redo; ");
            key(what == 17 ? GLFW_KEY_Z : GLFW_KEY_Y, command);
            deletes = true;
            may_paste = false;  // what a cut took may be back: a paste would bring it twice
        } else {
            // A save, read back: the words the editor holds, each as often.
            ++saves;
            log << step << ": save; ";
            auto saved = doc::write(h.editor.document_to_save(), format);
            if (!saved) return log.str() + "\nthe save failed: " + saved.error().display();
            auto back = doc::read(*saved, format);
            if (!back) return log.str() + "\nthe save does not read back: " + back.error().display();
            const auto held = counts(text_now());
            const auto in_file = counts(back->plain_text());
            for (const auto& [w, n] : held)
                if (in_file.at(w) != n)
                    return log.str() + "\nsave " + std::to_string(saves) + ": \"" + w + "\" is " + std::to_string(n) +
                           " times in the editor, " + std::to_string(in_file.at(w)) + " in the file";
        }
        h.settle();
        const auto after = counts(text_now());
        for (const auto& [w, n] : after) {
            if (n > 1) return log.str() + "\n\"" + w + "\" is there " + std::to_string(n) + " times";
            if (!deletes && before.count(w) && before.at(w) > n) {
                const std::size_t at = before_text.find(w);
                const std::size_t from = at > 80 ? at - 80 : 0;
                return log.str() + "\n\"" + w + "\" was lost by that step: before \"" + before_text.substr(from, 200) +
                       "\" after \"" + text_now().substr(from, 200) + "\"";
            }
        }
    }
    // The last save holds every word the editor still holds.
    auto saved = doc::write(h.editor.document_to_save(), format);
    if (!saved) return log.str() + "\nthe last save failed";
    auto back = doc::read(*saved, format);
    if (!back) return log.str() + "\nthe last save does not read back";
    const auto held = counts(text_now());
    const auto in_file = counts(back->plain_text());
    std::size_t kept = 0;
    for (const auto& [w, n] : held) {
        if (in_file.at(w) != n) return log.str() + "\nthe last save: \"" + w + "\" differs";
        kept += n;
    }
    if (typed.size() < static_cast<std::size_t>(steps) / 6 || kept == 0 || saves == 0)
        return log.str() + "\nthe run typed or saved too little to tell";
    return {};
}

TEST(TypedWords, EveryTypedWordIsInTheSaveAsOftenAsInTheEditor) {
    const std::pair<doc::DocFormat, const char*> formats[] = {
        {doc::DocFormat::Docx, "docx"}, {doc::DocFormat::Odt, "odt"}, {doc::DocFormat::Rtf, "rtf"}};
    for (const auto& [format, name] : formats) {
        for (const std::uint64_t seed : {0x51EDull, 0xC0FFEEull}) {
            SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
            const std::string failure = run_session(format, seed, 450);
            EXPECT_TRUE(failure.empty()) << failure;
        }
    }
}

}  // namespace
