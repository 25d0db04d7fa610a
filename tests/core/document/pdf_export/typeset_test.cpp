/*
 * Typesets small paragraphs built in memory and checks the lines that come back: the text, place
 * and width of their pieces, their heights, pictures and notes. A fixture joins a font catalog, a
 * document and the typesetter that reads both, and the tests add images and notes to that document
 * before asking for lines. Expected widths are mostly measured with the typesetter's own faces, so
 * they follow the font in use, while sizes, indents and colours are fixed numbers. Lengths are in
 * points.
 */
#include "core/document/pdf_export/typeset.h"

#include <gtest/gtest.h>

#include "tests/core/document/pdf_export/build.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using kavrin_core::fonts::FontCatalog;
using TextRun = kavrin_core::document::Run;
using kavrin_test::export_build::with_runs;

// The typesetter is built from the two members above it, and members are initialised in
// declaration order, so the catalog and document must stay declared first. Images and notes a test
// adds to the document later are seen by the typesetter, which works on this same object.
struct Fixture {
    FontCatalog catalog = FontCatalog::empty();
    Document document;
    Typesetter ts{FaceSet::make(catalog), document};

    // Measures at the look's drawn size, not its nominal one, so for raised or lowered text it
    // gives the reduced width.
    float width(std::string_view text, const Look& look) { return ts.faces().width(look.face, text, look.size); }
    // The context holds the page numbers for fields, the text size for notes and the body height
    // that caps pictures. By default the first two are unset, as for ordinary body text.
    std::vector<Line> lines(const Paragraph& p, float column = 400.0f, Context context = {std::nullopt, std::nullopt, 700.0f},
                            std::optional<std::size_t> number = std::nullopt) {
        return ts.paragraph_lines(p, column, number, context);
    }
};

// Joins pieces in stored order, not by their x. A list marker is stored last although it stands
// left of the text, so here it would come at the end.
std::string text_of(const Line& line) {
    std::string out;
    for (const Piece& p : line.pieces) out += p.text;
    return out;
}

TEST(Typesetter, LooksFollowRoleAndStyle) {
    Fixture f;
    RunStyle raised;
    raised.vertical = VerticalAlign::Superscript;
    RunStyle lowered;
    lowered.vertical = VerticalAlign::Subscript;
    lowered.size = 20.0f;
    RunStyle linked;
    linked.link = Symbol("https://example.org");

    const Look normal = f.ts.look(Role::Normal{}, {});
    EXPECT_FLOAT_EQ(normal.nominal, 11.0f);
    EXPECT_FLOAT_EQ(normal.size, 11.0f);
    EXPECT_EQ(normal.color, (Rgb{0, 0, 0}));
    EXPECT_FALSE(normal.bold);

    const Look sup = f.ts.look(Role::Normal{}, raised);
    // Raised text is set at 0.65 of its nominal size: 11 × 0.65 = 7.15. The shift is taken from
    // the nominal size too, 11 × 0.35 = 3.85, and is negative because up is negative.
    EXPECT_FLOAT_EQ(sup.size, 7.15f);
    EXPECT_FLOAT_EQ(sup.shift, -3.85f);
    EXPECT_FLOAT_EQ(sup.nominal, 11.0f);
    const Look sub = f.ts.look(Role::Normal{}, lowered);
    // The same 0.65 applies to a run's own size, 20 × 0.65 = 13, and the drop is 20 × 0.15 = 3,
    // positive for down.
    EXPECT_FLOAT_EQ(sub.size, 13.0f);
    EXPECT_FLOAT_EQ(sub.shift, 3.0f);

    // Heading levels count from zero, and a level as deep as 7 is still set larger than the 11
    // point body.
    EXPECT_FLOAT_EQ(f.ts.look(Role::Heading{0}, {}).nominal, 20.0f);
    EXPECT_FLOAT_EQ(f.ts.look(Role::Heading{2}, {}).nominal, 16.0f);
    EXPECT_FLOAT_EQ(f.ts.look(Role::Heading{7}, {}).nominal, 13.5f);
    EXPECT_FLOAT_EQ(f.ts.look(Role::Code{}, {}).nominal, 10.0f);
    const Look title = f.ts.look(Role::Title{}, {});
    EXPECT_FLOAT_EQ(title.nominal, 26.0f);
    EXPECT_EQ(title.color, (Rgb{31, 35, 40}));
    EXPECT_TRUE(title.bold);
    // A look's face is an index into the loaded faces. This checks that a bold face was really
    // picked, not just that the look is marked bold.
    EXPECT_TRUE(f.ts.faces().loaded()[title.face].face.bold);

    const Look link = f.ts.look(Role::Normal{}, linked);
    EXPECT_EQ(link.color, (Rgb{26, 95, 214}));
    EXPECT_TRUE(link.underline);
    EXPECT_EQ(link.link, linked.link);

    EXPECT_EQ(f.ts.faces().loaded()[f.ts.look(Role::Code{}, {}).face].face.family, "Noto Sans Mono");
    EXPECT_TRUE(f.ts.faces().loaded()[f.ts.look(Role::Quote{}, {}).face].face.italic);
}

TEST(Typesetter, LineHeightsComeFromTheLooksAndTheSpacing) {
    Fixture f;
    const Look base = f.ts.look(Role::Normal{}, {});
    const auto& sans = f.ts.faces().loaded()[base.face];

    const auto empty = f.lines(Paragraph{});
    // A paragraph without runs still takes up one line, with the height of the normal look.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].pieces.empty());
    // A multiple of the face's ascent plus descent, its line gap added once.
    const float extent = (sans.ascent + sans.descent) * 11.0f;
    // With no spacing given the multiple is 1.15. Face metrics are fractions of the text size,
    // hence the factor of 11.
    EXPECT_FLOAT_EQ(empty[0].height, extent * 1.15f + sans.gap * 11.0f);

    ParagraphFormat doubled;
    doubled.line_spacing = 2.0f;
    const auto two = f.lines(with_runs({TextRun::text_run("spaced")}, doubled));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_FLOAT_EQ(two[0].height, extent * 2.0f + sans.gap * 11.0f);
    // The extra height lies below the text, which stands where a single line puts it.
    EXPECT_NEAR(two[0].baseline, sans.gap * 11.0f / 2 + sans.ascent * 11.0f, 1e-4);

    // A tight spacing leaves the faces' own ascent plus descent.
    ParagraphFormat tight;
    tight.line_spacing = 0.5f;
    // The line gap is left out here, unlike in the two cases above: the height is the bare ascent
    // plus descent, not half of it.
    EXPECT_FLOAT_EQ(f.lines(with_runs({TextRun::text_run("x")}, tight))[0].height, (sans.ascent + sans.descent) * 11.0f);
}

TEST(Typesetter, BreaksSpacesAndTabsMakeTheLines) {
    Fixture f;
    const Look base = f.ts.look(Role::Normal{}, {});
    // The vertical tab's literal is split before its "c" because a hex escape takes in each hex
    // digit that follows, and "c" is one. The last case has an object replacement character in
    // plain text, which is dropped without parting the letters.
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // A break ending the paragraph leaves its empty line, as LibreOffice sets it;
    // spaces opening the paragraph or a line after a break stay, as there.
    for (const Case& c : std::initializer_list<Case>{{"a\n", {"a", ""}},
                                                      {"a\n\nb", {"a", "", "b"}},
                                                      {"a\u2028b\x0B" "c", {"a", "b", "c"}},
                                                      {"   lead", {"   lead"}},
                                                      {"a\n  b", {"a", "  b"}},
                                                      {"two  spaces", {"two  spaces"}},
                                                      {"ob\xEF\xBF\xBCject", {"object"}}}) {
        SCOPED_TRACE(c.text);
        const auto lines = f.lines(with_runs({TextRun::text_run(std::string(c.text))}));
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(text_of(lines[i]), c.lines[i]);
    }

    const auto spaced = f.lines(with_runs({TextRun::text_run("a  b\tc")}));
    // The pieces are "a", the two spaces together, "b", the tab and "c": a row of spaces makes one
    // piece and a tab has its own.
    ASSERT_EQ(spaced[0].pieces.size(), 5u);
    EXPECT_TRUE(spaced[0].pieces[1].space);
    EXPECT_FLOAT_EQ(spaced[0].pieces[1].width, f.width("  ", base));
    // A tab's room reaches the first default stop (1.25 cm from the margin).
    EXPECT_TRUE(spaced[0].pieces[3].tab);
    // 1.25 cm is 1.25 / 2.54 × 72, about 35.43 points, measured from the line's start and not from
    // the end of "b".
    EXPECT_NEAR(spaced[0].pieces[4].x, 1.25f / 2.54f * 72.0f, 0.01f);
}

TEST(Typesetter, ObjectTextStaysApartFromTheWordsBesideIt) {
    Fixture f;
    // Builds a run the way an embedded object is held: one replacement character as its text, with
    // the readable words and the markup kept beside it. The markup matters, as a ruby is joined to
    // its neighbours and a picture object is not.
    auto object = [](std::string text, std::string markup = "<w:r><w:pict/></w:r>") {
        TextRun r = TextRun::text_run("\xEF\xBF\xBC");
        r.native = Native{std::move(markup), std::move(text), DocFormat::Docx};
        return r;
    };
    const auto lines = f.lines(with_runs({object("May 1, 2017"), object("Using"), object("in a\u2028box"),
                                          TextRun::text_run("Footnote"), object(""), TextRun::text_run("s")}));
    ASSERT_EQ(lines.size(), 2u);
    // The spaces between the objects are in none of the runs; they are added where two texts meet.
    // The line separator inside the third object breaks the line as it would in a plain run.
    EXPECT_EQ(text_of(lines[0]), "May 1, 2017 Using in a");
    // An empty marker (a bookmark) between two letters parts nothing.
    EXPECT_EQ(text_of(lines[1]), "box Footnotes");
    // A ruby's base reads on with the sentence.
    const auto ruby = f.lines(with_runs({object("東京", "<w:r><w:ruby/></w:r>"), TextRun::text_run("に")}));
    EXPECT_EQ(text_of(ruby[0]), "東京に");
}

TEST(Typesetter, WrapsAtSpacesNotNoBreakSpacesAndSplitsOverlongWords) {
    Fixture f;
    const Look base = f.ts.look(Role::Normal{}, {});
    const float word = f.width("abcd", base);
    // Room for one word and a bit: every space is a wrap, the space before a wrapped word is dropped.
    const auto lines = f.lines(with_runs({TextRun::text_run("abcd abcd abcd")}), word + 5.0f);
    ASSERT_EQ(lines.size(), 3u);
    for (const Line& l : lines) {
        EXPECT_EQ(text_of(l), "abcd");
        // The used width leaves out the dropped space, so alignment isn't thrown off by it.
        EXPECT_FLOAT_EQ(l.used, word);
    }
    // A no-break space wraps nothing: the pair moves down whole, and a pair
    // wider than the line splits as one long word.
    for (std::string_view joiner : {"\u00A0", "\u202F", "\u2007"}) {
        SCOPED_TRACE(joiner);
        const std::string pair = fmt::format("abcd{}abcd", joiner);
        // The column is one point short of the whole text, so the line must wrap, yet it has ample
        // room for the pair alone.
        const auto kept = f.lines(with_runs({TextRun::text_run("ab " + pair)}), f.width("ab " + pair, base) - 1.0f);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(text_of(kept[0]), "ab");
        EXPECT_EQ(text_of(kept[1]), pair);
        const auto split = f.lines(with_runs({TextRun::text_run(pair)}), word + 5.0f);
        ASSERT_GE(split.size(), 2u);
        std::string joined;
        for (const Line& l : split) joined += text_of(l);
        // Splitting loses nothing, not even the no-break space, which an ordinary space at a wrap
        // would be.
        EXPECT_EQ(joined, pair);
    }
    // A word wider than the line fills each line character by character.
    const float column = f.width("mmm", base) + 0.5f;
    const auto split = f.lines(with_runs({TextRun::text_run("mmmmmmmm")}), column);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(text_of(split[0]), "mmm");
    EXPECT_EQ(text_of(split[1]), "mmm");
    EXPECT_EQ(text_of(split[2]), "mm");
    // A single character wider than the line stands alone and overflows.
    RunStyle large;
    large.size = 40.0f;
    const auto narrow = f.lines(with_runs({TextRun::text_run("a"), TextRun::text_run("W", large)}), 1.0f);
    // Each line takes at least one character even when it doesn't fit, which keeps the splitting
    // moving on, and no empty line is left before the wide letter.
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(text_of(narrow[1]), "W");
    EXPECT_GT(narrow[1].used, narrow[1].width);
}

TEST(Typesetter, AlignsAndJustifiesOnlyWrappedLinesWithSpaces) {
    Fixture f;
    const Look base = f.ts.look(Role::Normal{}, {});
    ParagraphFormat justify;
    justify.align = Align::Justify;
    // Three points of spare room leave no place for "dd", so the first line is "aa bb cc". The
    // break then ends "dd ee", and "ff gg" is the paragraph's last line.
    const float column = f.width("aa bb cc", base) + 3.0f;
    const auto lines = f.lines(with_runs({TextRun::text_run("aa bb cc dd ee\nff gg")}, justify), column);
    ASSERT_EQ(lines.size(), 3u);
    const Piece& last = lines[0].pieces.back();
    EXPECT_NEAR(last.x + last.width, column, 1e-3);  // stretched to the full width
    // Justifying moves the words after each space and leaves the space pieces as they were: the 3
    // spare points are shared over two gaps, so the words' x carries the stretch.
    EXPECT_FLOAT_EQ(lines[0].pieces[1].width, f.width(" ", base));  // spaces keep their width
    EXPECT_LT(lines[1].pieces.back().x + lines[1].pieces.back().width, column - 1.0f);  // ended by a break
    EXPECT_FLOAT_EQ(lines[2].pieces[0].x, 0.0f);

    // A wrapped line without spaces stays left.
    const auto solid = f.lines(with_runs({TextRun::text_run("mmmmmmmmmmmm")}, justify), f.width("mmmmm", base) + 2.0f);
    EXPECT_FLOAT_EQ(solid[0].pieces[0].x, 0.0f);

    // The share is the part of the free room put before the text: half of it to centre, the whole
    // to align right.
    for (auto [align, share] : {std::pair{Align::Center, 0.5f}, std::pair{Align::Right, 1.0f}}) {
        ParagraphFormat format;
        format.align = align;
        const auto one = f.lines(with_runs({TextRun::text_run("word")}, format), 200.0f);
        EXPECT_FLOAT_EQ(one[0].pieces[0].x, (200.0f - f.width("word", base)) * share);
    }

    // The first-line indent moves and narrows the first line only; lists ignore it.
    ParagraphFormat indented;
    indented.first_line = 20.0f;
    // The indent of 20 takes more than the 10 points to spare, so "bb" no longer fits beside "aa".
    // The next line has the full column again and holds "bb cc", leaving "dd" for the third.
    const auto moved = f.lines(with_runs({TextRun::text_run("aa bb cc dd")}, indented), f.width("aa bb", base) + 10.0f);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_FLOAT_EQ(moved[0].pieces[0].x, 20.0f);
    EXPECT_EQ(text_of(moved[0]), "aa");
    EXPECT_FLOAT_EQ(moved[1].pieces[0].x, 0.0f);
    indented.list = ListItem{ListKind::Bullet, 0};
    EXPECT_FLOAT_EQ(f.lines(with_runs({TextRun::text_run("aa")}, indented))[0].pieces[0].x, 0.0f);
}

TEST(Typesetter, PicturesShrinkToFitAndStandOnTheBaseline) {
    Fixture f;
    f.document.images.push_back(Image{{}, "png", std::nullopt, 400.0f, 300.0f});
    f.document.images.push_back(Image{{}, "png", std::nullopt, 100.0f, 100.0f});
    f.document.images.push_back(Image{{}, "png", std::nullopt, 0.0f, 50.0f});
    // The third image has no width and index 9 names no image, so both are passed over and only
    // two lines come out.
    const auto lines = f.lines(with_runs({TextRun::image_run(0), TextRun::image_run(1), TextRun::image_run(2), TextRun::image_run(9)}), 200.0f);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].pictures.size(), 1u);
    // 400 by 300 in a column of 200 is halved to 200 by 150. It fills its line, so the next
    // picture moves down, and that one, already small enough, keeps its size.
    EXPECT_FLOAT_EQ(lines[0].pictures[0].width, 200.0f);
    EXPECT_FLOAT_EQ(lines[0].pictures[0].height, 150.0f);
    // A picture stands above the baseline, so the baseline must lie at least the picture's height
    // below the line's top.
    EXPECT_GE(lines[0].baseline, 150.0f);
    ASSERT_EQ(lines[1].pictures.size(), 1u);
    EXPECT_FLOAT_EQ(lines[1].pictures[0].width, 100.0f);
    EXPECT_FLOAT_EQ(lines[1].pictures[0].height, 100.0f);

    // The body height caps a picture too.
    const auto capped = f.lines(with_runs({TextRun::image_run(0)}), 500.0f, Context{std::nullopt, std::nullopt, 60.0f});
    // The tighter limit sets one scale for both sides: 60 / 300 = 0.2, which gives 80 by 60
    // although the column has room for 400.
    EXPECT_FLOAT_EQ(capped[0].pictures[0].height, 60.0f);
    EXPECT_FLOAT_EQ(capped[0].pictures[0].width, 80.0f);
}

TEST(Typesetter, FieldsNotesCommentsAndDeletions) {
    Fixture f;
    f.document.notes.push_back(Note{});
    TextRun comment = TextRun::text_run("hidden");
    comment.comment = 0;
    TextRun deleted = TextRun::text_run("gone");
    deleted.change = Revision{std::nullopt, RevisionKind::Deletion};
    TextRun inserted = TextRun::text_run("kept");
    inserted.change = Revision{std::nullopt, RevisionKind::Insertion};
    const Paragraph p = with_runs({TextRun::text_run("p."), TextRun::field_run(Field::Page), comment, deleted, inserted, TextRun::note_run(0)});

    const auto body = f.lines(p);
    ASSERT_EQ(body.size(), 1u);
    // A tracked deletion is shown struck through, an insertion underlined.
    EXPECT_EQ(text_of(body[0]), "p.00gonekept1");
    // The piece keeps the field's kind, which tells the placeholder apart from typed digits.
    EXPECT_EQ(body[0].pieces[1].look.field, Field::Page);
    for (const auto& piece : body[0].pieces) {
        EXPECT_EQ(piece.look.strike, piece.text == "gone") << piece.text;
        EXPECT_EQ(piece.look.underline, piece.text == "kept") << piece.text;
    }
    // The line lists the notes it refers to by index, so a page can find the notes that belong
    // with it.
    EXPECT_EQ(body[0].notes, std::vector<std::size_t>{0});
    EXPECT_FLOAT_EQ(body[0].pieces.back().look.size, 7.15f);

    const auto header = f.lines(p, 400.0f, Context{PageFields{3, 12}, std::nullopt, 700.0f});
    EXPECT_EQ(text_of(header[0]), "p.3gonekept1");
    EXPECT_FALSE(header[0].pieces[0].look.field);
    // The inner parentheses keep the comma in the braces from being read as a separator of macro
    // arguments.
    EXPECT_EQ((PageFields{3, 12}.text(Field::NumPages)), "12");
}

TEST(Typesetter, ListMarkersHangLeftOfTheFirstLine) {
    Fixture f;
    ParagraphFormat numbered;
    numbered.list = ListItem{ListKind::Numbered, 0};
    const auto lines = f.lines(with_runs({TextRun::text_run("item")}, numbered), 400.0f, {std::nullopt, std::nullopt, 700.0f}, 3);
    ASSERT_EQ(lines[0].pieces.size(), 2u);
    EXPECT_EQ(lines[0].pieces[1].text, "3.");
    // The marker's x is relative to the text's start, so -18 with an indent of 18 puts it at the
    // column's left edge. The indent also comes off the line's width.
    EXPECT_FLOAT_EQ(lines[0].pieces[1].x, -18.0f);
    EXPECT_FLOAT_EQ(lines[0].indent, 18.0f);
    EXPECT_FLOAT_EQ(lines[0].width, 400.0f - 18.0f);

    ParagraphFormat bullet;
    bullet.list = ListItem{ListKind::Bullet, 1};
    const auto bulleted = f.lines(with_runs({TextRun::text_run("item")}, bullet));
    EXPECT_EQ(bulleted[0].pieces.back().text, "\u25E6");
    // Levels count from zero and each adds 18 points, so level 1 gives 2 × 18 = 36.
    EXPECT_FLOAT_EQ(bulleted[0].indent, 36.0f);

    ParagraphFormat quote;
    quote.role = Role::Quote{};
    quote.indent_left = 10.0f;
    // A quote's own indent of 24 is added to the paragraph's 10.
    EXPECT_FLOAT_EQ(f.lines(with_runs({TextRun::text_run("q")}, quote))[0].indent, 34.0f);
}

TEST(Typesetter, FootnoteLinesStartWithTheirNumber) {
    Fixture f;
    Paragraph item = with_runs({TextRun::text_run("listed")});
    item.format.list = ListItem{ListKind::Numbered, 0};
    f.document.notes.push_back(Note{{with_runs({TextRun::text_run("note text")}), item}, std::nullopt});
    f.document.notes.push_back(Note{});

    const Context context{std::nullopt, 9.0f, 700.0f};
    const auto lines = f.ts.note_lines(0, 400.0f, context);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pieces[0].text, "1");
    // The number is raised in the note's own size, 0.65 × 9 = 5.85, not in the body's 11.
    EXPECT_FLOAT_EQ(lines[0].pieces[0].look.size, 0.65f * 9.0f);
    EXPECT_FLOAT_EQ(lines[0].pieces.back().look.size, 9.0f);
    EXPECT_EQ(lines[1].pieces.back().text, "\u2022");  // typeset without list numbers

    const auto bare = f.ts.note_lines(1, 400.0f, context);
    // A note without paragraphs still yields one line to carry its number.
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(text_of(bare[0]), "2");
    // An index past the last note gives no lines.
    EXPECT_TRUE(f.ts.note_lines(2, 400.0f, context).empty());
}

}  // namespace

namespace {

// The text of a paragraph's lines, pieces joined.
std::string drawn_text(Fixture& f, const Paragraph& p) {
    std::string out;
    for (const Line& line : f.lines(p)) out += text_of(line);
    return out;
}

}  // namespace

// Capitals follow the rules of the run's language; the document keeps the typed letters.
TEST(Typesetter, CapitalsFollowTheRunsLanguage) {
    // Turkish and Azerbaijani turn "i" into a dotted capital, while Uzbek in Latin script keeps
    // the plain "I". The German sharp s becomes two letters, so capitals can't be made one
    // character at a time.
    struct Case {
        const char* language;  // none: ""
        const char* typed;
        const char* drawn;
    };
    for (const Case& c : {Case{"", "istanbul", "ISTANBUL"}, Case{"tr-TR", "istanbul", "\xC4\xB0STANBUL"},
                          Case{"az", "bir", "B\xC4\xB0R"}, Case{"uz-Latn", "bir", "BIR"},
                          Case{"de", "stra\xC3\x9F" "e", "STRASSE"}, Case{"ru", "\xD1\x91\xD0\xB6", "\xD0\x81\xD0\x96"}}) {
        SCOPED_TRACE(c.language);
        Fixture f;
        RunStyle caps;
        caps.caps = true;
        // With no language named the run's language stays unset, which is a case of its own here.
        if (*c.language) caps.language = Symbol(c.language);
        Paragraph p;
        p.runs.push_back(TextRun::text_run(c.typed, caps));
        EXPECT_EQ(drawn_text(f, p), c.drawn);
        // Capitals exist only in the typeset pieces; the paragraph's text must come through
        // unchanged.
        EXPECT_EQ(p.text(), c.typed);
    }
}
