// Inline content of a paragraph: runs and their special characters, pictures,
// note and comment references, page breaks, PAGE/NUMPAGES fields, wrappers
// (hyperlinks, tracked changes, content controls) and preserved objects.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

// UTF-8 for U+2028, U+00AD and U+2011. The run writer's `special` turns the same characters back
// into br, softHyphen and noBreakHyphen, so the two sides must change together.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kSoftHyphen = "\xC2\xAD";
constexpr std::string_view kNoBreakHyphen = "\xE2\x80\x91";

// Marks without content of their own. They make no run: `inline_content` hands them to the markers
// with the character offset reached so far.
constexpr std::string_view kMarkers[] = {"bookmarkStart",      "bookmarkEnd",      "commentRangeStart",
                                         "commentRangeEnd",    "permStart",        "permEnd",
                                         "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart",
                                         "moveToRangeEnd"};
// Elements whose children are read as ordinary inline content, while the element's head is
// remembered in the scope. An inline element that no branch of `inline_content` names, such as
// sdt, is kept whole instead.
constexpr std::string_view kWrappers[] = {"hyperlink", "ins",  "del", "smartTag", "customXml",
                                          "dir",       "bdo",  "moveTo", "moveFrom"};

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Searches from the innermost wrapper outwards, so the closest tracked change decides: for ins >
// hyperlink > del the run is a Deletion. A missing or empty author leaves `author` unset, and no
// tracked wrapper gives no revision.
std::optional<Revision> revision_of(const Scope& scope) {
    for (auto it = scope.wrappers.rbegin(); it != scope.wrappers.rend(); ++it) {
        // A tracked move is the deletion at its old place and the insertion at its new one.
        bool ins = it->is("ins") || it->is("moveTo");
        if (!ins && !it->is("del") && !it->is("moveFrom")) continue;
        Revision r;
        r.kind = ins ? RevisionKind::Insertion : RevisionKind::Deletion;
        if (auto author = it->attr("author"); author && !author->empty()) r.author = Symbol(*author);
        return r;
    }
    return std::nullopt;
}

// A run whose whole text is `kObjectReplacement`, so that an object takes up room in the text and
// in `Pieces::chars`. The caller then attaches what it really is: native markup, a field or a
// comment.
Run atomic() {
    Run r;
    r.text = std::string(kObjectReplacement);
    return r;
}

// The object kept whole: its markup with its visible text as fallback.
Native preserved(const Element& element) {
    std::string text;
    append_visible(element, text);
    return Native{element.to_xml(), std::move(text), DocFormat::Docx};
}

// A child of a run kept whole inside a run element of its own.
Native preserved_in_run(const Element& child) { return preserved(Element("w:r").with_child(child)); }

// Raw line ends inside a text element count as spaces. Left as '\n' they would come back from the
// writer's `special` as br elements. Only the part appended here is scanned, so what the buffer
// held before stays as it was.
void append_text_of(const Element& t, std::string& out) {
    std::size_t from = out.size();
    t.append_text(out);
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
    }
}

// Where the walk over a complex field stands: before its begin mark, between begin and separate,
// between separate and end, or past the end.
enum class FieldState { Before, Instruction, Result, Ended };

}  // namespace

// Counts on from where the last call stopped, so asking at each marker does not add up the earlier
// runs again. A run already counted must not change its length afterwards, or later marker offsets
// would be off.
std::size_t Pieces::chars() {
    for (; counted_ < runs.size(); ++counted_) chars_ += runs[counted_].char_len();
    return chars_;
}

// Looks at the first word alone, in ASCII lower case: " PAGE \* MERGEFORMAT " gives "page" and so
// Field::Page, while "PAGEREF x" gives "pageref" and no kind. An empty or blank instruction gives
// no kind either.
std::optional<Field> field_kind(std::string_view instruction) {
    std::size_t pos = 0;
    while (pos < instruction.size()) {
        // `utf8::next` moves `pos` past the character it reads, so the start is remembered and
        // restored once that character turns out to belong to the word.
        std::size_t at = pos;
        if (!unicode::is_white_space(utf8::next(instruction, pos))) {
            pos = at;
            break;
        }
    }
    std::size_t start = pos;
    while (pos < instruction.size()) {
        std::size_t at = pos;
        if (unicode::is_white_space(utf8::next(instruction, pos))) {
            pos = at;
            break;
        }
    }
    std::string word(instruction.substr(start, pos - start));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (word == "page") return Field::Page;
    if (word == "numpages") return Field::NumPages;
    return std::nullopt;
}

// Keeps what describes the wrapper and leaves its content out: the shallow copy plus the children
// whose names end in "Pr", such as smartTagPr. The content is walked separately, so copying it
// here would hold it twice.
Element wrapper_head(const Element& element) {
    Element head = element.shallow();
    for (const Element& c : element.elements()) {
        if (c.local().ends_with("Pr")) head.push(c);
    }
    return head;
}

// Goes through the container depth first in document order, adding runs to `pieces` and range
// marks to `markers`. A failing run or wrappers nested past `kMaxDepth` end the walk with an
// error, and what was pushed by then stays in `pieces`.
Result<void> Reader::inline_content(const Element& container, const Scope& scope, Pieces& pieces,
                                    package::Markers& markers) {
    // Wrappers (links, tracked changes, smart tags) nest as deep as the file
    // goes: they are walked with a stack of their own, never by recursion.
    struct Frame {
        // Pointers into the element tree being read, which must stay unchanged until the walk
        // ends.
        std::vector<const Element*> kids;
        Scope scope;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    auto enter_frame = [&frames](const Element& c, Scope s) {
        Frame f{{}, std::move(s), 0};
        for (const Element& e : c.elements()) f.kids.push_back(&e);
        frames.push_back(std::move(f));
    };
    // The wrapper levels open here count toward the reader's depth until they close.
    struct Opened {
        std::size_t& depth;
        std::size_t levels = 0;
        // An early return leaves frames that never reach the pop below, so their levels are given
        // back to `depth_` here. After a complete walk `levels` is 0 and nothing is subtracted.
        ~Opened() { depth -= levels; }
    } opened{depth_};
    enter_frame(container, scope);

    // A complex field spread over runs, collapsed when it is PAGE or NUMPAGES:
    // the number of elements it takes, 0 when it does not qualify.
    auto complex_field = [&](const std::vector<const Element*>& kids, std::size_t i,
                             std::string& instruction) -> std::size_t {
        // Runs holding begin, " PAGE ", separate, "3" and end give 5, and a proofErr among them
        // makes it 6, since the count is of kids and not of runs. A field that crosses into or out
        // of a wrapper does not qualify, because only one frame's kids are looked at.
        FieldState state = FieldState::Before;
        for (std::size_t j = i; j < kids.size(); ++j) {
            const Element& e = *kids[j];
            if (e.is("proofErr") || e.is("lastRenderedPageBreak")) continue;
            if (!e.is("r")) return 0;
            for (const Element& c : e.elements()) {
                if (c.is("rPr")) continue;
                bool fld = c.is("fldChar");
                std::string_view type = fld ? attr_or(c, "fldCharType") : std::string_view{};
                switch (state) {
                    case FieldState::Before:
                        // Anything ahead of the begin mark in the same run, such as text, would be
                        // lost if the run were swallowed with the field.
                        if (!(fld && type == "begin")) return 0;
                        state = FieldState::Instruction;
                        break;
                    case FieldState::Instruction:
                        if (c.is("instrText")) {
                            c.append_text(instruction);
                        } else if (fld && type == "separate") {
                            state = FieldState::Result;
                        } else if (fld && type == "end") {
                            // A field may end without a separate mark; it then has no stored
                            // result and still qualifies.
                            state = FieldState::Ended;
                        } else {
                            // This includes a field nested in the instruction, whose begin mark
                            // lands here. The runs are then read one by one.
                            return 0;
                        }
                        break;
                    case FieldState::Result:
                        // The stored result is passed over, since the field run takes its place. A
                        // nested begin or a second separate mark disqualifies the field.
                        if (fld) {
                            if (type != "end") return 0;
                            state = FieldState::Ended;
                        }
                        break;
                    case FieldState::Ended:
                        // Content after the end mark in the same run would vanish with the
                        // collapsed field, so the field is refused.
                        return 0;
                }
            }
            // Tested after the whole run has been seen, so that the Ended case above can catch
            // trailing content.
            if (state == FieldState::Ended) return j - i + 1;
            // A first run with nothing but properties is not part of the field. Returning 0 lets
            // it be read alone, and a field that begins in the next run is found from there.
            if (state == FieldState::Before) return 0;
        }
        return 0;
    };

    while (!frames.empty()) {
        if (frames.back().next >= frames.back().kids.size()) {
            frames.pop_back();
            // The bottom frame is the container, which was entered without raising `depth_`; only
            // wrapper frames give a level back.
            if (!frames.empty()) {
                --depth_;
                --opened.levels;
            }
            continue;
        }
        Frame& frame = frames.back();
        // Advanced before the element is looked at, so that each `continue` below moves on. A
        // collapsed field sets it again to jump over its runs.
        const std::size_t i = frame.next++;
        const Element& e = *frame.kids[i];
        const Scope& scope = frame.scope;
        std::string_view name = e.local();
        if (name == "r") {
            std::string instruction;
            if (std::size_t taken = complex_field(frame.kids, i, instruction)) {
                if (auto kind = field_kind(instruction)) {
                    // Rewritten as an fldSimple so `field_run` has one form to deal with. The run
                    // with the begin mark supplies the formatting.
                    Element fld = Element("w:fldSimple").with_attr("w:instr", instruction);
                    pieces.push(field_run(*kind, fld, &e, scope));
                    frame.next = i + taken;
                    continue;
                }
            }
            KV_CHECK(run(e, scope, pieces));
        } else if (name == "pPr" || name == "proofErr" || name == "lastRenderedPageBreak") {
            continue;
        } else if (e.name == kTakenRuns) {
            if (taken) taken_runs(e, pieces);
        } else if (among(name, kMarkers)) {
            // Kept at its place in the text, so edits and the writer keep the range it marks.
            markers.push_at(e, pieces.chars());
        } else if (name == "fldSimple" && field_kind(attr_or(e, "instr"))) {
            auto kind = field_kind(attr_or(e, "instr"));
            pieces.push(field_run(*kind, wrapper_head(e), e.child("r"), scope));
        } else if (name == "fldSimple" || among(name, kWrappers)) {
            if (depth_ >= kMaxDepth) return fail(too_deep());
            Scope inner = scope;
            Element head = wrapper_head(e);
            if (head.is("hyperlink")) {
                // Once the target is known it lives in the scope's link, and the id is taken off
                // the head so that the two cannot disagree. An id that does not resolve to an
                // external target stays on the head, and the link of the outer scope, if there is
                // one, remains.
                if (auto id = head.attr("id")) {
                    if (auto target = current_rels().external(*id)) {
                        inner.link = Symbol(*target);
                        remove_attrs(head, {"id"});
                    }
                }
            }
            // Wrappers are stored outermost first, the order `revision_of` relies on when it
            // searches from the back.
            inner.wrappers.push_back(std::move(head));
            ++depth_;
            ++opened.levels;
            enter_frame(e, std::move(inner));  // `frame` and `scope` end here
        } else {
            // Anything not known above becomes one object character that carries its markup, so it
            // keeps its place in the text.
            Run r = atomic();
            r.native = preserved(e);
            // A content control's words are drawn in the formatting of its first run.
            if (name == "sdt") {
                const Element* content = e.child("sdtContent");
                const Element* first = content ? content->find("r") : nullptr;
                if (const Element* rpr = first ? first->child("rPr") : nullptr) {
                    std::optional<Element> props = *rpr;
                    r.style = run_style(props, scope.link);
                }
            }
            // The rPr found above is not passed on: it belongs to a run inside the control, which
            // the kept markup already contains.
            r.properties = run_native(scope.wrappers, std::nullopt);
            r.style.edit().link = scope.link;
            r.change = revision_of(scope);
            pieces.push(std::move(r));
        }
    }
    return {};
}

namespace {

// Gives 0 when the text does not start with a digit or the number is too large, since `from_chars`
// then leaves `n` untouched. Trailing characters are ignored: "12x" gives 12.
std::size_t number_attr(const Element& e, std::string_view name) {
    const std::string_view text = attr_or(e, name);
    std::size_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

}  // namespace

// The range includes `from` and excludes `to`: 3 and 7 give 4. A reversed range gives 0 instead of
// wrapping round.
std::size_t Reader::taken_count(const Element& mark) {
    const std::size_t from = number_attr(mark, "from"), to = number_attr(mark, "to");
    return to > from ? to - from : 0;
}

// Turns the spans from `from` up to, but not including, `to` into runs. `to` is cut to the number
// of spans, and a `from` beyond that adds nothing. The caller must have checked that `taken` is
// set.
void Reader::taken_runs(const Element& mark, Pieces& pieces) {
    const std::size_t from = number_attr(mark, "from");
    const std::size_t to = std::min(number_attr(mark, "to"), taken->spans.size());
    // Sized before the loop because `made` below is a reference into this vector. The styles
    // outlast the call, so later marks reuse them.
    if (taken_styles_.size() < taken->props.size()) taken_styles_.resize(taken->props.size());
    for (std::size_t i = from; i < to; ++i) {
        const TakenRuns::Span& span = taken->spans[i];
        // Made once for each distinct properties, as `run` makes them for a run in a paragraph.
        std::optional<TakenStyle>& made = span.props == TakenRuns::kNone ? bare_style_ : taken_styles_[span.props];
        if (!made) {
            std::optional<Element> props;
            if (span.props != TakenRuns::kNone) props = taken->props[span.props];
            RunStyle style = run_style(props, std::nullopt);
            // Made with an empty scope, without link or wrappers, so the result depends on the
            // properties alone and can be shared by all spans that name them.
            made = TakenStyle{std::move(style), chain_native(Scope{}, props, false)};
        }
        Run r;
        // The text of one run alone is taken whole: a paragraph of one long text is not held twice.
        if (span.offset == 0 && span.length == taken->text.size()) r.text = std::move(taken->text);
        else r.text = taken->text.substr(span.offset, span.length);
        r.style = made->style;
        r.properties = made->properties;
        pieces.push(std::move(r));
    }
}

// Builds the object run for a page number or page count. `run` supplies the formatting and may be
// null, as for an fldSimple without a run inside.
Run Reader::field_run(Field kind, const Element& field, const Element* run, const Scope& scope) {
    std::optional<Element> props;
    if (run) {
        if (const Element* rpr = run->child("rPr")) props = *rpr;
    }
    RunStyle style = run_style(props, scope.link);
    Scope inner{scope.wrappers, scope.link};
    std::string_view plain = kind == Field::Page ? " PAGE " : " NUMPAGES ";
    // A field that is nothing but the plain instruction is fully described by `kind`. One with
    // more to it, say " PAGE \* MERGEFORMAT " or a child element, is added as the innermost
    // wrapper so that its own markup is kept.
    bool bare = field.children.empty() && field.attrs.size() == 1 && xml::local(field.attrs[0].first) == "instr" &&
                field.attrs[0].second == plain;
    if (!bare) inner.wrappers.push_back(field);
    Run r = atomic();
    r.field = kind;
    r.style = style;
    r.change = revision_of(scope);
    r.properties = chain_native(inner, props, false);
    return r;
}

// An empty result is no error: it tells `run` to keep the drawing as an object. That happens
// without a pic, an embed id, a relationship target or any data. An error from the package is
// passed on.
Result<std::optional<Run>> Reader::picture(const Element& drawing) {
    if (!drawing.find("pic")) return std::optional<Run>{};
    const Element* blip = drawing.find("blip");
    auto embed = blip ? blip->attr("embed") : std::nullopt;
    if (!embed) return std::optional<Run>{};
    auto name = current_rels().target(*embed);
    if (!name) return std::optional<Run>{};
    auto bytes = KV_TRY(package->read_if_sound(*name));
    // A picture whose data does not read back stays in its place, shown as missing.
    const bool damaged = !bytes && std::ranges::find(package->damaged(), *name) != package->damaged().end();
    if (!bytes && !damaged) return std::optional<Run>{};
    Image image;
    if (bytes) image.data = std::move(*bytes);
    // The format comes from the part's name, not from its bytes.
    image.format = package::extension_of(*name);
    image.native = package::structural(DocFormat::Docx, drawing);
    if (const Element* extent = drawing.find("extent")) {
        // Lengths are in EMU, 12700 to the point, so a cx of 1270000 gives 100 points. A length
        // that is missing or does not parse leaves the image's own default.
        if (auto cx = parse_length(attr_or(*extent, "cx"))) image.width = *cx / 12700.0f;
        if (auto cy = parse_length(attr_or(*extent, "cy"))) image.height = *cy / 12700.0f;
    }
    images.push_back(std::move(image));
    // The run refers to the picture by its index, so entries of `images` must not be moved or
    // removed later.
    return std::optional<Run>(Run::image_run(images.size() - 1));
}

// Reads a floating text box as a borderless table of one cell. A null result means the box does
// not fit that form; `run` then keeps the object without a table.
std::shared_ptr<const Table> Reader::text_box(const Element& object) {
    const Element* anchor = object.is("anchor") ? &object : object.find("anchor");
    const Element* content = anchor ? anchor->find("txbxContent") : nullptr;
    const Element* extent = anchor ? anchor->child("extent") : nullptr;
    if (!content || !extent) return nullptr;
    const auto emu = [](const Element* e, std::string_view name, float fallback) {
        const auto v = e ? parse_length(attr_or(*e, name)) : std::nullopt;
        return v ? *v / 12700.0f : fallback;
    };
    const float width = emu(extent, "cx", 0.0f), height = emu(extent, "cy", 0.0f);
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(width > 0.0f) || !(height > 0.0f)) return nullptr;
    // Text runs above and below it, or around a box that leaves no room beside it.
    const bool around = anchor->child("wrapSquare") || anchor->child("wrapTight") || anchor->child("wrapThrough");
    // With a text width of 468 points, a box with text around it must be at least 432 wide. A text
    // width of 0 rules this case out and leaves just wrapTopAndBottom.
    if (!anchor->child("wrapTopAndBottom") && !(around && text_width > 0.0f && width >= text_width - 36.0f))
        return nullptr;
    // Only words: what else the box holds (pictures, notes, comments, lists, boxes) stays as it was.
    for (std::string_view inner : {"drawing", "pict", "object", "txbxContent", "footnoteReference", "endnoteReference",
                                   "commentReference", "commentRangeStart", "numPr", "tbl", "sectPr"})
        if (content->find(inner)) return nullptr;
    // A box lower than its paragraph's top stands that far down.
    float down = 0.0f;
    if (const Element* v = anchor->child("positionV"); v && v->attr("relativeFrom") == "paragraph")
        if (const Element* offset = v->child("posOffset")) down = std::max(parse_length(offset->text()).value_or(0) / 12700.0f, 0.0f);
    float across = 0.0f;
    if (const Element* h = anchor->child("positionH"); h && h->attr("relativeFrom") == "column")
        if (const Element* offset = h->child("posOffset")) across = parse_length(offset->text()).value_or(0) / 12700.0f;
    // A failure inside the box is not passed on: the object stays as it was and the rest of the
    // paragraph is still read.
    auto read = paragraphs(*content);
    if (!read || read->empty()) return nullptr;
    const Element* body = anchor->find("bodyPr");
    Cell cell;
    cell.paragraphs = std::move(*read);
    Row row;
    row.cells.push_back(std::move(cell));
    // The row reaches from the paragraph's top to the box's bottom, and the top inset below takes
    // up the distance down. A box of 50 points standing 10 down gives a row of 60 and, with the
    // default inset, 13.6 above the words.
    row.height = down + height;
    row.keep_whole = true;
    auto table = std::make_shared<Table>();
    table->rows.push_back(std::move(row));
    table->widths = {width};
    table->look.borders = false;
    // 3.6 and 7.2 points are the DrawingML defaults for insets that are not given, 45720 and 91440
    // EMU. They apply as well when there is no bodyPr.
    table->look.inset_top = down + emu(body, "tIns", 3.6f);
    table->look.inset_bottom = emu(body, "bIns", 3.6f);
    table->look.inset_left = emu(body, "lIns", 7.2f);
    table->look.inset_right = emu(body, "rIns", 7.2f);
    table->look.indent = across;
    return table;
}

// Splits one run element into pieces: text gathers in `buffer` until an object interrupts it.
// "ab", a tab, "c", a drawing and "d" give the text "ab\tc", the object and the text "d".
Result<void> Reader::run(const Element& r, const Scope& scope, Pieces& pieces) {
    std::optional<Element> props;
    if (const Element* rpr = r.child("rPr")) props = *rpr;
    // Must be known before the loop, because the properties made from it are shared by all pieces
    // of this run. A reference that `note_of` does not resolve does not count.
    bool note_ref = false;
    for (const NoteKind* kind : kNoteKinds) {
        if (const Element* ref = r.child(kind->reference)) note_ref = note_ref || note_of(*ref).has_value();
    }
    RunStyle style = run_style(props, scope.link);
    std::optional<Revision> change = revision_of(scope);
    std::optional<Native> properties = chain_native(scope, props, note_ref);

    std::string buffer;
    // Gives a piece the formatting, tracked change and kept properties of the run element it came
    // from.
    auto dress = [&](Run run) {
        run.style = style;
        run.change = change;
        run.properties = properties;
        return run;
    };
    auto flush = [&] {
        if (buffer.empty()) return;
        Run text_run;
        text_run.text = std::move(buffer);
        // A moved-from string has no guaranteed content, so it is emptied before more text is
        // gathered.
        buffer.clear();
        pieces.push(dress(std::move(text_run)));
    };
    auto object = [&](Run run) {
        // Text read so far has to go out first, or the object would land ahead of it.
        flush();
        pieces.push(dress(std::move(run)));
    };
    auto kept = [&](const Element& child) {
        Run run = atomic();
        // The child is wrapped without the run's rPr; the formatting travels in the piece's own
        // properties.
        run.native = preserved_in_run(child);
        if (run.native && (child.is("drawing") || child.is("AlternateContent")))
            if (auto box = text_box(child)) run.native->table = std::move(box);
        object(std::move(run));
    };

    for (const Element& c : r.elements()) {
        std::string_view name = c.local();
        // Deleted text is read like any other. That it is deleted is told by `change`, taken from
        // the wrappers.
        if (name == "t" || name == "delText") {
            append_text_of(c, buffer);
        } else if (name == "tab") {
            buffer += '\t';
        } else if (name == "cr") {
            buffer += kLineSeparator;
        } else if (name == "br") {
            auto type = c.attr("type");
            if (!type || *type == "textWrapping") {
                buffer += kLineSeparator;
            } else if (*type == "page") {
                // A page break goes through `push_break` and not through `object`, so the flush
                // has to be done here. Other break types, such as column, are kept as objects.
                flush();
                Run brk = atomic();
                brk.native = preserved_in_run(c);
                pieces.push_break(dress(std::move(brk)));
            } else {
                kept(c);
            }
        } else if (name == "softHyphen") {
            buffer += kSoftHyphen;
        } else if (name == "noBreakHyphen") {
            buffer += kNoBreakHyphen;
        } else if (name == "rPr" || name == "proofErr" || name == "lastRenderedPageBreak") {
            continue;
        } else if (name == "drawing") {
            auto image = KV_TRY(picture(c));
            if (image) {
                object(std::move(*image));
            } else {
                kept(c);
            }
        } else if (auto note = note_of(c)) {
            object(Run::note_run(*note));
        } else if (name == "commentReference" && c.attr("id") && comments.contains(*c.attr("id"))) {
            Run anchor = atomic();
            anchor.comment = comments.find(*c.attr("id"))->second;
            anchor.native = preserved_in_run(c);
            object(std::move(anchor));
        } else {
            kept(c);
        }
    }
    flush();
    return {};
}

}  // namespace kavrin_core::document::docx
