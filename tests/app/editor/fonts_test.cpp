#include <gtest/gtest.h>

#include "app/editor/fonts.h"
#include "core/fonts/catalog.h"

namespace {

using namespace kavrin_desktop;
using editor::fonts::FaceRequest;

TEST(FontRegistry, FallbackFirstThenTheDocumentFaceTwoFramesLater) {
    text::Context ctx;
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
