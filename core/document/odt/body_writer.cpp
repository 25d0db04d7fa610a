// The body walk: paragraphs, lists, tables, page breaks, rules and preserved
// blocks, in the order of the model.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/document/list_numbering.h"
#include "core/document/numbers.h"
#include "core/document/odt/reader.h"
#include "core/document/odt/writer.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

using Slots = std::array<std::optional<ListKind>, 10>;

// Levels past the tenth share the last slot, so a level of 12 gives 9. The per-level arrays below
// have ten places, and indexing them with the raw level could run past their end.
std::size_t slot_of(std::uint8_t level) { return std::min<std::size_t>(level, 9); }

// A numbered level drawing what the editor draws for its label: the text before
// the first number, the numbers from the first level shown down to this one
// joined by full stops, the text after the last. Without a label, the level's own
// number in the built-in format and a full stop.
void set_label(Element& level, const std::optional<ListLabel>& label, std::size_t at) {
    // A label whose `formats` has no entry for this level is treated like a missing one. The early
    // return also leaves out text:display-levels, so the level shows its own number alone.
    if (!label || at >= label->formats.size()) {
        level.set_attr("style:num-suffix", ".");
        level.set_attr("style:num-format", num_format_name(default_number_format(at)));
        return;
    }
    const std::string& text = label->text;
    // In a label's text the bytes 1 to 9 are places for numbers, and the byte's value is the
    // one-based level whose number goes there. Any other byte is literal text.
    auto is_number = [](char c) { return c >= 1 && c <= 9; };
    const auto first = std::ranges::find_if(text, is_number);
    // A label without a number place still needs an empty style:num-format: the text goes out
    // whole as the prefix, and no number is drawn after it.
    if (first == text.end()) {
        if (!text.empty()) level.set_attr("style:num-prefix", text);
        level.set_attr("style:num-format", "");
        return;
    }
    // The reverse search's base() points one past the last number place, so the suffix starts
    // right behind it. For "(", byte 1, ".", byte 2, ")" the prefix is "(" and the suffix ")";
    // what stands between the two places is not written, as the format has no attribute for it
    // here.
    const auto last = std::find_if(text.rbegin(), text.rend(), is_number).base();
    const std::string prefix(text.begin(), first), suffix(last, text.end());
    if (!prefix.empty()) level.set_attr("style:num-prefix", prefix);
    if (!suffix.empty()) level.set_attr("style:num-suffix", suffix);
    level.set_attr("style:num-format", num_format_name(label->formats[at]));
    // The byte is one-based and `at` is zero-based. On the third level (`at` 2) a label starting
    // with byte 1 gives `top` 0 and 3 levels shown; one starting with byte 3 gives `top` 2, and
    // the attribute is left out because a single level is what a reader assumes.
    const std::size_t top = static_cast<std::size_t>(*first - 1);
    if (top < at) level.set_attr("text:display-levels", std::to_string(at - top + 1));
}

// Our own list style for a list of these kinds, each numbered level labelled as
// `labels` has it and each bulleted one drawing its mark from `marks` (nameless:
// the caller names it).
Element generated_list_style(const ListKinds& kinds, const Labels& labels, const Marks& marks) {
    Element style("text:list-style");
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The text of a level starts at x and its first line hangs back by 0.635 cm, which puts
        // the label at the text edge of the level above. The third level has x = 1.905cm and its
        // label at 1.27 cm.
        const std::string x = format_decimal(static_cast<float>(i + 1) * 0.635f) + "cm";
        Element level;
        if (kinds[i] == ListKind::Numbered) {
            level = Element("text:list-level-style-number");
            set_label(level, labels[i], i);
            level.set_attr("text:level", std::to_string(i + 1));
        } else {
            level = Element("text:list-level-style-bullet")
                        .with_attr("text:bullet-char", marks[i] ? std::string_view(*marks[i]) : default_bullet(i))
                        .with_attr("text:level", std::to_string(i + 1));
        }
        level.push(Element("style:list-level-properties")
                       .with_attr("text:list-level-position-and-space-mode", "label-alignment")
                       .with_child(Element("style:list-level-label-alignment")
                                       .with_attr("text:label-followed-by", "listtab")
                                       .with_attr("text:list-tab-stop-position", x)
                                       .with_attr("fo:text-indent", "-0.635cm")
                                       .with_attr("fo:margin-left", x)));
        style.push(std::move(level));
    }
    return style;
}

}  // namespace

// Turns the flat run of items into nested lists by recursion. An item at `depth` opens a
// text:list-item, and the deeper items right after it become one inner list within that same
// list-item. Levels 0, 1, 1, 0 give two outer items, the first holding its paragraph and an inner
// list of two. Each pass takes a paragraph or a deeper run, so the loop moves on every time.
Element build_list(std::span<const Nested> items, std::uint8_t depth) {
    Element list("text:list");
    std::size_t i = 0;
    while (i < items.size()) {
        Element item("text:list-item");
        // When a run begins deeper than `depth`, this is skipped and the list-item holds just the
        // inner list. A lone item at level 2 is thus wrapped in two list-items without a paragraph
        // before its own, which keeps its level on reading.
        if (items[i].level <= depth) {
            if (items[i].start) item.set_attr("text:start-value", std::to_string(*items[i].start));
            item.push(items[i].paragraph);
            ++i;
        }
        std::size_t j = i;
        while (j < items.size() && items[j].level > depth) ++j;
        if (i < j) {
            const auto inner_items = items.subspan(i, j - i);
            // The inner call sees items deeper than `depth` alone, so its own depth is one more. A
            // level style is put on the inner list when the run's front item sits exactly at that
            // depth; the style of a deeper front item belongs to a list further in.
            Element inner = build_list(inner_items, static_cast<std::uint8_t>(depth + 1));
            // An inner list without a style of its own shows the outer style's level, which the
            // source may not define: a nested bulleted list would come back numbered.
            if (inner_items.front().level == depth + 1 && inner_items.front().level_style)
                inner.set_attr("text:style-name", *inner_items.front().level_style);
            item.push(std::move(inner));
        }
        list.push(std::move(item));
        i = j;
    }
    return list;
}

// Registers the generated style with the current part and returns the name the list should carry.
// The style has to be nameless when its key is taken, so that equal styles compare equal whatever
// they end up being called.
std::string Writer::own_list_style(const ListKinds& kinds, const Labels& labels, const Marks& marks) {
    Element style = generated_list_style(kinds, labels, marks);
    PartStyles& part = current_part();
    const std::string name = generated_list_name(kinds);
    // The built-in labels go by the name a reading takes for ours, dropping it with the
    // list. Labels of its own, or that name already taken by another style, give a
    // name of its own, which a reading keeps with the list.
    const bool built_in = std::ranges::none_of(labels, [](const auto& l) { return l.has_value(); }) &&
                          std::ranges::none_of(marks, [](const auto& m) { return m.has_value(); });
    // The order of the tests below matters: the shared name is claimed in `used_names` only once
    // the style is known to be built-in and new to this part. Claiming it earlier would use the
    // name up for a style that is then registered under another one.
    std::string key = style_key(style);
    if (!built_in || part.keys.contains(key) || !used_names.insert(name).second)
        return register_style(std::move(style), name + "-");
    // The name goes in front of the other attributes after the key was taken. The sheet gets the
    // style before it is moved into the part, and the key is stored so that the same style in this
    // part is recognised next time.
    style.attrs.insert(style.attrs.begin(), {"style:name", name});
    sheet.register_style(style, true);
    part.keys.emplace(std::move(key), name);
    part.styles.push_back(std::move(style));
    return name;
}

// Cuts one run of neighbouring list items into as many text:list elements as it needs and links
// those whose numbers run on. Items collect in `group` until one cannot share a list with the ones
// before it; `finish` then writes the group and clears the per-group state, while `counter` and
// `last_at` live on across the groups.
std::vector<Element> Writer::lists(std::vector<ListEntry> entries) {
    std::vector<Element> out;
    std::vector<LevelStarts> begans;  // of each list in `out`
    std::vector<ListEntry> group;
    Slots slots;
    Marks marks;  // what each level's bullets of the group draw
    // The run's numbers as the model counts them, on across the lists it is cut into:
    // a list whose first number goes on from another's goes on with that list.
    ListCounter counter;
    std::array<std::optional<std::size_t>, 10> last_at;  // per level, the list in `out` its last number is in
    // Two layers of optional tell three states apart: unset while the group has counted no number,
    // set but empty when its first number begins afresh, and set to an index into `out` when that
    // number follows on from an earlier list.
    std::optional<std::optional<std::size_t>> goes_on;    // the group's first number: the list it goes on with
    auto finish = [&] {
        std::optional<std::string> id;
        // The list to go on with needs an id to be named by. Its own xml:id comes first, then the
        // id it goes on with itself, so that a chain of lists points at one id; failing both, it
        // is given a new one.
        if (goes_on && *goes_on) {
            Element& before = out[**goes_on];
            if (auto own = before.qattr("xml:id")) {
                id = std::string(*own);
            } else if (auto continued = before.qattr("text:continue-list")) {
                id = std::string(*continued);
            } else {
                do id = fmt::format("{}{}", kOwnListId, list_ids.size() + 1);
                while (!list_ids.insert(*id).second);
                // The earlier list was written without an id, so `list_group` could not file its
                // starts. They are filed now from `begans`, since the list going on with it looks
                // them up by this id. `before` refers into `out` and must not be used after the
                // push below.
                before.attrs.insert(before.attrs.begin(), {"xml:id", *id});
                list_starts[*id] = begans[**goes_on];
            }
        }
        LevelStarts began;
        // `begans` grows in step with `out`, as both are indexed by the same list number. `group`
        // has been moved from, so it is cleared before it is filled again.
        out.push_back(list_group(std::move(group), slots, id, began));
        begans.push_back(began);
        group.clear();
        slots = Slots{};
        marks = Marks{};
        goes_on.reset();
    };
    for (ListEntry& entry : entries) {
        const std::size_t slot = slot_of(entry.level);
        // A list style has one kind and one mark for each level, so an item that needs another on
        // a level already in use must start a new list. An item on a level not used yet can join
        // whatever its kind.
        const bool other_kind = slots[slot] && *slots[slot] != entry.kind;
        const bool other_mark = slots[slot] && entry.kind == ListKind::Bullet && marks[slot] != entry.mark;
        const bool other_list = !group.empty() && group.front().list != entry.list;
        // A list of its own counts afresh where it is read; an inner level restarts anyway.
        const bool restarts = !group.empty() && entry.restart && entry.level == 0;
        // The old group has to be closed before the counter takes this item: `goes_on` still
        // describes that group here, and the count below sets it for the new one.
        if (other_kind || other_mark || other_list || restarts) finish();
        // The counts are read before `next` moves them on, since `before` must be the level's
        // number ahead of this item.
        const auto levels = counter.levels();
        const std::optional<std::size_t> before = entry.level < levels.size() ? levels[entry.level] : std::nullopt;
        const std::optional<std::size_t> number = counter.next(ListItem{entry.kind, entry.level, entry.start, entry.restart});
        if (number && !goes_on) {
            // A list goes on when its first number is one more than the last on that level and
            // that last number is in a list already written. If list 0 ended at 3 and this item
            // counts 4, the new group goes on with list 0; if it counts 1, it stands alone.
            const bool on = before && *number == *before + 1 && last_at[slot] && *last_at[slot] < out.size();
            goes_on = on ? last_at[slot] : std::nullopt;
        }
        // The open group will be pushed at index out.size(), so that is already the list this
        // number is in.
        if (number) last_at[slot] = out.size();
        slots[slot] = entry.kind;
        marks[slot] = entry.mark;
        group.push_back(std::move(entry));
    }
    if (!group.empty()) finish();
    return out;
}

// Writes one group as a text:list. It takes the list shell the items were read with when that
// still fits, or a generated style when not, works out which items must state a start value, and
// lets `build_list` do the nesting. `group` must not be empty. `began` hands back the start in
// force on each level at the end, for a list that goes on with this one.
Element Writer::list_group(std::vector<ListEntry> group, const Slots& slots, const std::optional<std::string>& goes_on,
                           LevelStarts& began) {
    std::optional<Element> head;
    std::optional<std::string> list_id;  // of the list this one is or goes on with
    if (const auto& shell = group.front().list) {
        auto style = shell->attr("style-name");
        auto known = style ? sheet.lists.find(std::string(*style)) : sheet.lists.end();
        // The kind an item would have under the source styles: its own level style decides if it
        // has one, else the style of the shell. An unknown style, or one without this level, gives
        // nothing and so matches no item.
        auto kind_at = [&](const ListEntry& e) -> std::optional<ListKind> {
            auto own = e.level_style ? sheet.lists.find(*e.level_style) : known;
            if (own == sheet.lists.end()) return std::nullopt;
            return own->second[slot_of(e.level)];
        };
        // One item whose kind differs from its source style is enough to give up the shell,
        // because the kept style would draw that item wrongly.
        if (known != sheet.lists.end() &&
            std::ranges::all_of(group, [&](const ListEntry& e) { return kind_at(e) == e.kind; })) {
            head = *shell;
            if (auto id = head->qattr("xml:id")) {
                const std::string value(*id);
                // An xml:id may occur once in a document. When one source list is written in
                // several pieces, the first keeps the id and a later one turns it into
                // text:continue-list, so its numbers follow on. Either way `list_id` is the id the
                // starts are filed under.
                if (list_ids.contains(value)) {
                    std::erase_if(head->attrs, [](const auto& a) { return a.first == "xml:id"; });
                    head->set_attr("text:continue-list", value);
                } else {
                    list_ids.insert(value);
                }
                list_id = value;
            } else if (auto continued = head->attr("continue-list")) {
                list_id = std::string(*continued);
            }
        }
    }
    const bool generated = !head;
    if (!head) {
        for (ListEntry& e : group) e.level_style.reset();  // the generated style covers every level
        ListKinds kinds;
        // Levels the group does not use still need a kind, and get bullets.
        for (std::size_t i = 0; i < kinds.size(); ++i) kinds[i] = slots[i].value_or(ListKind::Bullet);
        // Each level labelled as its first numbered item is.
        Labels labels;
        std::array<bool, 10> seen{};
        for (const ListEntry& e : group) {
            // The level's first numbered item settles its label even if it has none or the default
            // one; labels of later items there are passed over. Leaving a default label empty lets
            // `own_list_style` see the style as built-in.
            const std::size_t slot = slot_of(e.level);
            if (e.kind != ListKind::Numbered || seen[slot]) continue;
            seen[slot] = true;
            if (e.label && !is_default_label(*e.label, slot)) labels[slot] = e.label;
        }
        Marks marks;
        for (const ListEntry& e : group) {
            auto& mark = marks[slot_of(e.level)];
            // Unlike labels, a mark is taken from the first bulleted item that has one. Without
            // any, the level draws its default bullet.
            if (!mark && e.kind == ListKind::Bullet && kinds[slot_of(e.level)] == ListKind::Bullet) mark = e.mark;
        }
        head = Element("text:list").with_attr("text:style-name", own_list_style(kinds, labels, marks));
    }
    // A list the file marks as going on with another, whose first number here counts
    // afresh, says that number.
    const bool marked_on = head->attr("continue-list") || head->attr("continue-numbering") == "true";
    const bool afresh = !goes_on && marked_on;
    // The count found by `lists` overrides what the shell says. text:continue-numbering is removed
    // so that text:continue-list alone names the list to follow. Where the shell already points at
    // that list, nothing changes.
    if (goes_on && list_id != goes_on) {
        std::erase_if(head->attrs, [](const auto& a) { return a.first == "text:continue-numbering"; });
        head->set_attr("text:continue-list", *goes_on);
        list_id = goes_on;
    }
    // The number a level's style starts it at: none for our own.
    const std::optional<std::string_view> head_style = generated ? std::nullopt : head->attr("style-name");
    auto style_start = [&](const ListEntry& e, std::size_t slot) -> std::optional<std::uint32_t> {
        // The item's own level style is asked before the list's style, in the same order as for
        // its kind above. No style, or one without recorded starts, means no start is known.
        const std::optional<std::string_view> style = e.level_style ? std::optional<std::string_view>(*e.level_style) : head_style;
        if (!style) return std::nullopt;
        auto it = sheet.list_starts.find(std::string(*style));
        return it == sheet.list_starts.end() ? std::nullopt : it->second[slot];
    };
    // An item says where its level counts from when its style would not: the first
    // item a level counts, and an item starting the count again, as the editor counts.
    // A list going on with another goes on with its counts.
    began = list_id && list_starts.contains(*list_id) ? list_starts[*list_id] : LevelStarts{};
    std::vector<Nested> items;
    items.reserve(group.size());
    bool first_number = true;
    for (ListEntry& e : group) {
        const std::size_t slot = slot_of(e.level);
        // An item ends the counts of the levels below it. With levels 0, 1, 0, 1 the second inner
        // item is again the first its level counts, and is checked against the style's start anew.
        // On the last slot the range is empty.
        std::fill(began.begin() + static_cast<std::ptrdiff_t>(slot) + 1, began.end(), std::nullopt);
        std::optional<std::uint32_t> start;
        // The exchange comes after the test of the kind and before `afresh`, so bulleted items do
        // not use the flag up and the first numbered one does in either case. The number is
        // written even where it is 1, since the list is marked as going on and would otherwise
        // count from the other list.
        if (e.kind == ListKind::Numbered && std::exchange(first_number, false) && afresh) {
            start = e.start.value_or(1);
            began[slot] = e.start;
        } else if (e.kind == ListKind::Numbered && !began[slot]) {
            // A level that begins says its start only when the style would give another. An item
            // without a start under a style starting at 5 gets 1; an item starting at 5 under that
            // style gets nothing.
            if (e.start != style_start(e, slot)) start = e.start.value_or(1);
            began[slot] = e.start;
        } else if (e.kind == ListKind::Numbered && e.start && e.start != *began[slot]) {
            start = e.start;
            began[slot] = e.start;
        }
        items.push_back(Nested{static_cast<std::uint8_t>(slot), std::move(e.paragraph), std::move(e.level_style), start});
    }
    // Filed for a later list that goes on under the same id, which begins with these starts in
    // place of empty ones.
    if (list_id) list_starts[*list_id] = began;
    Element list = build_list(items, 0);
    // `build_list` leaves the outermost list without attributes, so those of the shell or the
    // generated head can be moved over whole: style name, id and continuation.
    list.attrs = std::move(head->attrs);
    return list;
}

// Sends paragraphs through `sequence`, so that lists and sections inside a table cell are handled
// as in the body. The items hold pointers into `list`, which has to stay unchanged until the call
// returns.
Result<std::vector<Element>> Writer::paragraphs(const std::vector<Paragraph>& list) {
    std::vector<Item> items;
    items.reserve(list.size());
    for (const Paragraph& p : list) items.push_back(Item{&p});
    return sequence(items);
}

namespace {

// Written blocks with the section shells each was read inside (outermost first).
using Sectioned = std::vector<std::pair<Element, std::vector<Element>>>;

// Blocks [from, to) with each run of neighbours read inside the same section put
// back inside it, at every depth.
std::vector<Element> wrap_sections(Sectioned& items, std::size_t from, std::size_t to, std::size_t depth) {
    std::vector<Element> out;
    for (std::size_t i = from; i < to;) {
        const std::vector<Element>& chain = items[i].second;
        if (chain.size() <= depth) {
            out.push_back(std::move(items[i].first));
            ++i;
            continue;
        }
        // Shells are compared by their XML text, so two sections count as one when their markup is
        // identical and they are next to each other.
        const std::string key = chain[depth].to_xml();
        std::size_t j = i + 1;
        while (j < to && items[j].second.size() > depth && items[j].second[depth].to_xml() == key) ++j;
        Element section = chain[depth];
        for (Element& e : wrap_sections(items, i, j, depth + 1)) section.push(std::move(e));
        out.push_back(std::move(section));
        i = j;
    }
    return out;
}

}  // namespace

// Writes a row of blocks in order. List paragraphs wait in `pending` until something else comes,
// because `lists` needs the whole run to number and cut it; every other block first calls `flush`,
// which keeps the order. Each written block is stored with its section chain, and `wrap_sections`
// rebuilds the sections at the end.
Result<std::vector<Element>> Writer::sequence(const std::vector<Item>& items) {
    const BreakFlags flags = break_flags(items);
    // The body's own: the cells and bands written inside it open no section.
    const std::map<std::size_t, Opening> opens = std::exchange(openings, {});
    Sectioned written;
    std::vector<Element> chain;  // of the item being written
    std::vector<Element> pending_chain;
    // Pairs each block pushed with a copy of `chain` as it stands at that moment, so `chain` must
    // be set before the push.
    struct Sink {
        Sectioned& into;
        const std::vector<Element>& chain;
        void push_back(Element e) { into.emplace_back(std::move(e), chain); }
    } out{written, chain};
    std::vector<ListEntry> pending;
    // Goes round `out` on purpose: by the time a list run is written, `chain` already belongs to
    // the block after it, so the run uses the chain saved when it began.
    auto flush = [&] {
        if (pending.empty()) return;
        for (Element& e : lists(std::move(pending))) written.emplace_back(std::move(e), pending_chain);
        pending.clear();
    };
    // The section shells an item was read inside: tables, rules and kept blocks hold
    // them in their markup.
    auto sections_of = [&](const Item& item) -> std::vector<Element> {
        auto kept_chain = [&](const Boxed<Native>& native) {
            auto source = package::parse_native(native, DocFormat::Odt, write_back);
            return source ? take_sections(*source) : std::vector<Element>{};
        };
        if (auto* p = std::get_if<const Paragraph*>(&item.value)) return paragraph_native(**p).sections;
        if (auto* t = std::get_if<const Table*>(&item.value)) return kept_chain((*t)->native);
        if (auto* r = std::get_if<Rule>(&item.value)) return kept_chain(r->native);
        if (auto* n = std::get_if<const Native*>(&item.value)) {
            auto kept = package::parse_native(**n, DocFormat::Odt, write_back);
            return kept ? take_sections(*kept) : std::vector<Element>{};
        }
        // A page break has no markup of its own to take sections from; `sections_around` works
        // them out from its neighbours.
        return {};
    };
    // The sections a page break standing alone stays in: those the blocks on both
    // sides of it share.
    auto sections_around = [&](std::size_t at) -> std::vector<Element> {
        auto is_break = [&](std::size_t k) { return std::holds_alternative<PageBreak>(items[k].value); };
        // Steps over adjoining page breaks on both sides to reach real blocks. A break with none
        // on one side lies in no section.
        std::size_t before = at, after = at + 1;
        while (before > 0 && is_break(before - 1)) --before;
        while (after < items.size() && is_break(after)) ++after;
        if (before == 0 || after == items.size()) return {};
        std::vector<Element> shared = sections_of(items[before - 1]);
        const std::vector<Element> next = sections_of(items[after]);
        // Keeps the common outer part of both chains: [A, B] before and [A, C] after leave [A], so
        // the break does not split A in two.
        std::size_t depth = 0;
        while (depth < shared.size() && depth < next.size() && shared[depth].to_xml() == next[depth].to_xml()) ++depth;
        shared.resize(depth);
        return shared;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& value = items[i].value;
        chain.clear();
        // Kept blocks set their chain further down, where they are parsed anyway, and page breaks
        // when they turn out to stand alone.
        if (!std::holds_alternative<const Native*>(value) && !std::holds_alternative<PageBreak>(value))
            chain = sections_of(items[i]);
        if (auto* p = std::get_if<const Paragraph*>(&value)) {
            const Paragraph& para = **p;
            // Gives the paragraph writer the formats on either side. A neighbour that is not a
            // paragraph, or lies beyond the ends, counts as none.
            const auto format_at = [&](std::size_t k) -> const ParagraphFormat* {
                const auto* q = k < items.size() ? std::get_if<const Paragraph*>(&items[k].value) : nullptr;
                return q ? &(*q)->format : nullptr;
            };
            set_beside(i > 0 ? format_at(i - 1) : nullptr, format_at(i + 1));
            // Cleared for each paragraph, so an opening found for one is not applied to the next.
            opening_.reset();
            if (auto open = opens.find(i); open != opens.end()) opening_ = open->second;
            // A list paragraph for which `block_object` holds is written as an ordinary paragraph,
            // and it ends the list run before it.
            if (para.format.list && !block_object(para.runs)) {
                Element written_item = KV_TRY(paragraph(para, flags.before[i], flags.after[i]));
                std::optional<Element> shell = paragraph_native(para).list;
                std::optional<std::string> level_style;
                // The level style is read from the elements inside the shell, so this has to
                // happen before the shell is replaced by its shallow form. If several carry a
                // style name, the last one wins.
                if (shell) {
                    for (const Element& inner : shell->elements())
                        if (auto style = inner.attr("style-name")) level_style = std::string(*style);
                    shell = shell->shallow();
                }
                // A list running on into another section is cut there, each part in its own.
                if (!pending.empty() && pending_chain != chain) flush();
                if (pending.empty()) pending_chain = chain;
                const auto& label = para.format.list->label;
                // Set just for a bulleted item with a non-empty label other than the default.
                // Default bullets stay without a mark, so they share a list and draw the built-in
                // character.
                std::optional<std::string> mark;
                if (para.format.list->kind == ListKind::Bullet && label && !label->text.empty() &&
                    !is_default_label(*label, slot_of(para.format.list->level), ListKind::Bullet))
                    mark = label->text;
                pending.push_back(ListEntry{std::move(written_item), std::move(shell), std::move(level_style),
                                            para.format.list->kind, para.format.list->level, para.format.list->start,
                                            para.format.list->label, std::move(mark), para.format.list->restart});
                continue;
            }
            flush();
            out.push_back(KV_TRY(paragraph(para, flags.before[i], flags.after[i])));
            continue;
        }
        flush();
        if (auto* t = std::get_if<const Table*>(&value)) {
            out.push_back(KV_TRY(table(**t)));
        } else if (std::holds_alternative<PageBreak>(value)) {
            // A break that does not stand alone is carried by a paragraph through the `before` and
            // `after` flags; writing it here too would break the page twice. One standing alone
            // becomes an empty paragraph with a break before it.
            if (flags.standalone[i]) {
                chain = sections_around(i);
                out.push_back(KV_TRY(paragraph(Paragraph{}, true, false)));
            }
        } else if (std::holds_alternative<Rule>(value)) {
            // A rule is an empty paragraph with a bottom border.
            Element style = Element("style:style")
                                .with_attr("style:family", "paragraph")
                                .with_attr("style:parent-style-name", "Standard")
                                .with_child(Element("style:paragraph-properties")
                                                .with_attr("fo:border-bottom", "0.75pt solid #808080"));
            out.push_back(Element("text:p").with_attr("text:style-name", register_style(std::move(style), "KvRule")));
        } else if (auto* n = std::get_if<const Native*>(&value)) {
            const Native& native = **n;
            // A kept block that parses goes back as its own markup, taken out of its sections
            // first because `wrap_sections` adds them again. Otherwise its text is written as
            // plain paragraphs.
            if (auto kept = package::parse_native(native, DocFormat::Odt, write_back)) {
                chain = take_sections(*kept);
                out.push_back(std::move(*kept));
                continue;
            }
            if (shows_nothing_outside_html(native)) continue;
            std::string_view text = native.text;
            // One paragraph for each line: "a\nb" gives two, a newline at the end adds an empty
            // one, and an empty text still gives one.
            while (true) {
                const std::size_t end = text.find('\n');
                out.push_back(KV_TRY(paragraph(Paragraph::plain(std::string(text.substr(0, end))), false, false)));
                if (end == std::string_view::npos) break;
                text.remove_prefix(end + 1);
            }
        }
    }
    // A list that ends the sequence has no later block to flush it.
    flush();
    return wrap_sections(written, 0, written.size(), 0);
}

// One column element for each run of equal columns; a repeat count is written when it is above 1.
std::vector<Element> Writer::width_columns(const std::vector<std::pair<std::string, std::uint64_t>>& columns) const {
    std::vector<Element> out;
    for (const auto& [name, repeat] : columns) {
        Element column = Element("table:table-column").with_attr("table:style-name", name);
        if (repeat > 1) column.set_attr("table:number-columns-repeated", std::to_string(repeat));
        out.push_back(std::move(column));
    }
    return out;
}

// Writes a table over the markup it was read from, where there is any: the attributes of the
// table, its rows and cells are kept by position, while spans and contents come from the model.
// Columns must go in before the rows.
Result<Element> Writer::table(const Table& t) {
    std::optional<Element> source = package::parse_native(t.native, DocFormat::Odt, write_back);
    Element out = source ? source->shallow() : Element("table:table").with_attr("table:name", unique("KvTable"));

    std::size_t cols = 1;
    for (const Row& row : t.rows) cols = std::max(cols, row.columns());
    std::vector<const Element*> definitions;
    std::vector<std::pair<const Element*, std::uint64_t>> expanded;
    std::vector<float> source_widths;
    if (source) {
        definitions = column_elements(*source);
        expanded = expand_columns(definitions);
        source_widths = sheet.column_widths(definitions);
    }
    std::uint64_t repeats = 0;
    // The sum stops at the largest value in place of wrapping round, since a wrapped total could
    // happen to equal `cols` and pass off wrong columns as exact.
    for (const auto& [column, count] : expanded) repeats = repeats > UINT64_MAX - count ? UINT64_MAX : repeats + count;
    const bool exact = repeats == cols;

    // The sizes are compared first, and the loop stops as soon as the flag drops, so neither
    // vector is read past its end. The tolerance of 0.01 lets rounding pass as unchanged.
    bool kept_widths = source_widths.size() == cols && t.widths.size() == cols;
    for (std::size_t i = 0; kept_widths && i < cols; ++i) kept_widths = std::fabs(t.widths[i] - source_widths[i]) <= 0.01f;
    if (t.widths.size() == cols && !kept_widths) {
        // A table with source markup keeps its own table style; a new one gets a style with the
        // summed width.
        if (!source) {
            float total = 0.0f;
            for (float w : t.widths) total += w;
            Element style = Element("style:style")
                                .with_attr("style:family", "table")
                                .with_child(Element("style:table-properties")
                                                .with_attr("style:width", points(total))
                                                .with_attr("table:align", "left"));
            out.set_attr("table:style-name", register_style(std::move(style), "KvTableStyle"));
        }
        std::vector<std::pair<std::string, std::uint64_t>> runs;
        for (float w : t.widths) {
            Element style = Element("style:style")
                                .with_attr("style:family", "table-column")
                                .with_child(Element("style:table-column-properties").with_attr("style:column-width", points(w)));
            std::string name = register_style(std::move(style), "KvCol");
            // Neighbours of equal width share a style name and are folded into one column: widths
            // 72, 72, 100 give one column repeated twice and one single.
            if (!runs.empty() && runs.back().first == name) ++runs.back().second;
            else runs.emplace_back(std::move(name), 1);
        }
        for (Element& column : width_columns(runs)) out.push(std::move(column));
    } else if (source && exact) {
        for (const Element* definition : definitions) out.push(*definition);
    } else {
        Element column("table:table-column");
        if (cols > 1) column.set_attr("table:number-columns-repeated", std::to_string(cols));
        out.push(std::move(column));
    }

    std::vector<std::pair<const Element*, bool>> source_rows;
    if (source) source_rows = table_rows(*source, false);
    std::size_t header_count = 0;
    for (const auto& [row, header] : source_rows) header_count += header ? 1 : 0;
    // Header rows are counted in the source but taken from the model's top rows, so the count is
    // held to the rows there are. The group is created when it will have a row, which makes its
    // use below valid.
    const std::size_t header_rows = std::min(header_count, t.rows.size());
    std::optional<Element> header_group;
    if (header_rows > 0) header_group.emplace("table:table-header-rows");

    const bool merges = has_merges(t);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const Element* source_row = r < source_rows.size() ? source_rows[r].first : nullptr;
        Element row = source_row ? source_row->shallow() : Element("table:table-row");
        std::vector<const Element*> source_cells;
        if (source_row) {
            for (const Element& child : source_row->elements()) source_cells.push_back(&child);
        }
        // Grid columns the row skips stay as one empty cell spanning them, without borders.
        auto skipped = [&](std::size_t n) {
            if (n == 0) return;
            Element empty("table:table-cell");
            if (n > 1) empty.set_attr("table:number-columns-spanned", std::to_string(n));
            empty.push(Element("text:p"));
            row.push(std::move(empty));
            for (std::size_t k = 1; k < std::min(n, kMaxTableColumns); ++k) row.push(Element("table:covered-table-cell"));
        };
        skipped(t.rows[r].skip_before);
        for (std::size_t c = 0; c < t.rows[r].cells.size(); ++c) {
            const Cell& cell = t.rows[r].cells[c];
            Element written;
            if (source_row && c < source_cells.size()) {
                written = source_cells[c]->shallow();
            } else {
                // The cell's room as it is laid out here: its own, else the table's, else
                // the layout's 4 pt, so that a reader (this one too) sets it alike.
                const TableLook& look = t.look;
                const auto room = [](std::optional<float> own, std::optional<float> table) {
                    return points(own.value_or(table.value_or(4.0f)));
                };
                Element style = Element("style:style")
                                    .with_attr("style:family", "table-cell")
                                    .with_child(Element("style:table-cell-properties")
                                                    .with_attr("fo:padding-top", room(cell.inset_top, look.inset_top))
                                                    .with_attr("fo:padding-bottom", room(cell.inset_bottom, look.inset_bottom))
                                                    .with_attr("fo:padding-left", room(cell.inset_left, look.inset_left))
                                                    .with_attr("fo:padding-right", room(cell.inset_right, look.inset_right))
                                                    .with_attr("fo:border", "0.5pt solid #000000"));
                written = Element("table:table-cell")
                              .with_attr("table:style-name", register_style(std::move(style), "KvCell"))
                              .with_attr("office:value-type", "string");
            }
            // A cell going on with a merge above is a covered cell; the merge's first says how many rows it spans.
            if (cell.merged_above && !written.is("covered-table-cell")) written = Element("table:covered-table-cell");
            if (!cell.merged_above && written.is("covered-table-cell")) written = Element("table:table-cell");
            // A cell kept from the source may carry a span the model no longer has, so the
            // attribute is removed when the span is 1. The same goes for the column span below.
            if (const std::size_t down = merges ? rows_covered(t, r, c) : 1; down > 1)
                written.set_attr("table:number-rows-spanned", std::to_string(down));
            else std::erase_if(written.attrs, [](const auto& a) { return a.first == "table:number-rows-spanned"; });
            const std::size_t span = cell.effective_span();
            if (span > 1) written.set_attr("table:number-columns-spanned", std::to_string(span));
            else std::erase_if(written.attrs, [](const auto& a) { return a.first == "table:number-columns-spanned"; });
            std::vector<Element> content = KV_TRY(paragraphs(cell.paragraphs));
            // A cell is given one empty paragraph when the model has none for it.
            if (content.empty()) content.push_back(Element("text:p"));
            for (Element& e : content) written.push(std::move(e));
            row.push(std::move(written));
            // Covered cells stand for the spanned columns; bounded by the table's column limit.
            for (std::size_t k = 1; k < std::min(span, kMaxTableColumns); ++k) row.push(Element("table:covered-table-cell"));
        }
        skipped(t.rows[r].skip_after);
        if (r < header_rows) {
            header_group->push(std::move(row));
            // The header group goes out with its last row, ahead of the first body row, and is not
            // touched after the move.
            if (r + 1 == header_rows) out.push(std::move(*header_group));
        } else {
            out.push(std::move(row));
        }
    }
    return out;
}

}  // namespace kavrin_core::document::odt
