/*
 * Checks how a family name and style become a Face, from the built-in faces up to the fonts of the
 * machine. The bundled faces, the name guess and the key come first; then FontCatalog is tried
 * empty, with hand-made records, with metric twins, and as the shared system catalog. face() looks
 * for a system face and falls back to a built-in one, while system_face() may return nothing.
 * Faces are mostly identified by comparing their bytes with the files in noto_dir.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <thread>

#include "core/fonts/catalog.h"
#include "tests/support/files.h"

namespace {

using namespace kavrin_core::fonts;

// Set by the build. The files are read again when the tests run, so the directory must still hold
// the same fonts that were built in.
const std::string noto_dir = KAVRIN_TEST_NOTO_DIR;

// Where no slanted file is bundled, as for bold italic Serif and both Mono italics, the upright
// file is returned with synthetic_italic set. The italic field still repeats what was asked, so
// only synthetic_italic tells that the bytes are upright.
TEST(Fonts, BuiltInFaces) {
    struct Case { Generic generic; bool bold, italic; const char* file; bool synthetic; };
    for (const Case& c : std::initializer_list<Case>{
             {Generic::Sans, false, false, "NotoSans-Regular", false},
             {Generic::Sans, false, true, "NotoSans-Italic", false},
             {Generic::Sans, true, false, "NotoSans-Bold", false},
             {Generic::Sans, true, true, "NotoSans-BoldItalic", false},
             {Generic::Serif, false, false, "NotoSerif-Regular", false},
             {Generic::Serif, false, true, "NotoSerif-Italic", false},
             {Generic::Serif, true, false, "NotoSerif-Bold", false},
             {Generic::Serif, true, true, "NotoSerif-Bold", true},
             {Generic::Mono, false, false, "NotoSansMono-Regular", false},
             {Generic::Mono, false, true, "NotoSansMono-Regular", true},
             {Generic::Mono, true, false, "NotoSansMono-Bold", false},
             {Generic::Mono, true, true, "NotoSansMono-Bold", true},
         }) {
        SCOPED_TRACE(c.file + std::string(c.italic ? " asked italic" : ""));
        const Face f = bundled(c.generic, c.bold, c.italic);
        EXPECT_EQ(f.family, c.generic.built_in_family());
        EXPECT_TRUE(f.built_in);
        EXPECT_EQ(f.index, 0u);
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_EQ(f.italic, c.italic);
        EXPECT_EQ(f.synthetic_italic, c.synthetic);
        // Fatal, because the next line dereferences the data.
        ASSERT_TRUE(f.data);
        EXPECT_TRUE(*f.data == kavrin_test::read_bytes(noto_dir + "/" + c.file + ".ttf"));
    }
}

// The order of the checks matters where a name holds several hints: "Franklin Gothic Book" has the
// "book" that makes Bookman a serif, yet Gothic must win. A name without any hint, the empty one
// included, is Sans.
TEST(Fonts, GuessGeneric) {
    struct Case { const char* name; Generic want; };
    for (const Case& c : std::initializer_list<Case>{
             {"Source Code Pro", Generic::Mono},  // "code" before "sans"
             {"PT Sans Narrow", Generic::Sans},
             {"Bookman", Generic::Serif},
             {"Franklin Gothic Book", Generic::Sans},  // a Gothic is a sans face, whatever its weight
             {"Century Gothic", Generic::Sans},
             {"Times New Roman", Generic::Serif},
             {"COURIER", Generic::Mono},
             {"Liberation Sans", Generic::Sans},
             {"Liberation Sans Unicode MS", Generic::Sans},  // "code" inside a word names nothing
             {"Arial", Generic::Sans},
             {"", Generic::Sans},
             {"\u212Aalibri Boo\u212A", Generic::Serif},  // KELVIN SIGN lower-cases to "k": "book"
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Generic::guess(c.name), c.want);
    }
}

// The key is family, bold, italic and face index, joined by bars. The font data plays no part in
// it, so a Face with null data has a key too.
TEST(Fonts, FaceKey) {
    EXPECT_EQ(bundled(Generic::Serif, true, false).key(), "Noto Serif|1|0|0");
    Face f{"Fira", nullptr, 3, false, true, false, false};
    EXPECT_EQ(f.key(), "Fira|0|1|3");
}

// With no system records, each request must end in a built-in face. A missing, empty or blank name
// means Sans, and the requested bold and italic are kept in the result.
TEST(FontCatalog, FallsBackToBuiltInFaces) {
    const FontCatalog catalog = FontCatalog::empty();
    struct Case {
        const char* name;
        std::optional<std::string_view> family;
        bool bold, italic;
        std::string_view want_family;
        bool want_bold;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"no name", std::nullopt, false, false, "Noto Sans", false},
             {"empty", "", false, false, "Noto Sans", false},
             {"blanks", " \t ", true, false, "Noto Sans", true},
             {"capitals", "NOTO SERIF", false, false, "Noto Serif", false},
             {"leading blank: guessed", " Noto Serif", false, false, "Noto Serif", false},
             {"courier", "Courier New", true, false, "Noto Sans Mono", true},
             {"liberation", "Liberation Sans", false, true, "Noto Sans", false},
             {"unknown", "Qwerty", false, false, "Noto Sans", false},
         }) {
        SCOPED_TRACE(c.name);
        const Face f = catalog.face(c.family, c.bold, c.italic);
        EXPECT_TRUE(f.built_in);
        EXPECT_EQ(f.family, c.want_family);
        EXPECT_EQ(f.bold, c.want_bold);
        EXPECT_EQ(f.italic, c.italic);
    }
    // Lookup ignores case but does not trim. That is why " Noto Serif" in the table above gets its
    // face through the guess and not through a name match.
    EXPECT_TRUE(catalog.has_family("noto sans mono"));
    EXPECT_FALSE(catalog.has_family(" Noto Sans"));
    // The built-in families come in this fixed order, not sorted.
    EXPECT_EQ(catalog.families(), (std::vector<std::string>{"Noto Sans", "Noto Serif", "Noto Sans Mono"}));
}

// A database of hand-made records over real files, to pin the matching rules.
FontCatalog records() {
    const std::string regular = noto_dir + "/NotoSans-Regular.ttf", italic = noto_dir + "/NotoSans-Italic.ttf",
                      bold = noto_dir + "/NotoSans-Bold.ttf", serif = noto_dir + "/NotoSerif-Regular.ttf";
    // A record holds its family names, file, face index, weight, width and style. Several records
    // reuse one file under different names, since only the record's fields drive the matching; the
    // files just let a test see which record won.
    return FontCatalog({
        {{"Test Sans", "Prueba Sans"}, regular, 0, 400, 100, FaceStyle::Normal},
        {{"Test Sans"}, italic, 0, 400, 100, FaceStyle::Italic},
        {{"Test Sans"}, bold, 0, 700, 100, FaceStyle::Normal},
        {{"Test Sans"}, serif, 0, 400, 75, FaceStyle::Normal},  // condensed: never preferred over normal width
        {{"Medium Only"}, regular, 0, 400, 100, FaceStyle::Normal},
        {{"Medium Only"}, bold, 2, 500, 100, FaceStyle::Normal},
        {{"Slanted"}, italic, 0, 400, 100, FaceStyle::Oblique},
        {{".Hidden UI"}, regular, 0, 400, 100, FaceStyle::Normal},
        {{"Noto Sans"}, regular, 0, 400, 100, FaceStyle::Normal},
        {{"Gone Font"}, noto_dir + "/no-such-file.ttf", 0, 400, 100, FaceStyle::Normal},
        {{}, regular, 0, 400, 100, FaceStyle::Normal},
    });
}

// Slant is settled before weight: "Test Sans" asked bold and italic takes the italic record of
// weight 400, not the upright one of 700. Weight then picks the closer record: for bold, "Medium
// Only" gives its 500 record over the 400 one, but the Face does not call itself bold.
TEST(FontCatalog, SystemFaceMatching) {
    const FontCatalog catalog = records();
    struct Case {
        const char* name;
        const char* family;
        bool bold, italic;
        const char* file;  // nullptr: no face
        bool want_bold, want_synthetic;
        uint32_t index;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"regular", "Test Sans", false, false, "NotoSans-Regular", false, false, 0},
             {"any case", "test SANS", false, true, "NotoSans-Italic", false, false, 0},
             {"second family name", "Prueba Sans", false, false, "NotoSans-Regular", false, false, 0},
             {"bold", "Test Sans", true, false, "NotoSans-Bold", true, false, 0},
             {"style before weight", "Test Sans", true, true, "NotoSans-Italic", false, false, 0},
             {"weight 500 is not bold", "Medium Only", true, false, "NotoSans-Bold", false, false, 2},
             {"italic of an upright family", "Medium Only", false, true, "NotoSans-Regular", false, true, 0},
             {"oblique counts as slanted", "Slanted", false, true, "NotoSans-Italic", false, false, 0},
             {"unreadable file", "Gone Font", false, false, nullptr, false, false, 0},
             {"not installed", "Courier New", false, false, nullptr, false, false, 0},
         }) {
        SCOPED_TRACE(c.name);
        auto f = catalog.system_face(c.family, c.bold, c.italic);
        ASSERT_EQ(f.has_value(), c.file != nullptr);
        if (!f) continue;
        // The Face carries the name as it was asked for, such as "test SANS" or the second name
        // "Prueba Sans", not the record's first spelling.
        EXPECT_EQ(f->family, c.family);
        EXPECT_FALSE(f->built_in);
        // Bold reports the weight of the face found, whereas italic below repeats the request.
        EXPECT_EQ(f->bold, c.want_bold);
        EXPECT_EQ(f->italic, c.italic);
        EXPECT_EQ(f->synthetic_italic, c.want_synthetic);
        EXPECT_EQ(f->index, c.index);
        EXPECT_TRUE(*f->data == kavrin_test::read_bytes(noto_dir + "/" + c.file + ".ttf"));
    }
    EXPECT_FALSE(catalog.face("Test Sans", false, false).built_in);
    // A record whose file cannot be read does not count as a match, so face() falls back and
    // has_family() denies the family, although families() still lists its name.
    EXPECT_TRUE(catalog.face("Gone Font", false, false).built_in);
    EXPECT_TRUE(catalog.has_family("TEST SANS"));
    EXPECT_FALSE(catalog.has_family("Gone Font"));
}

// A family the system lacks is set in the face fontconfig declares metric-compatible
// with it, never in a built-in face of other widths; an unrelated family is not taken.
TEST(FontCatalog, MissingFamilyTakesItsMetricTwin) {
    const std::string serif = noto_dir + "/NotoSerif-Regular.ttf", sans = noto_dir + "/NotoSans-Regular.ttf";
    // The files are ordinary Noto faces under borrowed names, because the twin is found by family
    // name alone. "DejaVu Sans" is there as a tempting generic substitute that must not be taken
    // for "Qwerty".
    const FontCatalog catalog({
        {{"Liberation Serif"}, serif, 0, 400, 100, FaceStyle::Normal},
        {{"Carlito"}, sans, 0, 400, 100, FaceStyle::Normal},
        {{"DejaVu Sans"}, sans, 0, 400, 100, FaceStyle::Normal},
    });
    struct Case {
        const char* family;
        const char* want;  // nullptr: a built-in face
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Times New Roman", "Liberation Serif"},
             {"times new roman", "Liberation Serif"},
             {"Calibri", "Carlito"},
             {"Courier New", nullptr},  // its twin is not installed here
             {"Qwerty", nullptr},       // fontconfig's generic fallback is no twin
         }) {
        SCOPED_TRACE(c.family);
        const Face f = catalog.face(c.family, false, false);
        EXPECT_EQ(f.built_in, c.want == nullptr);
        if (c.want) {
            EXPECT_EQ(f.family, c.want);
        }
    }
    // With no twin among the records, the name guess decides: "courier" gives the built-in Mono
    // face.
    EXPECT_EQ(catalog.face("Courier New", false, false).family, "Noto Sans Mono");
}

TEST(FontCatalog, FamiliesListsEachInstalledFamilyOnce) {
    // Built-in families lead, then the system ones in sorted order. Four records make one "Test
    // Sans", the second name "Prueba Sans" is not listed, the system's "Noto Sans" does not repeat
    // the built-in one, and names starting with a dot as well as nameless records are left out.
    EXPECT_EQ(records().families(), (std::vector<std::string>{"Noto Sans", "Noto Serif", "Noto Sans Mono", "Gone Font",
                                                               "Medium Only", "Slanted", "Test Sans"}));
}

// Eight threads ask for the shared catalog at about the same time, so its first construction may
// be raced; they must all get the same object.
TEST(FontCatalog, SharedSystemCatalog) {
    // Sized before the threads start, so each one writes its own slot without a lock and no slot
    // moves.
    std::vector<const FontCatalog*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &FontCatalog::shared(); });
    for (auto& t : threads) t.join();
    for (const auto* c : seen) EXPECT_EQ(c, seen.front());

    const FontCatalog& catalog = FontCatalog::shared();
    const auto families = catalog.families();
    // The three built-in names are in front; this guard also keeps begin() + 3 below within the
    // list.
    ASSERT_GE(families.size(), 3u);
    EXPECT_TRUE(std::is_sorted(families.begin() + 3, families.end()));
    // A set drops repeats, so equal sizes mean that no system family is listed twice.
    EXPECT_EQ(std::set<std::string>(families.begin() + 3, families.end()).size(), families.size() - 3);
    for (size_t i = 3; i < families.size(); ++i) {
        EXPECT_NE(families[i][0], '.');
        EXPECT_NE(families[i], "Noto Sans");
    }
    // The Noto fonts the program is built from are installed: found as system faces.
    auto serif = catalog.system_face("Noto Serif", true, false);
    ASSERT_TRUE(serif.has_value());
    EXPECT_TRUE(serif->bold);
    EXPECT_TRUE(*serif->data == kavrin_test::read_bytes(noto_dir + "/NotoSerif-Bold.ttf"));
    // The same request gives the installed face through system_face() but the bundled one through
    // face().
    EXPECT_TRUE(catalog.face("Noto Serif", true, false).built_in);  // the built-in name still wins
}

}  // namespace
