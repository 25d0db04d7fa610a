/*
 * Reads a picture from a stream of length-prefixed drawing actions and scales it to a box. `read`
 * checks the signature and hands the rest to a `Reader`, which takes the map mode and size from
 * the header and then runs the actions in order. Some change the current colours, font, mapping or
 * anchor; others turn coordinates into points under that state and append fills, areas, strokes or
 * labels, so order matters. Pushes and pops save and restore parts of the state. `Drawing::fitted`
 * later scales the finished shapes and cuts or drops what lies outside the box.
 */
#include "core/document/svm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/utf8.h"

namespace kavrin_core::document::svm {

namespace {

// Bounds that no real replacement picture comes near.
constexpr std::uint32_t kMaxActions = 1'000'000;
// Compared with fills, areas, strokes and labels together after each action, because a single
// action can add many shapes.
constexpr std::size_t kMaxShapes = 200'000;
// Each push copies the whole state, font name included, so the depth also bounds memory.
constexpr std::size_t kMaxDepth = 256;

enum Action : std::uint16_t {
    kLine = 102,
    kRect = 103,
    kRoundRect = 104,
    kEllipse = 105,
    kArc = 106,
    kPie = 107,
    kChord = 108,
    kPolyLine = 109,
    kPolygon = 110,
    kPolyPolygon = 111,
    kText = 112,
    kTextArray = 113,
    kStretchText = 114,
    kTextRect = 115,
    kLineColor = 132,
    kFillColor = 133,
    kTextColor = 134,
    kTextAlign = 136,
    kMapMode = 137,
    kFont = 138,
    kPush = 139,
    kPop = 140,
};

// Little-endian reads inside one span; a read past its end marks it failed and
// yields zero, so a caller checks `ok()` once after a record.
class Cursor {
public:
    // Only a view is kept: the bytes must outlive this cursor and the cursors cut from it.
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    // Zero after a failure, so a loop on what is left stops and a size check against it fails too.
    std::size_t left() const { return ok_ ? data_.size() - pos_ : 0; }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // The next `n` bytes as a cursor of their own, this one moved past them.
    Cursor sub(std::size_t n) {
        // `pos_` does not pass the size, so the subtraction cannot wrap, whereas `pos_ + n` could
        // for a huge length.
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return Cursor({});
        }
        Cursor inner(data_.subspan(pos_, n));
        pos_ += n;
        return inner;
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return {};
        }
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

private:
    std::uint64_t take(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return 0;
        }
        std::uint64_t v = 0;
        // The first byte is the lowest: the bytes 34 12 (hex) give 0x1234.
        for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// A versioned record: its version, and its body as a cursor of its own.
struct Record {
    std::uint16_t version;
    Cursor body;
};
// Moves `c` past the whole body at once, however much of it the caller then reads, so trailing
// fields nobody asks for cannot shift the next record.
Record record(Cursor& c) {
    const std::uint16_t version = c.u16();
    const std::uint32_t length = c.u32();
    return {version, c.sub(length)};
}

// A string of 8-bit characters: UTF-8 where it reads as such, else Latin-1.
std::string byte_string(Cursor& c) {
    // The 16-bit length is read as the argument, before `bytes` moves on. A length beyond the end
    // leaves the cursor failed and the text empty.
    const auto bytes = c.bytes(c.u16());
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (utf8::valid(view)) return std::string(view);
    std::string out;
    for (unsigned char b : view) utf8::append(out, b);
    return out;
}

std::u16string unicode_string(Cursor& c) {
    const std::uint16_t n = c.u16();
    std::u16string out;
    // The length counts 16-bit units, so at most half the remaining bytes can be asked for: a
    // length of 5 with 8 bytes left fails. Testing first avoids reserving room for text that is
    // not there.
    if (n > c.left() / 2) {
        c.bytes(c.left() + 1);  // fails the cursor
        return out;
    }
    out.reserve(n);
    for (std::uint16_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(c.u16()));
    return out;
}

std::string to_utf8(std::u16string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // takes its place.
            cp = 0xFFFD;
        }
        // Control characters other than tab are dropped, line breaks included, so a label stays on
        // one line.
        if (cp < 0x20 && cp != '\t') continue;
        utf8::append(out, cp);
    }
    return out;
}

std::optional<Rgb> color(std::uint32_t v) {
    // The top byte is transparency, not opacity: 0xFF means no colour, and any lower value is
    // ignored. 0x00FF8000 gives red 255, green 128, blue 0.
    if ((v >> 24) == 0xFF) return std::nullopt;  // fully transparent
    return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Logical units to points: an offset, a scale per axis.
struct Mapping {
    double unit = 72.0 / 2540.0;  // hundredths of a millimetre
    double ox = 0.0, oy = 0.0;
    double sx = 1.0, sy = 1.0;

    // The offset is in logical units and is added before scaling. With hundredths of a millimetre,
    // an offset of 100 and a scale of 1, x = 2440 gives 2540 * 72 / 2540 = 72 points.
    float x(double v) const { return static_cast<float>((v + ox) * sx * unit); }
    float y(double v) const { return static_cast<float>((v + oy) * sy * unit); }
    // Lengths leave out the offset and lose their sign, so a negative scale, which mirrors
    // positions, still gives a positive width.
    float dx(double v) const { return static_cast<float>(std::abs(v * sx * unit)); }
    float dy(double v) const { return static_cast<float>(std::abs(v * sy * unit)); }
};

std::optional<double> unit_points(std::uint16_t unit) {
    // Points per unit, indexed by the unit's code: 0 to 3 run from a hundredth of a millimetre to
    // a centimetre, 4 to 7 from a thousandth of an inch to an inch, 8 is one point, 9 a twentieth
    // and 10 three quarters of one.
    static constexpr std::array<double, 11> kUnits{72.0 / 2540.0, 72.0 / 254.0, 72.0 / 25.4, 72.0 / 2.54, 0.072,
                                                   0.72,          7.2,          72.0,        1.0,        1.0 / 20.0,
                                                   0.75};
    // A code past the table has no size to scale by, so the map mode is refused, and with it the
    // whole picture.
    if (unit >= kUnits.size()) return std::nullopt;
    return kUnits[unit];
}

double fraction(Cursor& c) {
    const std::int32_t num = c.i32();
    const std::int32_t den = c.i32();
    // A zero denominator cannot divide and a zero numerator would flatten the axis, so both count
    // as a scale of 1.
    if (den == 0 || num == 0) return 1.0;
    return static_cast<double>(num) / den;
}

std::optional<Mapping> map_mode(Cursor& c) {
    Record r = record(c);
    const std::uint16_t unit = r.body.u16();
    // Declarators are evaluated from left to right, which fixes the reading order of x and y here;
    // arguments of a function call would give no such guarantee.
    const std::int32_t ox = r.body.i32(), oy = r.body.i32();
    const double sx = fraction(r.body), sy = fraction(r.body);
    if (!r.body.ok() || !c.ok()) return std::nullopt;
    auto points = unit_points(unit);
    if (!points) return std::nullopt;
    return Mapping{*points, double(ox), double(oy), sx, sy};
}

struct Font {
    std::string face;
    double height = 0.0;  // logical units; 0: the default size
    bool bold = false;
    bool italic = false;
};

// What the next drawing action uses. An empty line or fill means that part is not drawn. Text has
// no such off state, so a fully transparent text colour leaves the previous one in force.
struct State {
    Mapping map;
    std::optional<Rgb> line = Rgb{};
    std::optional<Rgb> fill = Rgb{255, 255, 255};
    Rgb text;
    Font font;
    Anchor anchor = Anchor::Baseline;
};

// Which parts of the state a push keeps for its pop.
enum PushFlags : std::uint16_t {
    kPushLine = 0x1,
    kPushFill = 0x2,
    kPushFont = 0x4,
    kPushText = 0x8,
    kPushMap = 0x10,
    kPushAlign = 0x400,
};

// Holds the state, the push stack and the growing result of one picture. `run` moves the result
// out, so a reader serves a single call.
class Reader {
public:
    std::optional<Drawing> run(Cursor& c) {
        Record header = record(c);
        header.body.u32();  // compression: none in office packages
        auto map = map_mode(header.body);
        const std::int32_t w = header.body.i32(), h = header.body.i32();
        const std::uint32_t count = header.body.u32();
        if (!map || !header.body.ok() || !c.ok() || count > kMaxActions) return std::nullopt;
        // The size that follows is in the header's own units, so its mapping must be in place
        // first. It also stays in force until an action sets another.
        state_.map = *map;
        out_.width = state_.map.dx(w);
        out_.height = state_.map.dy(h);
        // The conversions drop the sign, so a negative extent passes and a zero one does not.
        // `fitted` divides by both sizes.
        if (!(out_.width > 0.0f) || !(out_.height > 0.0f)) return std::nullopt;
        // The stream may end between two records before the count is reached, and what was read
        // until then is kept. A record cut off in the middle refuses the picture.
        for (std::uint32_t i = 0; i < count && c.left() > 0; ++i) {
            const std::uint16_t type = c.u16();
            Record r = record(c);
            if (!c.ok()) return std::nullopt;
            if (!action(type, r)) return std::nullopt;
            if (out_.fills.size() + out_.areas.size() + out_.strokes.size() + out_.labels.size() > kMaxShapes) return std::nullopt;
        }
        if (out_.fills.empty() && out_.areas.empty() && out_.strokes.empty() && out_.labels.empty()) return std::nullopt;
        // The explicit move is needed because `out_` is a member, which a plain return would copy.
        return std::move(out_);
    }

private:
    // False when the action's body ends before its fields do.
    bool action(std::uint16_t type, Record& r) {
        Cursor& b = r.body;
        switch (type) {
        case kLineColor: {
            const std::uint32_t v = b.u32();
            const bool set = b.u8() != 0;
            // The line goes off in two ways: a zero flag, or a set flag with a fully transparent
            // colour.
            state_.line = set ? color(v) : std::nullopt;
            break;
        }
        case kFillColor: {
            const std::uint32_t v = b.u32();
            const bool set = b.u8() != 0;
            state_.fill = set ? color(v) : std::nullopt;
            break;
        }
        case kTextColor:
            if (auto c = color(b.u32())) state_.text = *c;
            break;
        case kTextAlign: {
            const std::uint16_t a = b.u16();
            state_.anchor = a == 0 ? Anchor::Top : a == 2 ? Anchor::Bottom : Anchor::Baseline;
            break;
        }
        case kMapMode: {
            auto map = map_mode(b);
            if (!map) return false;
            // The new mapping replaces the current one whole; offsets and scales do not build on
            // each other.
            state_.map = *map;
            break;
        }
        case kFont:
            font(b);
            break;
        case kPush:
            if (stack_.size() >= kMaxDepth) return false;
            stack_.push_back({b.u16(), state_});
            break;
        case kPop:
            // A pop with nothing pushed is ignored, while a push past the depth limit ends the
            // read.
            if (!stack_.empty()) {
                // The entry is copied out before it is removed. Parts whose bit is clear keep the
                // changes made since the push.
                const auto [flags, saved] = stack_.back();
                stack_.pop_back();
                if (flags & kPushLine) state_.line = saved.line;
                if (flags & kPushFill) state_.fill = saved.fill;
                if (flags & kPushFont) state_.font = saved.font;
                if (flags & kPushText) state_.text = saved.text;
                if (flags & kPushMap) state_.map = saved.map;
                if (flags & kPushAlign) state_.anchor = saved.anchor;
            }
            break;
        case kLine: {
            const std::int32_t x0 = b.i32(), y0 = b.i32(), x1 = b.i32(), y1 = b.i32();
            // One float carries three cases: negative for no line at all, zero for the default
            // width that `stroke` fills in, and positive for a width in points. Version 1 has no
            // line record and so takes the default.
            const float width = r.version >= 2 ? line_width(b) : 0.0f;
            if (!b.ok()) return false;
            if (width >= 0.0f) stroke(x0, y0, x1, y1, width);
            break;
        }
        case kRect: {
            const std::int32_t l = b.i32(), t = b.i32(), rt = b.i32(), bt = b.i32();
            if (!b.ok()) return false;
            rect(l, t, rt, bt);
            break;
        }
        case kRoundRect: {
            const std::int32_t l = b.i32(), t = b.i32(), rt = b.i32(), bt = b.i32();
            const std::uint32_t rx = b.u32(), ry = b.u32();
            if (!b.ok()) return false;
            if (rx == 0 || ry == 0) rect(l, t, rt, bt);
            else curve(rounded(l, t, rt, bt, rx, ry), true);
            break;
        }
        case kEllipse: {
            const std::int32_t l = b.i32(), t = b.i32(), rt = b.i32(), bt = b.i32();
            if (!b.ok()) return false;
            // Giving the same direction as start and end makes `arc` return the whole ellipse.
            const std::pair<double, double> east{double(rt), (t + double(bt)) / 2.0};
            curve(arc(l, t, rt, bt, east, east), true);
            break;
        }
        case kArc:
        case kPie:
        case kChord: {
            const std::int32_t l = b.i32(), t = b.i32(), rt = b.i32(), bt = b.i32();
            const std::int32_t x0 = b.i32(), y0 = b.i32(), x1 = b.i32(), y1 = b.i32();
            if (!b.ok()) return false;
            auto points = arc(l, t, rt, bt, {double(x0), double(y0)}, {double(x1), double(y1)});
            // The centre becomes the last corner, so closing the shape draws both straight sides
            // of the slice. A chord is closed directly from end to start, and an arc stays open
            // and unfilled. The sums are done in double because two large 32-bit values could
            // overflow.
            if (type == kPie && !points.empty()) points.emplace_back((l + double(rt)) / 2.0, (t + double(bt)) / 2.0);
            curve(points, type != kArc);
            break;
        }
        case kPolyLine: {
            auto points = polygon(b);
            const float width = r.version >= 2 ? line_width(b) : 0.0f;
            if (!b.ok()) return false;
            if (width >= 0.0f)
                for (std::size_t i = 1; i < points.size(); ++i)
                    stroke(points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, width);
            break;
        }
        case kPolygon: {
            auto points = polygon(b);
            if (!b.ok()) return false;
            shape(points);
            break;
        }
        case kPolyPolygon: {
            const std::uint16_t n = b.u16();
            // A single ring goes through `shape`, so an upright rectangle is still kept as a fill.
            // If the read fails, `polygon` returns no points and nothing is drawn before the check
            // below.
            if (n == 1) {
                shape(polygon(b));
            } else {
                std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> rings;
                for (std::uint16_t i = 0; i < n && b.ok(); ++i) rings.push_back(polygon(b));
                if (b.ok()) ringed(rings);
            }
            if (!b.ok()) return false;
            break;
        }
        case kText:
        case kTextArray:
        case kStretchText:
            return text(type, r);
        case kTextRect: {
            const std::int32_t l = b.i32(), t = b.i32();
            // The right and bottom edges are only stepped over: the text is placed at the top left
            // corner and is not wrapped to the box.
            b.i32();
            b.i32();
            std::string bytes = byte_string(b);
            b.u16();  // style
            std::string shown = r.version >= 2 ? to_utf8(unicode_string(b)) : std::move(bytes);
            if (!b.ok()) return false;
            label(std::move(shown), l, t, Anchor::Top);
            break;
        }
        default:
            break;  // skipped by its length
        }
        // Colour and alignment actions set the state before this test. False ends the read, so
        // values from a short body are not drawn with.
        return b.ok();
    }

    void font(Cursor& outer) {
        Record r = record(outer);
        Cursor& b = r.body;
        Font f;
        f.face = byte_string(b);
        byte_string(b);  // style name
        b.i32();         // width
        const std::int32_t height = b.i32();
        b.u16();  // character set
        b.u16();  // family
        b.u16();  // pitch
        const std::uint16_t weight = b.u16();
        b.u16();  // underline
        b.u16();  // strikeout
        const std::uint16_t italic = b.u16();
        // A font record too short for its fields leaves the current font in place and reading goes
        // on. One whose length runs past the action fails `outer`, which refuses the picture.
        if (!b.ok()) return;
        f.height = std::abs(static_cast<double>(height));
        f.bold = weight >= 7;  // semibold and heavier
        f.italic = italic == 1 || italic == 2;
        state_.font = std::move(f);
    }

    // A line's width in points; negative for a line drawn with no stroke.
    float line_width(Cursor& c) {
        Record r = record(c);
        const std::uint16_t style = r.body.u16();
        const std::int32_t width = r.body.i32();
        // A short line record yields zero, the default width, rather than an error.
        if (!r.body.ok()) return 0.0f;
        if (style == 0) return -1.0f;
        // The width follows the horizontal scale only: 35 hundredths of a millimetre give 35 * 72
        // / 2540, about 0.99 points.
        return state_.map.dx(width);
    }

    std::vector<std::pair<std::int32_t, std::int32_t>> polygon(Cursor& c) {
        const std::uint16_t n = c.u16();
        std::vector<std::pair<std::int32_t, std::int32_t>> points;
        // A point takes two 32-bit values, 8 bytes, so 3 points need 24. The test comes before any
        // room is reserved.
        if (std::size_t(n) * 8 > c.left()) {
            // Asking for one byte more than is left marks the cursor failed, which is how the
            // caller learns that the empty result is an error.
            c.bytes(c.left() + 1);
            return points;
        }
        points.reserve(n);
        for (std::uint16_t i = 0; i < n; ++i) {
            // x is read in a statement of its own because the order in which function arguments
            // are evaluated is not fixed.
            const std::int32_t x = c.i32();
            points.emplace_back(x, c.i32());
        }
        return points;
    }

    void stroke(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, float width) {
        if (!state_.line) return;
        const Mapping& m = state_.map;
        out_.strokes.push_back({m.x(x0), m.y(y0), m.x(x1), m.y(y1), width > 0.0f ? width : 0.5f, *state_.line});
    }

    void rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        const Mapping& m = state_.map;
        // Swapped corners or a negative scale can reverse the edges. Sorting them after mapping
        // matters to `fitted`, which drops a fill whose right edge is not beyond its left.
        const float x0 = std::min(m.x(l), m.x(r)), x1 = std::max(m.x(l), m.x(r));
        const float y0 = std::min(m.y(t), m.y(b)), y1 = std::max(m.y(t), m.y(b));
        if (state_.fill) out_.fills.push_back({x0, y0, x1, y1, *state_.fill});
        if (state_.line) {
            const Rgb c = *state_.line;
            out_.strokes.push_back({x0, y0, x1, y0, 0.5f, c});
            out_.strokes.push_back({x1, y0, x1, y1, 0.5f, c});
            out_.strokes.push_back({x1, y1, x0, y1, 0.5f, c});
            out_.strokes.push_back({x0, y1, x0, y0, 0.5f, c});
        }
    }

    // An upright rectangle is kept as one; any other polygon is filled as an area. Its outline is drawn.
    void shape(const std::vector<std::pair<std::int32_t, std::int32_t>>& p, bool filled = true) {
        std::size_t n = p.size();
        // A repeated first point is dropped because the sides wrap round anyway. The corners 0,0
        // 10,0 10,10 0,10 0,0 thus count as four and can become a rectangle.
        if (n > 1 && p.front() == p.back()) --n;
        if (n == 4) {
            // The two halves cover a ring whose first side is vertical and one whose first side is
            // horizontal. In both, corners 0 and 2 are opposite, which is all `rect` needs.
            const bool upright = (p[0].first == p[1].first && p[1].second == p[2].second && p[2].first == p[3].first &&
                                  p[3].second == p[0].second) ||
                                 (p[0].second == p[1].second && p[1].first == p[2].first &&
                                  p[2].second == p[3].second && p[3].first == p[0].first);
            if (upright) {
                rect(p[0].first, p[0].second, p[2].first, p[2].second);
                return;
            }
        }
        if (filled && state_.fill && n > 2) {
            Area area{{}, *state_.fill};
            area.points.reserve(n);
            for (std::size_t i = 0; i < n; ++i) area.points.emplace_back(state_.map.x(p[i].first), state_.map.y(p[i].second));
            out_.areas.push_back(std::move(area));
        }
        // The last side returns to the first corner through the remainder. A single point has no
        // side and draws nothing.
        for (std::size_t i = 0; i + 1 < n + 1 && n > 1; ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % n];
            stroke(a.first, a.second, b.first, b.second, 0.0f);
        }
    }

    using Corners = std::vector<std::pair<double, double>>;

    // The ellipse inside the box from where the ray through `from` meets it,
    // anticlockwise on the page to where the ray through `to` does; all of it
    // when the two rays are one.
    static Corners arc(double l, double t, double r, double b, std::pair<double, double> from,
                       std::pair<double, double> to) {
        constexpr double kTurn = 2.0 * 3.14159265358979323846;
        const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
        const double rx = std::abs(r - l) / 2.0, ry = std::abs(b - t) / 2.0;
        // A box without width or height gives no points, which `curve` then ignores; it would also
        // divide by zero below.
        if (!(rx > 0.0) || !(ry > 0.0)) return {};
        // y grows down the page: an angle on it is taken against -y.
        auto angle = [&](std::pair<double, double> p) { return std::atan2((cy - p.second) / ry, (p.first - cx) / rx); };
        // Offsets are divided by the radii first, so this is the ellipse's own parameter and the
        // point computed from it lies on the same ray. In the box 0,0 to 20,10 the corner (20, 0)
        // gives atan2(1, 1), 45 degrees.
        const double start = angle(from);
        double sweep = angle(to) - start;
        const bool whole = sweep == 0.0;
        // Brings the sweep into the anticlockwise direction: from 90 degrees to 0 is -90, which
        // becomes 270. The whole ellipse must be noted before this, while its sweep is still zero.
        if (sweep <= 0.0) sweep += kTurn;
        // About 96 steps make a full turn, so a quarter gets about 24; a tiny arc still gets two.
        const int steps = std::max(2, static_cast<int>(std::ceil(96.0 * sweep / kTurn)));
        Corners out;
        out.reserve(std::size_t(steps) + 2);
        // A whole ellipse leaves out the final point, which would repeat the first, since closing
        // the shape joins them.
        for (int i = 0; i <= steps - (whole ? 1 : 0); ++i) {
            const double a = start + sweep * i / steps;
            out.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
        return out;
    }

    // A rectangle whose corners are quarters of an ellipse of those radii.
    static Corners rounded(double l, double t, double r, double b, double rx, double ry) {
        constexpr double kQuarter = 3.14159265358979323846 / 2.0;
        const double x0 = std::min(l, r), x1 = std::max(l, r), y0 = std::min(t, b), y1 = std::max(t, b);
        // Radii are limited to half the box so that opposite corners do not overlap: a width of
        // 100 with a radius of 80 uses 50.
        rx = std::min(rx, (x1 - x0) / 2.0);
        ry = std::min(ry, (y1 - y0) / 2.0);
        // Each corner's centre, anticlockwise from the top right.
        const std::array<std::pair<double, double>, 4> centres{
            {{x1 - rx, y0 + ry}, {x0 + rx, y0 + ry}, {x0 + rx, y1 - ry}, {x1 - rx, y1 - ry}}};
        constexpr int kSteps = 24;
        Corners out;
        out.reserve(4 * (kSteps + 1));
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= kSteps; ++i) {
                // Corner c covers the quarter turn starting at c * 90 degrees, 25 points each. The
                // straight sides need no points of their own: they arise where the last point of
                // one corner joins the first of the next.
                const double a = kQuarter * (c + double(i) / kSteps);
                out.emplace_back(centres[c].first + rx * std::cos(a), centres[c].second - ry * std::sin(a));
            }
        return out;
    }

    // A curved shape as corners: filled when closed (in the fill colour, if set), outlined in the line's.
    void curve(const Corners& p, bool closed) {
        if (p.size() < 2) return;
        const Mapping& m = state_.map;
        std::vector<std::pair<float, float>> points;
        points.reserve(p.size());
        for (auto [x, y] : p) points.emplace_back(m.x(x), m.y(y));
        if (closed && state_.fill && points.size() > 2) out_.areas.push_back({points, *state_.fill});
        if (!state_.line) return;
        // Five points have four sides when open and five when closed, the fifth leading back to
        // the start.
        const std::size_t sides = closed ? points.size() : points.size() - 1;
        for (std::size_t i = 0; i < sides; ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            out_.strokes.push_back({a.first, a.second, b.first, b.second, 0.5f, *state_.line});
        }
    }

    // Rings filled together by the even-odd rule, each outlined.
    void ringed(const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>& rings) {
        // The colour given when there is no fill goes unused, because the area is then not added
        // at the end.
        Area area{{}, state_.fill.value_or(Rgb{}), {}};
        for (const auto& p : rings) {
            std::size_t n = p.size();
            if (n > 1 && p.front() == p.back()) --n;
            if (n < 2) continue;
            // A ring of two points encloses nothing, so it is outlined but left out of the area.
            if (n > 2) {
                // Only the starts of the second and later rings are stored; the first is taken to
                // begin at 0. Rings of 4 and 3 corners give 7 points and the single start 4.
                if (!area.points.empty()) area.rings.push_back(static_cast<std::uint32_t>(area.points.size()));
                for (std::size_t i = 0; i < n; ++i) area.points.emplace_back(state_.map.x(p[i].first), state_.map.y(p[i].second));
            }
            for (std::size_t i = 0; i < n; ++i) stroke(p[i].first, p[i].second, p[(i + 1) % n].first, p[(i + 1) % n].second, 0.0f);
        }
        if (state_.fill && !area.points.empty()) out_.areas.push_back(std::move(area));
    }

    bool text(std::uint16_t type, Record& r) {
        Cursor& b = r.body;
        const std::int32_t x = b.i32(), y = b.i32();
        std::string bytes = byte_string(b);
        std::uint16_t index = 0, length = 0;
        if (type == kStretchText) {
            b.u32();  // width
            index = b.u16();
            length = b.u16();
        } else {
            index = b.u16();
            length = b.u16();
            if (type == kTextArray) {
                const std::uint32_t n = b.u32();
                if (std::size_t(n) * 4 > b.left()) return false;
                b.bytes(std::size_t(n) * 4);  // the letters' advances: the face's own are used
            }
        }
        if (!b.ok()) return false;
        std::string shown;
        if (r.version >= 2) {
            const std::u16string all = unicode_string(b);
            if (!b.ok()) return false;
            // Index and length count 16-bit units: "Hello" with index 1 and length 3 shows "ell".
            // `substr` throws on a start past the end, hence the test, but shortens a length that
            // is too long.
            if (index < all.size()) shown = to_utf8(std::u16string_view(all).substr(index, length));
        } else {
            shown = bytes.size() <= index ? std::string() : bytes.substr(index, length);
            // Here index and length count bytes, so the cut can split a UTF-8 character; the piece
            // is checked again after cutting.
            if (!utf8::valid(shown)) shown = utf8::lossy(shown);
        }
        label(std::move(shown), x, y, state_.anchor);
        return true;
    }

    void label(std::string text, std::int32_t x, std::int32_t y, Anchor anchor) {
        // Text of spaces and tabs alone, or none at all, adds no label and so does not count as
        // something drawn.
        if (text.find_first_not_of(" \t") == std::string::npos) return;
        Label l;
        l.text = std::move(text);
        l.face = state_.font.face;
        l.x = state_.map.x(x);
        l.y = state_.map.y(y);
        // A height of zero keeps the label's own default size.
        if (state_.font.height > 0.0) l.size = state_.map.dy(state_.font.height);
        l.bold = state_.font.bold;
        l.italic = state_.font.italic;
        l.color = state_.text;
        l.anchor = anchor;
        out_.labels.push_back(std::move(l));
    }

    State state_;
    std::vector<std::pair<std::uint16_t, State>> stack_;
    Drawing out_;
};

// The part of a segment inside the box (Liang-Barsky), absent when none is.
std::optional<Stroke> clipped(Stroke s, float w, float h) {
    const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    // The visible part runs from t0 to t1 along the segment, 0 being its start and 1 its end. Each
    // edge can only narrow it.
    float t0 = 0.0f, t1 = 1.0f;
    const std::array<float, 4> p{-dx, dx, -dy, dy};
    const std::array<float, 4> q{s.x0, w - s.x0, s.y0, h - s.y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is wholly outside and dropped, or the edge
        // does not limit it.
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f) return std::nullopt;
            continue;
        }
        // Negative p means the segment enters across this edge, positive that it leaves. From
        // (-10, 5) to (30, 5) in a box 20 wide, the left edge gives -10 / -40 = 0.25 and the right
        // 30 / 40 = 0.75, so x runs from 0 to 20.
        const float t = q[i] / p[i];
        if (p[i] < 0.0f) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    Stroke out = s;
    out.x0 = s.x0 + t0 * dx;
    out.y0 = s.y0 + t0 * dy;
    out.x1 = s.x0 + t1 * dx;
    out.y1 = s.y0 + t1 * dy;
    return out;
}

}  // namespace

bool is_metafile(std::span<const std::uint8_t> data) {
    constexpr std::string_view kMagic = "VCLMTF";
    // The size is tested first because `std::equal` reads as many bytes as the signature has.
    return data.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), data.begin());
}

std::optional<Drawing> read(std::span<const std::uint8_t> data) {
    if (!is_metafile(data)) return std::nullopt;
    Cursor c(data.subspan(6));
    return Reader{}.run(c);
}

namespace {

// The polygon cut to the box [0, w] x [0, h], one edge of the box at a time.
std::vector<std::pair<float, float>> cut(std::vector<std::pair<float, float>> p, float w, float h) {
    using Point = std::pair<float, float>;
    // One pass per edge: corners inside are kept, and a crossing point is added wherever a side
    // changes from inside to outside or back. The result replaces `p`, so the next edge works on
    // what is left; an empty polygon simply stays empty.
    auto by = [&p](auto inside, auto cross) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % p.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        p = std::move(out);
    };
    // Called only for a side whose ends lie on different sides of the edge, so the divisor is not
    // zero. From (-10, 0) to (10, 20), the edge x = 0 is crossed at y = 0 + 20 * 10 / 20 = 10.
    auto at_x = [](const Point& a, const Point& b, float x) {
        return Point{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)};
    };
    auto at_y = [](const Point& a, const Point& b, float y) {
        return Point{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y};
    };
    by([](const Point& q) { return q.first >= 0.0f; }, [&](const Point& a, const Point& b) { return at_x(a, b, 0.0f); });
    by([w](const Point& q) { return q.first <= w; }, [&](const Point& a, const Point& b) { return at_x(a, b, w); });
    by([](const Point& q) { return q.second >= 0.0f; }, [&](const Point& a, const Point& b) { return at_y(a, b, 0.0f); });
    by([h](const Point& q) { return q.second <= h; }, [&](const Point& a, const Point& b) { return at_y(a, b, h); });
    return p;
}

}  // namespace

Drawing Drawing::fitted(float box_width, float box_height) const {
    Drawing out;
    out.width = box_width;
    out.height = box_height;
    // With no size to scale from or to, the answer is an empty drawing of the box's size. The
    // negated tests catch NaN as well.
    if (!(width > 0.0f) || !(height > 0.0f) || !(box_width > 0.0f) || !(box_height > 0.0f)) return out;
    const float sx = box_width / width, sy = box_height / height;
    for (const Fill& f : fills) {
        Fill g{std::max(0.0f, f.x0 * sx), std::max(0.0f, f.y0 * sy), std::min(box_width, f.x1 * sx),
               std::min(box_height, f.y1 * sy), f.color};
        // A fill wholly outside ends up reversed and is dropped: 110 to 120 in a box 100 wide
        // becomes 110 to 100.
        if (g.x1 > g.x0 && g.y1 > g.y0) out.fills.push_back(g);
    }
    for (const Area& a : areas) {
        // Each ring is cut on its own: what stays inside the box keeps its parity.
        Area g{{}, a.color, {}};
        // Runs once more than there are stored starts, since the first ring has none. With 7
        // points and the start 4, the ranges are 0 to 4 and 4 to 7.
        for (std::size_t r = 0; r <= a.rings.size(); ++r) {
            const std::size_t from = r == 0 ? 0 : a.rings[r - 1];
            const std::size_t to = r < a.rings.size() ? a.rings[r] : a.points.size();
            std::vector<std::pair<float, float>> points;
            for (std::size_t i = from; i < to && i < a.points.size(); ++i)
                points.emplace_back(a.points[i].first * sx, a.points[i].second * sy);
            points = cut(std::move(points), box_width, box_height);
            if (points.size() < 3) continue;
            // Ring starts are rebuilt because cutting changes the number of corners and can remove
            // a ring altogether.
            if (!g.points.empty()) g.rings.push_back(static_cast<std::uint32_t>(g.points.size()));
            g.points.insert(g.points.end(), points.begin(), points.end());
        }
        if (!g.points.empty()) out.areas.push_back(std::move(g));
    }
    for (const Stroke& s : strokes) {
        // A stroke has one width for both directions, so the smaller scale is used and an uneven
        // fit does not thicken it.
        if (auto c = clipped({s.x0 * sx, s.y0 * sy, s.x1 * sx, s.y1 * sy, s.width * std::min(sx, sy), s.color},
                             box_width, box_height))
            out.strokes.push_back(*c);
    }
    // A label is kept or dropped whole by its anchor point, not cut. Below the box it may lie up
    // to its own size lower, as text can rise from its anchor into view.
    for (const Label& l : labels) {
        Label m = l;
        m.x *= sx;
        m.y *= sy;
        m.size *= sy;
        // Size follows the height, so the stretch carries the difference in width: a box twice as
        // wide and equally high keeps the size and doubles the stretch.
        m.stretch *= sx / sy;
        // A text starting outside the picture's area is not shown there.
        if (m.x < 0.0f || m.x >= box_width || m.y < 0.0f || m.y > box_height + m.size) continue;
        out.labels.push_back(std::move(m));
    }
    return out;
}

}  // namespace kavrin_core::document::svm
