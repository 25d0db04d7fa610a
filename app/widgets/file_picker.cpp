/*
 * Builds the native dialogs' filters from file kinds, passes requests to the one installed
 * chooser, and draws the widgets that edit a caller's list of paths. The pick and save functions
 * describe the dialog in a Dialog value, so the code behind the chooser needs no knowledge of
 * kinds. The list widgets own no files: they change the caller's vector in place and answer
 * whether it changed, and both framed lists share the same choosing step and the same row drawing.
 * The chooser is the only state kept between calls.
 */
#include "app/widgets/file_picker.h"

#include <algorithm>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"
#include "core/document/kind/kind.h"

namespace kavrin_desktop::widgets::file_picker {

namespace {

// The slot is a function-local static, so it exists from the first call on, whichever function
// makes it. It starts out null, and chooser() fills it when a dialog is first needed.
std::unique_ptr<Chooser>& installed() {
    static std::unique_ptr<Chooser> current;
    return current;
}

// Labels follow the order of the kinds, with a middle dot in UTF-8 between two of them. The
// separator is added ahead of a label once the text is not empty, so none leads or trails, and no
// kinds give an empty string.
std::string join_labels(const i18n::I18n& i18n, std::span<const files::FileKind> kinds) {
    std::string out;
    for (files::FileKind kind : kinds) {
        if (!out.empty()) out += " \xC2\xB7 ";
        out += i18n.t(files::label_key(kind));
    }
    return out;
}

// The click of a list's choose button: several files appended, or the list replaced by one.
bool choose_into(const i18n::I18n& i18n, std::vector<fs::path>& files, std::span<const files::FileKind> kinds,
                 bool multiple) {
    std::vector<fs::path> chosen = pick_files(i18n, kinds, multiple);
    // A cancelled dialog gives no paths. Leaving here keeps the present list, which matters most
    // in the single-file case, where the list would otherwise be replaced.
    if (chosen.empty()) return false;
    if (multiple) {
        // New paths go behind the existing ones, and a file chosen a second time gets a second
        // row.
        files.insert(files.end(), std::make_move_iterator(chosen.begin()), std::make_move_iterator(chosen.end()));
    } else {
        files.assign(1, std::move(chosen.front()));
    }
    return true;
}

BoxStyle list_box() { return BoxStyle{10.0f, 18.0f, theme::window_fill(), theme::outline(), 1.0f}; }

void glyph(std::string_view g, float size, ImVec4 colour) {
    theme::FontScope font(theme::font(theme::Family::Proportional, size));
    colored_text(colour, g);
}

}  // namespace

// The reference stays valid until the next install(), which destroys the chooser it points to, so
// callers fetch it anew for each dialog.
Chooser& chooser() {
    auto& current = installed();
    if (!current) current = gtk_chooser();
    return *current;
}

void install(std::unique_ptr<Chooser> replacement) { installed() = std::move(replacement); }

std::string glob(std::string_view extension) {
    std::string out = "*.";
    // Only ASCII letters become a bracketed pair; digits and other bytes are copied. For example
    // "mp3" gives "*.[mM][pP]3", and "7Z" gives "*.7[zZ]" because the letter is brought to lower
    // case first.
    for (char c : extension) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        const char upper = (lower >= 'a' && lower <= 'z') ? static_cast<char>(lower - 'a' + 'A') : lower;
        if (lower != upper) {
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // A pattern character stands for itself.
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

Dialog dialog(const i18n::I18n& i18n, std::span<const files::FileKind> kinds) {
    Dialog d;
    for (files::FileKind kind : kinds) {
        Filter f{std::string(i18n.t(files::label_key(kind))), {}};
        for (std::string_view ext : files::extensions(kind)) f.extensions.emplace_back(ext);
        d.filters.push_back(std::move(f));
    }
    // The chooser opens on its first filter: every kind the screen takes, so a folder of
    // mixed files shows them all.
    if (d.filters.size() > 1) {
        // The combined filter keeps each extension once, in order of first appearance. Two kinds
        // listing {a, b} and {b, c} give three filters, the first holding {a, b, c}. With a single
        // kind the combined filter would only repeat it, so it is made from two kinds up.
        // save_file() relies on this position and this condition.
        Filter all{std::string(i18n.t("files.all_supported")), {}};
        for (const Filter& f : d.filters)
            for (const std::string& ext : f.extensions)
                if (std::find(all.extensions.begin(), all.extensions.end(), ext) == all.extensions.end())
                    all.extensions.push_back(ext);
        d.filters.insert(d.filters.begin(), std::move(all));
    }
    return d;
}

std::vector<fs::path> pick_files(const i18n::I18n& i18n, std::span<const files::FileKind> kinds, bool multiple) {
    std::vector<fs::path> chosen = chooser().open(dialog(i18n, kinds), multiple);
    // The header's contract is one file when `multiple` is false, and an installed chooser may
    // answer with more. The first one is kept.
    if (!multiple && chosen.size() > 1) chosen.resize(1);
    return chosen;
}

std::optional<fs::path> pick_folder(const fs::path& start) { return chooser().folder(start); }

std::optional<fs::path> pick_document(const i18n::I18n& i18n) {
    Dialog d;
    // One filter holds every extension the document model can open, so no combined filter is
    // needed as in dialog().
    d.filters.push_back(Filter{std::string(i18n.t("files.documents")), kavrin_core::document::kind::open_extensions()});
    std::vector<fs::path> chosen = chooser().open(d, false);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::optional<fs::path> save_file(const i18n::I18n& i18n, std::span<const files::FileKind> kinds,
                                  const fs::path& suggested) {
    // Two kinds come back from dialog() as three filters and lose the leading one here. One kind
    // comes back as one filter, which must stay, hence the size test below.
    Dialog d = dialog(i18n, kinds);
    // A file is saved as one kind: the save dialog lists the kinds alone.
    if (d.filters.size() > 1) d.filters.erase(d.filters.begin());
    // A bare name such as "report.pdf" has no parent folder. The start is then left unset, and the
    // dialog opens wherever the chooser decides.
    if (!suggested.parent_path().empty()) d.start = suggested.parent_path();
    d.file_name = files::file_name(suggested);
    return chooser().save(d);
}

std::vector<fs::path> accepted(std::vector<fs::path> paths, std::span<const files::FileKind> kinds) {
    // Works on the by-value copy, so the caller's own list is untouched unless it moved it in. An
    // empty result means that no path was of a wanted kind.
    std::erase_if(paths, [&](const fs::path& p) { return !files::is_any(p, kinds); });
    return paths;
}

bool file_list(const i18n::I18n& i18n, std::vector<fs::path>& files, std::span<const files::FileKind> kinds,
               bool multiple) {
    bool changed = false;
    framed(list_box(), 0.0f, [&] {
        // Left edge and width are read once, before anything is drawn, because every item below is
        // centred in the same span while the cursor moves on.
        const float left = ImGui::GetCursorScreenPos().x;
        const float width = ImGui::GetContentRegionAvail().x;
        ImFont* icon_font = theme::font(theme::Family::Proportional, 40.0f);
        centre_next(left, width, icon_font->CalcTextSizeA(icon_font->FontSize, FLT_MAX, 0, icons::kFileArrowUp).x);
        glyph(icons::kFileArrowUp, 40.0f, theme::accent());
        const std::string_view label = i18n.t(multiple ? "files.choose_many" : "files.choose_one");
        ImFont* button_font = theme::strong_font(15.0f);
        // The button has to be placed before it is drawn, so its width is worked out here from the
        // label in the button's font plus the padding on both sides, with 120 as the least. The
        // label is a string_view, so its end is passed instead of counting on a terminating zero.
        const float button_width =
            std::max(120.0f, button_font->CalcTextSizeA(button_font->FontSize, FLT_MAX, 0, label.data(),
                                                        label.data() + label.size())
                                     .x +
                                 ImGui::GetStyle().FramePadding.x * 2);
        centre_next(left, width, button_width);
        if (primary_button(label, true).clicked) changed = choose_into(i18n, files, kinds, multiple);
        ImFont* weak = theme::font(theme::Family::Proportional, theme::kBody);
        centred_text(i18n.t("files.or_drop"), weak, theme::text_weak(), left, width);
        ImFont* small = theme::font(theme::Family::Proportional, theme::kSmall);
        centred_text(join_labels(i18n, kinds), small, theme::text_weak(), left, width);
    });
    if (!files.empty()) {
        gap(12.0f);
        // list_rows() stands on the left of the || on purpose: the other way round, a change made
        // by the choose button would skip it and the rows would be missing for that frame.
        changed = list_rows(files, multiple) || changed;
    }
    return changed;
}

bool compact_list(const i18n::I18n& i18n, std::vector<fs::path>& files, std::span<const files::FileKind> kinds,
                  bool multiple, const std::function<fs::path(const fs::path&)>& shown) {
    bool changed = false;
    framed(list_box(), 0.0f, [&] {
        // The rows are drawn first, so a removal and the button's result both end up in `changed`.
        // If the last row is removed, the button is still drawn in this frame.
        changed = list_rows(files, multiple, shown);
        gap(4.0f);
        const std::string text = glyph_label(icons::kPlus, i18n.t(multiple ? "files.add_more" : "files.replace"));
        // As in file_list(), the call comes before the || so that an earlier change cannot keep
        // the dialog from opening.
        if (ImGui::Button(text.c_str())) changed = choose_into(i18n, files, kinds, multiple) || changed;
    });
    return changed;
}

// Draws all rows first and edits the list afterwards. A click is only noted as an operation and a
// row index, since erasing or swapping inside the loop would shift the rows still to be drawn. At
// most one operation is applied per call.
bool list_rows(std::vector<fs::path>& files, bool multiple, const std::function<fs::path(const fs::path&)>& shown) {
    if (files.empty()) return false;
    enum class Op { None, Up, Down, Remove };
    Op op = Op::None;
    std::size_t at = 0;
    const std::size_t n = files.size();
    const float height = ImGui::GetFrameHeight();
    const float small = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2;
    for (std::size_t i = 0; i < n; ++i) {
        // Every row has buttons with the same glyphs, so the row index in the ID is what tells
        // them apart.
        ImGui::PushID(static_cast<int>(i));
        const float top = ImGui::GetCursorPosY();
        const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
        {
            theme::FontScope font(theme::font(theme::Family::Proportional, 20.0f));
            ImGui::SetCursorPosY(top + (height - ImGui::GetFontSize()) / 2);
            ImGui::TextUnformatted(icons::kFile);
        }
        ImGui::SameLine();
        ImGui::SetCursorPosY(top + (height - ImGui::GetFontSize()) / 2);
        // Only the displayed name and the tooltip go through `shown`; the operations act on the
        // path that is really stored.
        const fs::path named = shown ? shown(files[i]) : files[i];
        const std::string name = files::file_name(named);
        ImGui::TextUnformatted(name.c_str());
        if (ImGui::IsItemHovered()) widgets::tooltip(named.string());

        // From the right: remove, then move down and move up.
        float x = right - small;
        // Places one square button at `x`, centred in the row's height, then moves `x` left by its
        // width and half the item spacing. The calls therefore run from right to left.
        auto button = [&](const char* g, bool enabled, Op what) {
            ImGui::SameLine();
            ImGui::SetCursorPos(ImVec2(x, top + (height - small) / 2));
            ImGui::BeginDisabled(!enabled);
            if (sized_tool_button(g, "", false, small, small, theme::kBody).clicked && enabled) {
                op = what;
                at = i;
            }
            ImGui::EndDisabled();
            x -= small + ImGui::GetStyle().ItemSpacing.x / 2;
        };
        button(icons::kX, true, Op::Remove);
        if (multiple && n > 1) {
            // The first row cannot go up nor the last one down. Those buttons are disabled, which
            // is what keeps at - 1 and at + 1 within the list in the swaps below.
            button(icons::kArrowDown, i + 1 < n, Op::Down);
            button(icons::kArrowUp, i > 0, Op::Up);
        }
        ImGui::SetCursorPosY(top + height + ImGui::GetStyle().ItemSpacing.y);
        ImGui::PopID();
    }
    switch (op) {
        case Op::None: return false;
        case Op::Up: std::swap(files[at - 1], files[at]); break;
        case Op::Down: std::swap(files[at], files[at + 1]); break;
        case Op::Remove: files.erase(files.begin() + static_cast<std::ptrdiff_t>(at)); break;
    }
    return true;
}

// Answers a folder only in the frame in which the button was clicked and `pick` returned one. The
// caller stores it, because the row draws whatever `folder` it is given.
std::optional<fs::path> output_row(const i18n::I18n& i18n, std::string_view label_key, const fs::path& folder,
                                   const std::function<std::optional<fs::path>()>& pick) {
    std::optional<fs::path> out;
    const std::string_view label = i18n.t(label_key);
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    // The label key scopes the change button's ID, so two such rows with different keys can stand
    // on one screen although their buttons have the same text.
    ImGui::PushID(label_key.data(), label_key.data() + label_key.size());
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    {
        theme::FontScope font(theme::font(theme::Family::Proportional, 18.0f));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(icons::kFolder);
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string shown = folder.string();
    ImGui::TextUnformatted(shown.c_str());
    const std::string change(i18n.t("files.change"));
    const float button = ImGui::CalcTextSize(change.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    same_line_at(right - button);
    // An empty `pick` makes the button do nothing; calling an empty std::function would throw.
    if (ImGui::Button(change.c_str()) && pick) out = pick();
    ImGui::PopID();
    return out;
}

}  // namespace kavrin_desktop::widgets::file_picker
