// Hostile inputs end cleanly: an archive that inflates far beyond its size,
// nesting past the parser's depth limit and just inside it, and counts and
// spans far past anything real.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "tests/core/document/odt/fixture.h"
#include "tests/support/zip_raw.h"

using namespace odt_fixture;

namespace {

// Builds oversized or deeply nested documents by repeating short tags, reads them through the
// fixture, and checks either the error or the shape of the result. The nesting tests stand on both
// sides of the parser's limit: 100,000 levels must be refused and 990 must read. The cases that
// must read run on the test's own stack first and then, apart from nested notes, on a small thread
// stack, where deep recursion would show.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Runs `work` on a thread with a stack of `bytes`, as small as a worker's can be.
void on_small_stack(std::size_t bytes, std::function<void()> work) {
    pthread_attr_t attr;
    // A failed ASSERT returns from the enclosing function, which therefore has to return void.
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and gets the
    // callable through its argument.
    auto run = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    // The thread receives the address of the parameter `work`, which stays valid because the join
    // below comes before this function returns.
    ASSERT_EQ(pthread_create(&thread, &attr, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(OdtHostile, ZipBombIsRefused) {
    Bytes bomb = zip_raw::build({zip_raw::bomb("content.xml", 600u << 20)});
    // Keeps the archive itself under 4 MiB, so that a refusal must come from the 600 MiB the part
    // inflates to and not from the size of the input.
    ASSERT_LT(bomb.size(), 4u << 20);
    auto d = read_bytes(bomb);
    ASSERT_FALSE(d);
    // The whole message is compared, so a change to the limit, the part name or the wording shows
    // up here.
    EXPECT_EQ(d.error().display(),
              "conversion error: document too large: part content.xml is larger than 256 MiB uncompressed");
}

TEST(OdtHostile, NestingPastTheLimitIsRefused) {
    constexpr std::size_t deep = 100'000;
    struct Case {
        std::string_view name;
        std::string body;
    };
    // The last case never closes its lists, so the input also ends in the middle of the nesting.
    for (const Case& c : std::initializer_list<Case>{
             {"sections", repeat("<text:section>", deep) + repeat("</text:section>", deep)},
             {"spans", "<text:p>" + repeat("<text:span>", deep) + repeat("</text:span>", deep) + "</text:p>"},
             {"unclosed", repeat("<text:list>", deep)},
         }) {
        SCOPED_TRACE(c.name);
        auto d = read_body(c.body);
        ASSERT_FALSE(d);
        // Only the prefix is checked; what the parser says after it is left open.
        EXPECT_TRUE(d.error().display().starts_with("conversion error: malformed xml: ")) << d.error().display();
    }
}

TEST(OdtHostile, NestingJustInsideTheLimitReads) {
    // Each case nests 990 elements: 495 pairs for the lists and 330 triples for the notes. With
    // the three wrappers of content.xml and one paragraph, that makes 994 levels, so a change to
    // the wrappers or to this number moves every case nearer to the limit.
    constexpr std::size_t deep = 990;
    const std::string automatic =
        R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    struct Case {
        std::string_view name;
        std::string body, want;
    };
    const std::string ffc(kObjectReplacement);
    // Each case comes down to a single paragraph: sections and lists leave no trace in the shape,
    // and of the nested notes only the outermost puts its mark in the text.
    const std::initializer_list<Case> cases{
             {"sections", repeat("<text:section>", deep) + "<text:p>s</text:p>" + repeat("</text:section>", deep), "P:s"},
             {"lists", repeat("<text:list><text:list-item>", deep / 2) + "<text:p>l</text:p>" +
                           repeat("</text:list-item></text:list>", deep / 2),
              "P:l"},
             {"spans", "<text:p>" + repeat(R"(<text:span text:style-name="B">)", deep) + "x" +
                           repeat("</text:span>", deep) + "</text:p>",
              "P:x"},
             {"links", "<text:p>" + repeat(R"(<text:a xlink:href="h" office:name="n">)", deep) + "y" +
                           repeat("</text:a>", deep) + "</text:p>",
              "P:y"},
             {"notes in notes", "<text:p>" + repeat(R"(<text:note text:note-class="footnote"><text:note-body><text:p>)", deep / 3) +
                                    repeat("</text:p></text:note-body></text:note>", deep / 3) + "</text:p>",
              "P:" + ffc},
         };
    // On a worker thread's small stack too, where reading recursively per level overflows it
    // (notes inside notes are still read by recursion, so they are left to the main stack).
    for (std::size_t stack : {std::size_t{0}, std::size_t{512} << 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " on a stack of " << stack);
            // A void lambda, so that ASSERT_TRUE can be used in it and on_small_stack can take it.
            auto read = [&] {
                auto d = read_body(c.body, automatic);
                ASSERT_TRUE(d) << d.error().display();
                EXPECT_EQ(shape(d->blocks), c.want);
            };
            // Zero stands for the thread the test already runs on; the other size is 512 KiB.
            if (stack == 0) read();
            else if (c.name != "notes in notes") on_small_stack(stack, read);
        }
    }
}

TEST(OdtHostile, HugeCountsAreCapped) {
    Spec spec;
    spec.automatic =
        R"(<style:style style:name="C" style:family="table-column"><style:table-column-properties style:column-width="1cm"/></style:style>)";
    spec.body =
        R"(<table:table><table:table-column table:style-name="C" table:number-columns-repeated="4000000000"/>)"
        R"(<table:table-row><table:table-cell table:number-columns-spanned="2000000000"/>)"
        R"(<table:table-cell table:number-columns-spanned="1000"/><table:table-cell table:number-columns-spanned="100"/></table:table-row></table:table>)"
        R"(<text:p>a<text:s text:c="99999999999"/>b<text:s text:c="10000"/>c</text:p>)";
    auto d = read_spec(spec);
    ASSERT_TRUE(d) << d.error().display();
    const Table& t = std::get<Table>(d->blocks.at(0));
    // A repeat count of four billion must not be expanded into widths; the table ends up with
    // none.
    EXPECT_TRUE(t.widths.empty());
    ASSERT_EQ(t.rows.at(0).cells.size(), 3u);
    // A span that is too large falls back to 1 and is not cut down to the limit. The next cell's
    // 1,000 then fits, as 1 + 1000 = 1001, while 100 more would make 1101.
    EXPECT_EQ(t.rows[0].cells[0].span, 1u);
    EXPECT_EQ(t.rows[0].cells[1].span, 1000u);
    EXPECT_EQ(t.rows[0].cells[2].span, 1u);  // would take the row past 1,024 columns
    // The same fallback holds for spaces: 99999999999 reads as one space, while 10000 is kept in
    // full.
    EXPECT_EQ(para(*d, 1).text(), "a b" + std::string(10000, ' ') + "c");
}

}  // namespace
