#include <gtest/gtest.h>

#include "app/editor/fonts.h"
#include "app/text/freetype_metrics.h"
#include "core/fonts/catalog.h"

namespace {

using namespace kavrin_desktop;
using editor::fonts::FaceRequest;

// The test font made for one set of definitions: it cannot take more in place.
class Fixed final : public text::TextMetrics {
public:
    text::FontId font(std::string_view family, float px) override { return fake_.font(family, px); }
    text::FontMetrics metrics(text::FontId id) override { return fake_.metrics(id); }
    float advance(text::FontId id, char32_t ch) override { return fake_.advance(id, ch); }
    text::GlyphBitmap rasterise(text::FontId id, char32_t ch) override { return fake_.rasterise(id, ch); }

private:
    text::FakeMetrics fake_;
};

void use_fixed_metrics(text::Context& ctx) {
    ctx.set_metrics_factory([](const text::FontDefinitions&) { return std::make_unique<Fixed>(); });
}

TEST(FontRegistry, OverFixedMetricsTheFallbackComesFirstAndTheDocumentFaceTwoFramesLater) {
    text::Context ctx;
    use_fixed_metrics(ctx);
    const FaceRequest bold{std::nullopt, std::nullopt, true, false};
    // Frame N: first sight.
    ctx.begin_frame();
    editor::fonts::install_pending(ctx);
    EXPECT_EQ(editor::fonts::resolve(ctx, bold), (editor::fonts::Resolved{"strong", false}));
    // Frame N + 1: handed over but not active yet.
    ctx.begin_frame();
    editor::fonts::install_pending(ctx);
    EXPECT_TRUE(ctx.take_repaint());
    EXPECT_EQ(editor::fonts::resolve(ctx, bold).family, "strong");
    // Frame N + 2.
    ctx.begin_frame();
    editor::fonts::install_pending(ctx);
    const auto resolved = editor::fonts::resolve(ctx, bold);
    EXPECT_EQ(resolved.family.rfind("doc:Noto Sans|1|0|", 0), 0u) << resolved.family;
    // Installed: no pending work, definitions untouched.
    ctx.begin_frame();
    const auto before = ctx.definitions();
    editor::fonts::install_pending(ctx);
    ctx.begin_frame();
    EXPECT_EQ(ctx.definitions(), before);

    const auto& fam = ctx.definitions().families.at(resolved.family);
    ASSERT_FALSE(fam.empty());
    EXPECT_EQ(std::count(fam.begin(), fam.end(), fam.front()), 1);
}

TEST(FontRegistry, ItalicFallbackIsSyntheticAndOneFaceIsOneFamily) {
    text::Context ctx;
    use_fixed_metrics(ctx);
    const FaceRequest italic{std::nullopt, std::nullopt, false, true};
    EXPECT_EQ(editor::fonts::resolve(ctx, italic), (editor::fonts::Resolved{"proportional", true}));
    // An unknown family and a blank request end in the same built-in face.
    const FaceRequest unknown{kavrin_core::document::symbol::Symbol("No Such Family Anywhere"), std::nullopt, false, false};
    const FaceRequest plain{};
    editor::fonts::resolve(ctx, unknown);
    editor::fonts::resolve(ctx, plain);
    for (int i = 0; i < 3; ++i) {
        ctx.begin_frame();
        editor::fonts::install_pending(ctx);
    }
    const auto a = editor::fonts::resolve(ctx, unknown);
    const auto b = editor::fonts::resolve(ctx, plain);
    EXPECT_EQ(a.family, b.family);
    std::size_t doc_families = 0;
    for (const auto& [name, _] : ctx.definitions().families) doc_families += name.starts_with("doc:");
    EXPECT_EQ(doc_families, 2u);  // plain and italic
    // Mono has no italic face: slanted once installed.
    const FaceRequest mono_italic{std::nullopt, kavrin_core::fonts::Generic::Mono, true, true};
    editor::fonts::resolve(ctx, mono_italic);
    for (int i = 0; i < 2; ++i) {
        ctx.begin_frame();
        editor::fonts::install_pending(ctx);
    }
    const auto m = editor::fonts::resolve(ctx, mono_italic);
    EXPECT_TRUE(m.family.starts_with("doc:Noto Sans Mono|1|1|"));
    EXPECT_TRUE(m.synthetic);
}

}  // namespace

namespace {

TEST(FontRegistry, TenThousandFamiliesStayOneEntryEach) {
    text::Context ctx;
    for (int i = 0; i < 10000; ++i) {
        const FaceRequest r{kavrin_core::document::symbol::Symbol("Family " + std::to_string(i)), std::nullopt,
                            i % 2 == 0, false};
        (void)editor::fonts::resolve(ctx, r);
    }
    EXPECT_EQ(editor::fonts::registry(ctx).entries.size(), 10000u);
    ctx.begin_frame();
    editor::fonts::install_pending(ctx);
    ctx.begin_frame();
    // Every unknown family ends in one of two built-in faces: two document families.
    std::size_t doc = 0;
    for (const auto& [name, _] : ctx.definitions().families) doc += name.starts_with("doc:");
    EXPECT_EQ(doc, 2u);
}

}  // namespace

namespace {

std::size_t doc_families(const text::FontDefinitions& defs) {
    std::size_t n = 0;
    for (const auto& [name, _] : defs.families) n += name.starts_with("doc:");
    return n;
}

// Where the metrics take a face in place, it is the answer at first sight and nothing laid out
// before is dropped. Once a stand-in has been answered (other definitions waiting for the next
// frame), every face waits for the hand-over, which lays out again.
TEST(FontRegistry, AFaceIsDefinedAtFirstSightUnlessAStandInWasGiven) {
    text::Context ctx;
    ctx.begin_frame();
    text::LayoutJob job;
    job.append("Matn", 0.0f, text::TextFormat{});
    const auto laid = ctx.layout(job);
    const std::uint64_t generation = ctx.galleys().generation();

    const FaceRequest bold{std::nullopt, std::nullopt, true, false};
    const auto resolved = editor::fonts::resolve(ctx, bold);
    EXPECT_TRUE(resolved.family.starts_with("doc:Noto Sans|1|0|")) << resolved.family;
    EXPECT_TRUE(ctx.definitions().defines(resolved.family));
    EXPECT_EQ(ctx.layout(job), laid) << "kept";
    EXPECT_EQ(ctx.galleys().generation(), generation);
    const auto defined = ctx.definitions();
    editor::fonts::install_pending(ctx);
    EXPECT_FALSE(ctx.take_repaint()) << "nothing waits";
    ctx.begin_frame();
    EXPECT_EQ(ctx.definitions(), defined);
    EXPECT_EQ(ctx.galleys().generation(), generation);

    // Other definitions wait: the stand-in, and the next face waits with it.
    text::FontDefinitions other = ctx.definitions();
    other.families["test:waiting"] = {};
    ctx.set_definitions(other);
    const FaceRequest italic{std::nullopt, std::nullopt, false, true};
    EXPECT_EQ(editor::fonts::resolve(ctx, italic), (editor::fonts::Resolved{"proportional", true}));
    ctx.begin_frame();
    const FaceRequest mono{std::nullopt, kavrin_core::fonts::Generic::Mono, false, false};
    EXPECT_EQ(editor::fonts::resolve(ctx, mono).family, "proportional");
    EXPECT_EQ(doc_families(ctx.definitions()), 1u);
    editor::fonts::install_pending(ctx);
    EXPECT_TRUE(ctx.take_repaint());
    const std::uint64_t before = ctx.galleys().generation();
    ctx.begin_frame();
    EXPECT_GT(ctx.galleys().generation(), before) << "what the stand-ins laid out goes";
    EXPECT_EQ(doc_families(ctx.definitions()), 3u);
    EXPECT_TRUE(editor::fonts::resolve(ctx, italic).family.starts_with("doc:"));
    EXPECT_TRUE(editor::fonts::resolve(ctx, mono).family.starts_with("doc:Noto Sans Mono|0|0|"));
}

// The installed faces' metrics take more families in place: the numbers given out stay, a new
// family measures in its own face. A family asked for before it was defined is refused, as its
// number already stands for the proportional faces.
TEST(FontRegistry, TheFaceMetricsTakeNewFamiliesInPlace) {
    const text::FontDefinitions interface = text::interface_definitions();
    auto metrics = text::freetype_metrics(interface);
    const text::FontId sans = metrics->font(text::kProportional, 32.0f);
    const float sans_m = metrics->advance(sans, U'm');
    (void)metrics->font("doc:asked", 32.0f);

    const auto serif = kavrin_core::fonts::FontCatalog::shared().face("Noto Serif", false, false);
    ASSERT_TRUE(serif.data && !serif.data->empty());
    text::FontDefinitions more = interface;
    more.font_data[serif.key()] = text::FontBytes{serif.data, serif.index};
    more.families["doc:serif"] = {serif.key()};
    text::FontDefinitions asked = more;
    asked.families["doc:asked"] = {serif.key()};
    EXPECT_FALSE(metrics->extend(asked));
    ASSERT_TRUE(metrics->extend(more));
    EXPECT_EQ(metrics->font(text::kProportional, 32.0f), sans);
    EXPECT_EQ(metrics->advance(sans, U'm'), sans_m);
    const text::FontId own = metrics->font("doc:serif", 32.0f);
    EXPECT_NE(own, sans);
    EXPECT_NE(metrics->advance(own, U'm'), sans_m);
}

}  // namespace
