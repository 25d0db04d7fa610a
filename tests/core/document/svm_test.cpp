// The metafile reader on pictures made here action by action: what it places,
// how the map mode and the state stack move it, and that damaged or hostile
// bytes end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/document/svm.h"

namespace {

using namespace kavrin_core::document;
using Bytes = std::vector<std::uint8_t>;

// A metafile written field by field, little-endian, as the format lays it out.
class Writer {
public:
    Writer& u8(std::uint8_t v) {
        out.push_back(v);
        return *this;
    }
    Writer& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Writer& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Writer& bytes(const Bytes& b) {
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    Writer& str8(std::string_view s) {
        u16(static_cast<std::uint16_t>(s.size()));
        for (char c : s) u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    Writer& str16(std::u16string_view s) {
        u16(static_cast<std::uint16_t>(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    // A versioned record around `body`.
    Writer& record(std::uint16_t version, const Bytes& body) {
        return u16(version).u32(static_cast<std::uint32_t>(body.size())).bytes(body);
    }
    Writer& action(std::uint16_t type, std::uint16_t version, const Bytes& body) { return u16(type).record(version, body); }
    Bytes out;
};

Bytes map_mode(std::uint16_t unit, std::int32_t ox = 0, std::int32_t oy = 0) {
    Bytes body = Writer().u16(unit).i32(ox).i32(oy).i32(1).i32(1).i32(1).i32(1).u8(1).out;
    return Writer().record(1, body).out;
}

// The file: header (map mode, size, action count) and the actions.
Bytes metafile(const std::vector<Bytes>& actions, std::uint16_t unit = 0, std::int32_t w = 6000, std::int32_t h = 1500,
               std::uint32_t count = UINT32_MAX) {
    Writer header;
    header.u32(0).bytes(map_mode(unit)).i32(w).i32(h).u32(count == UINT32_MAX ? std::uint32_t(actions.size()) : count);
    Writer file;
    for (char c : std::string_view("VCLMTF")) file.u8(static_cast<std::uint8_t>(c));
    file.record(1, header.out);
    for (const Bytes& a : actions) file.bytes(a);
    return file.out;
}

Bytes color_action(std::uint16_t type, std::uint32_t rgb, bool set = true) {
    return Writer().action(type, 1, Writer().u32(rgb).u8(set).out).out;
}
Bytes font_action(std::string_view face, std::int32_t height, std::uint16_t weight) {
    Bytes font = Writer().str8(face).str8("").i32(0).i32(height).u16(76).u16(5).u16(2).u16(weight).u16(0).u16(0).u16(0).out;
    return Writer().action(138, 1, Writer().record(4, font).out).out;
}
Bytes text_array(std::int32_t x, std::int32_t y, std::u16string_view text) {
    Writer w;
    w.i32(x).i32(y).str8("?").u16(0).u16(static_cast<std::uint16_t>(text.size())).u32(static_cast<std::uint32_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) w.i32(static_cast<std::int32_t>(100 * (i + 1)));
    w.str16(text);
    return Writer().action(113, 2, w.out).out;
}
Bytes rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return Writer().action(103, 1, Writer().i32(l).i32(t).i32(r).i32(b).out).out;
}
Bytes polyline(std::vector<std::pair<std::int32_t, std::int32_t>> points, std::int32_t width) {
    Writer w;
    w.u16(static_cast<std::uint16_t>(points.size()));
    for (auto [x, y] : points) w.i32(x).i32(y);
    w.record(5, Writer().u16(1).i32(width).out);
    return Writer().action(109, 2, w.out).out;
}
Bytes polygon(std::uint16_t type, std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> rings) {
    Writer w;
    if (type == 111) w.u16(static_cast<std::uint16_t>(rings.size()));
    for (const auto& ring : rings) {
        w.u16(static_cast<std::uint16_t>(ring.size()));
        for (auto [x, y] : ring) w.i32(x).i32(y);
    }
    return Writer().action(type, 1, w.out).out;
}
Bytes push(std::uint16_t flags) { return Writer().action(139, 1, Writer().u16(flags).out).out; }
Bytes pop() { return Writer().action(140, 1, {}).out; }

// A table's worth: a filled header, a rule, two texts in two faces, a state
// pushed and popped, and an action of a kind the reader does not know.
Bytes sample() {
    return metafile({
        color_action(132, 0, false),
        color_action(133, 0xFFDD88),
        rect(0, 0, 8000, 500),  // wider than the picture: cut to it
        push(0x1),
        color_action(132, 0x000000),
        polyline({{0, 500}, {6000, 500}}, 35),
        pop(),
        polyline({{3000, 0}, {3000, 1500}}, 35),  // no line colour after the pop: not drawn
        Writer().action(999, 7, Bytes(13, 0xAB)).out,
        font_action("Liberation Sans", 353, 8),
        color_action(134, 0x204080),
        text_array(100, 400, u"Mahsulot"),
        font_action("DejaVu Serif", 706, 5),
        text_array(3100, 1200, u"Ўзбек"),
        text_array(7000, 1200, u"past"),  // starts beyond the picture's right edge
    });
}

constexpr float kMm100 = 72.0f / 2540.0f;  // points in a hundredth of a millimetre

TEST(Metafile, PlacesTextsFillsAndLinesInPoints) {
    const Bytes bytes = sample();
    const auto d = svm::read(bytes);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->width, 6000 * kMm100, 0.01f);
    EXPECT_NEAR(d->height, 1500 * kMm100, 0.01f);
    ASSERT_EQ(d->fills.size(), 1u);
    EXPECT_EQ(d->fills[0].color, (Rgb{0xFF, 0xDD, 0x88}));
    ASSERT_EQ(d->strokes.size(), 1u);
    EXPECT_NEAR(d->strokes[0].y0, 500 * kMm100, 0.01f);
    EXPECT_NEAR(d->strokes[0].width, 35 * kMm100, 0.01f);
    ASSERT_EQ(d->labels.size(), 3u);
    const svm::Label& a = d->labels[0];
    EXPECT_EQ(a.text, "Mahsulot");
    EXPECT_EQ(a.face, "Liberation Sans");
    EXPECT_NEAR(a.size, 10.0f, 0.01f);
    EXPECT_TRUE(a.bold);
    EXPECT_EQ(a.color, (Rgb{0x20, 0x40, 0x80}));
    EXPECT_NEAR(a.x, 100 * kMm100, 0.01f);
    EXPECT_NEAR(a.y, 400 * kMm100, 0.01f);
    const svm::Label& b = d->labels[1];
    EXPECT_EQ(b.text, "Ўзбек");
    EXPECT_EQ(b.face, "DejaVu Serif");
    EXPECT_NEAR(b.size, 20.0f, 0.05f);
    EXPECT_FALSE(b.bold);

    // Fitted to a frame twice as wide and as tall: everything doubles, what lies
    // outside the picture is cut or left out, letters stretch with the width.
    const svm::Drawing f = d->fitted(2 * d->width, d->height);
    EXPECT_NEAR(f.fills[0].x1, 2 * d->width, 0.01f);
    EXPECT_NEAR(f.strokes[0].x1, 2 * d->strokes[0].x1, 0.01f);
    ASSERT_EQ(f.labels.size(), 2u);
    EXPECT_NEAR(f.labels[1].x, 2 * b.x, 0.01f);
    EXPECT_NEAR(f.labels[1].size, b.size, 0.01f);
    EXPECT_NEAR(f.labels[1].stretch, 2.0f, 0.01f);
}

// A chart's shapes: a triangle and a slanted quadrilateral are filled in the
// colour set for them, an upright rectangle stays a rectangle, a transparent
// fill leaves only the outline, and a shape with a hole is one area of two rings.
TEST(Metafile, FillsPolygonsInTheirColour) {
    const Bytes bytes = metafile({
        color_action(132, 0x000000),
        color_action(133, 0x3366CC),
        polygon(110, {{{1000, 1000}, {3000, 1000}, {2000, 200}}}),
        polygon(110, {{{3000, 100}, {5000, 300}, {5500, 1400}, {3500, 1200}}}),
        polygon(110, {{{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}}}),
        polygon(111, {{{0, 0}, {500, 0}, {250, 400}}, {{200, 100}, {300, 100}, {250, 200}}}),
        polygon(110, {{{5000, 0}, {7000, 0}, {5000, 1000}}}),  // reaches past the picture's right edge
        color_action(133, 0xFF0000, false),
        polygon(110, {{{0, 1400}, {200, 1400}, {100, 1300}}}),
    });
    const auto d = svm::read(bytes);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->areas.size(), 4u);
    EXPECT_EQ(d->areas[0].color, (Rgb{0x33, 0x66, 0xCC}));
    ASSERT_EQ(d->areas[0].points.size(), 3u);
    EXPECT_NEAR(d->areas[0].points[2].first, 2000 * kMm100, 0.01f);
    EXPECT_NEAR(d->areas[0].points[2].second, 200 * kMm100, 0.01f);
    EXPECT_EQ(d->areas[1].points.size(), 4u);
    EXPECT_EQ(d->areas[2].points.size(), 6u);  // the two rings, filled together
    ASSERT_EQ(d->fills.size(), 1u);
    EXPECT_NEAR(d->fills[0].x1, 900 * kMm100, 0.01f);
    // Every shape keeps its outline: 3 + 4 + 4 + 3 + 3 + 3 + 3 sides.
    EXPECT_EQ(d->strokes.size(), 23u);

    // Fitted to half its height: the corners scale, and the triangle past the
    // right edge is cut there into a quadrilateral.
    const svm::Drawing f = d->fitted(d->width, d->height / 2);
    ASSERT_EQ(f.areas.size(), 4u);
    EXPECT_NEAR(f.areas[0].points[2].second, 100 * kMm100, 0.01f);
    const auto& cut = f.areas[3].points;
    ASSERT_EQ(cut.size(), 4u);
    for (auto [x, y] : cut) EXPECT_LE(x, f.width + 0.01f);
    EXPECT_NEAR(cut[2].first, f.width, 0.01f);
    EXPECT_NEAR(cut[2].second, 250 * kMm100, 0.01f);
}

// The box (1000, 200)-(3000, 1200): its centre (2000, 700), radii 1000 and 500.
Bytes in_box(std::uint16_t type, std::vector<std::int32_t> more = {}) {
    Writer w;
    w.i32(1000).i32(200).i32(3000).i32(1200);
    for (std::int32_t v : more) w.i32(v);
    return Writer().action(type, 1, w.out).out;
}
Bytes round_rect(std::uint32_t rx, std::uint32_t ry) {
    return Writer().action(104, 1, Writer().i32(1000).i32(200).i32(3000).i32(1200).u32(rx).u32(ry).out).out;
}

TEST(Metafile, CurvedShapesAreFilledAndOutlined) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kEllipse = kPi * 1000 * 500;
    // Arcs run anticlockwise on the page from the first point's ray to the second's:
    // east (3000, 700) to north (2000, 200) is the top right quarter.
    struct Case {
        const char* name;
        Bytes action;
        double area;  // in (hundredths of a millimetre)^2; 0: none filled
        float x0, y0, x1, y1;  // where the outline reaches
        bool closed;
    };
    const std::vector<Case> cases{
        {"ellipse", in_box(105), kEllipse, 1000, 200, 3000, 1200, true},
        {"pie east to north", in_box(107, {3000, 700, 2000, 200}), kEllipse / 4, 2000, 200, 3000, 700, true},
        {"pie north to east", in_box(107, {2000, 200, 3000, 700}), kEllipse * 3 / 4, 1000, 200, 3000, 1200, true},
        {"chord east to north", in_box(108, {3000, 700, 2000, 200}), kEllipse / 4 - 1000 * 500 / 2.0, 2000, 200, 3000,
         700, true},
        // The points need not lie on the ellipse: their rays from the centre count.
        {"pie by far points", in_box(107, {9000, 700, 2000, -5000}), kEllipse / 4, 2000, 200, 3000, 700, true},
        {"arc east to north", in_box(106, {3000, 700, 2000, 200}), 0, 2000, 200, 3000, 700, false},
        {"rounded rectangle", round_rect(200, 100), 2000 * 1000 - (4 - kPi) * 200 * 100, 1000, 200, 3000, 1200, true},
        // Radii past half the sides are cut to them: an ellipse.
        {"rounded past its sides", round_rect(5000, 5000), kEllipse, 1000, 200, 3000, 1200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = svm::read(metafile({color_action(132, 0x000000), color_action(133, 0x3366CC), c.action}));
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->fills.empty());
        if (c.area > 0) {
            ASSERT_EQ(d->areas.size(), 1u);
            EXPECT_EQ(d->areas[0].color, (Rgb{0x33, 0x66, 0xCC}));
            const auto& p = d->areas[0].points;
            double twice = 0;
            for (std::size_t i = 0; i < p.size(); ++i) {
                const auto& a = p[i];
                const auto& b = p[(i + 1) % p.size()];
                twice += double(a.first) * b.second - double(b.first) * a.second;
            }
            EXPECT_NEAR(std::abs(twice) / 2, c.area * kMm100 * kMm100, 0.01 * c.area * kMm100 * kMm100);
        } else {
            EXPECT_TRUE(d->areas.empty());
        }
        ASSERT_GT(d->strokes.size(), 8u);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const svm::Stroke& s : d->strokes) {
            EXPECT_EQ(s.color, Rgb{});
            x0 = std::min({x0, s.x0, s.x1}), x1 = std::max({x1, s.x0, s.x1});
            y0 = std::min({y0, s.y0, s.y1}), y1 = std::max({y1, s.y0, s.y1});
        }
        EXPECT_NEAR(x0, c.x0 * kMm100, 0.05f);
        EXPECT_NEAR(y0, c.y0 * kMm100, 0.05f);
        EXPECT_NEAR(x1, c.x1 * kMm100, 0.05f);
        EXPECT_NEAR(y1, c.y1 * kMm100, 0.05f);
        // A closed outline ends where it starts; an arc's is left open.
        const svm::Stroke& first = d->strokes.front();
        const svm::Stroke& last = d->strokes.back();
        const bool joined = std::abs(first.x0 - last.x1) < 0.01f && std::abs(first.y0 - last.y1) < 0.01f;
        EXPECT_EQ(joined, c.closed);
    }

    // An unset fill leaves the outline only; an unset line the fill only.
    const auto outline = svm::read(metafile({color_action(132, 0x000000), color_action(133, 0, false), in_box(105)}));
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->areas.empty());
    EXPECT_FALSE(outline->strokes.empty());
    const auto filled = svm::read(metafile({color_action(132, 0, false), color_action(133, 0x3366CC), in_box(107, {3000, 700, 2000, 200})}));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->areas.size(), 1u);
    EXPECT_TRUE(filled->strokes.empty());
}

TEST(Metafile, RingsOfOneShapeAreFilledTogether) {
    // A square with a square hole, as a chart's ring or a letter's bowl comes: the
    // rings are upright rectangles, yet neither may be filled on its own.
    const Bytes bytes = metafile({
        color_action(132, 0x000000),
        color_action(133, 0x3366CC),
        polygon(111, {{{1000, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}},
                      {{1250, 250}, {1750, 250}, {1750, 750}, {1250, 750}, {1250, 250}},
                      {{0, 0}, {500, 500}}}),  // a ring of two corners encloses nothing: outlined only
    }, 0, 1500, 1500);  // the picture ends inside the hole
    const auto d = svm::read(bytes);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->fills.empty());
    ASSERT_EQ(d->areas.size(), 1u);
    EXPECT_EQ(d->areas[0].color, (Rgb{0x33, 0x66, 0xCC}));
    ASSERT_EQ(d->areas[0].points.size(), 8u);
    EXPECT_EQ(d->areas[0].rings, (std::vector<std::uint32_t>{4}));
    EXPECT_NEAR(d->areas[0].points[4].first, 1250 * kMm100, 0.01f);
    EXPECT_EQ(d->strokes.size(), 4u + 4u + 2u);

    // Cut where the picture ends, inside the hole: each ring keeps its own corners.
    const svm::Drawing f = d->fitted(d->width, d->height);
    ASSERT_EQ(f.areas.size(), 1u);
    ASSERT_EQ(f.areas[0].points.size(), 8u);
    EXPECT_EQ(f.areas[0].rings, (std::vector<std::uint32_t>{4}));
    for (auto [x, y] : f.areas[0].points) EXPECT_LE(x, f.width + 0.01f);
    EXPECT_NEAR(f.areas[0].points[5].first, f.width, 0.01f);

    // With no fill the rings are only outlined.
    const auto bare = svm::read(metafile({color_action(132, 0x000000), color_action(133, 0, false),
                                          polygon(111, {{{0, 0}, {500, 0}, {250, 400}}, {{200, 100}, {300, 100}, {250, 200}}})}));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->areas.empty());
    EXPECT_EQ(bare->strokes.size(), 6u);
}

TEST(Metafile, MapModesMoveAndScaleWhatFollows) {
    struct Case {
        const char* name;
        std::uint16_t unit;
        float points;  // one unit
    };
    for (const Case& c : {Case{"hundredth mm", 0, kMm100}, Case{"twips", 9, 1.0f / 20}, Case{"points", 8, 1.0f},
                          Case{"inch/1000", 4, 0.072f}}) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = metafile({font_action("Liberation Sans", 200, 5), text_array(40, 60, u"x")}, c.unit, 400, 300);
        const auto d = svm::read(bytes);
        ASSERT_TRUE(d);
        EXPECT_NEAR(d->width, 400 * c.points, 0.01f);
        ASSERT_EQ(d->labels.size(), 1u);
        EXPECT_NEAR(d->labels[0].x, 40 * c.points, 0.01f);
        EXPECT_NEAR(d->labels[0].size, 200 * c.points, 0.01f);
    }
    // A map mode action's origin moves what follows; a pop of the map mode puts it back.
    const Bytes moved = metafile({push(0x10), Writer().action(137, 1, map_mode(8, 100, 20)).out, text_array(1, 2, u"a"),
                                  pop(), text_array(1, 2, u"b")},
                                 8, 400, 300);
    const auto d = svm::read(moved);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->labels.size(), 2u);
    EXPECT_NEAR(d->labels[0].x, 101.0f, 0.01f);
    EXPECT_NEAR(d->labels[0].y, 22.0f, 0.01f);
    EXPECT_NEAR(d->labels[1].x, 1.0f, 0.01f);
}

TEST(Metafile, DamagedOrHostileBytesEndCleanly) {
    const Bytes good = sample();
    // Every cut short: absent, or what the actions before the cut place.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const auto d = svm::read(std::span(good).first(n));
        if (d) EXPECT_LE(d->labels.size(), 3u);
    }
    // Bytes flipped at random over the whole file.
    std::mt19937 random(84);
    for (int round = 0; round < 20000; ++round) {
        Bytes bad = good;
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        (void)svm::read(bad);
    }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"no magic", Bytes{'V', 'C', 'L'}},
        {"no actions", metafile({})},
        {"a count no picture holds", metafile({text_array(0, 0, u"a")}, 0, 6000, 1500, 0x7FFFFFFFu)},
        {"an action longer than the file", metafile({Writer().u16(113).u16(2).u32(0x7FFFFFF0).out})},
        {"a polygon of 65535 points in 8 bytes", metafile({Writer().action(109, 1, Writer().u16(0xFFFF).i32(0).i32(0).out).out})},
        {"a text longer than its action", metafile({Writer().action(112, 2, Writer().i32(0).i32(0).u16(0xFFFF).out).out})},
        {"advances past the action", metafile({Writer().action(113, 2, Writer().i32(0).i32(0).str8("a").u16(0).u16(1).u32(0x40000000).out).out})},
        {"an unknown map unit", metafile({text_array(0, 0, u"a")}, 77)},
        {"no size", metafile({text_array(0, 0, u"a")}, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(svm::read(c.bytes));
    }
    // Pushes far past any real nesting, never popped.
    std::vector<Bytes> deep(100000, push(0xFFFF));
    deep.push_back(text_array(0, 0, u"a"));
    EXPECT_FALSE(svm::read(metafile(deep)));
}

}  // namespace
