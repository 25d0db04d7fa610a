// Extraction, write-back and the translation step over small packages made
// here, with a scripted translator or the fake translation service.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/doc_translate/doc_translate.h"
#include "core/doc_translate/translate_selected.h"
#include "tests/core/doc_translate/packages.h"
#include "tests/core/doc_translate/support.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::doc_translate {
namespace {

using namespace doc_translate_test;
using kavrin_test::read_file;
using kavrin_test::TranslateServer;
using kavrin_test::write_file;
using locate::Section;

// Answers through a function of the texts; counts its calls.
class ScriptedTranslator final : public engine::SegmentTranslator {
public:
    using Script = std::function<std::vector<std::string>(std::span<const std::string>, const job::JobContext&)>;
    explicit ScriptedTranslator(Script script) : script_(std::move(script)) {}
    Result<std::vector<std::string>> translate(std::span<const std::string> texts,
                                               const job::JobContext& context) const override {
        // Counted before the script runs, so a call whose script cancels or returns too few
        // results still counts.
        ++calls;
        // Copied because the span belongs to the caller and may not outlive the call. A later call
        // replaces these texts.
        seen.assign(texts.begin(), texts.end());
        return script_(texts, context);
    }
    // Mutable because the interface declares translate() const, while tests read the count and the
    // texts afterwards.
    mutable int calls = 0;
    mutable std::vector<std::string> seen;

private:
    Script script_;
};

// Gives one result per text, using the fake server's own transform. It serves the tests that fail
// before translation starts, where a call would show up in the count.
ScriptedTranslator upper_case() {
    return ScriptedTranslator([](std::span<const std::string> texts, const job::JobContext&) {
        std::vector<std::string> out;
        for (const auto& t : texts) out.push_back(TranslateServer::transform(t));
        return out;
    });
}

// Four paragraphs that yield three segments: "12.5 %" is passed over, so "Last one." has id 2. The
// second paragraph holds a bold run and a tab, which become the inline tags 1 and 2.
const std::string BODY = R"(<w:p><w:r><w:t>First paragraph.</w:t></w:r></w:p>)"
                         R"(<w:p><w:r><w:t xml:space="preserve">Press </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Save</w:t></w:r><w:r><w:tab/><w:t xml:space="preserve"> now</w:t></w:r></w:p>)"
                         R"(<w:p><w:r><w:t>12.5 %</w:t></w:r></w:p>)"
                         R"(<w:p><w:r><w:t>Last one.</w:t></w:r></w:p>)";

// Gives a whole header part with no XML declaration, so a test can put one in front. The text must
// already be valid XML, since it is not escaped.
std::string header(std::string_view text) {
    return fmt::format(R"(<w:hdr xmlns:w="{}"><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:hdr>)", W_NS, text);
}

std::vector<std::string> texts_of(const Extraction& e) {
    std::vector<std::string> out;
    for (const auto& s : e.segments) out.push_back(s.text);
    return out;
}

// Runs extraction straight from memory, so package tests need no file on disk.
Result<Extraction> extract_bytes(const std::string& package, DocFormat format = DocFormat::Word) {
    return extract(as_bytes(package), format);
}

TEST(Extract, NumbersParagraphsInPlanOrderAndGroupsBySection) {
    // header2 is listed first, header10 between: plans go by part number. The encoding's
    // name is read in any letter case.
    std::string package = word_package(word_document(BODY), {{"header", "header2.xml", header("Second header")},
                                                             {"header", "header10.xml", header("Tenth header")},
                                                             {"header", "header1.xml",
                                                              R"(<?xml version="1.0" encoding="utf-8"?>)" +
                                                                  header("First header")}});
    auto first = extract_bytes(package);
    ASSERT_TRUE(first) << first.error().display();
    // The headers were listed as 2, 10, 1, and sorting by name would put header10.xml before
    // header2.xml. The expected order therefore matches neither the listing nor a plain text sort.
    EXPECT_EQ(texts_of(*first), (std::vector<std::string>{"First paragraph.", "Press Save  now", "Last one.",
                                                          "First header", "Second header", "Tenth header"}));
    // Ids run on across parts without a restart: 0 to 2 for the body, 3 to 5 for the headers.
    for (uint32_t i = 0; i < first->segments.size(); ++i) EXPECT_EQ(first->segments[i].id.value, i);
    // The tagged form of "Press Save  now": the bold run becomes the pair <1></1>, and the tab
    // becomes the single <x2/>, where the plain text has a space.
    EXPECT_EQ(first->segments[1].tagged, "Press <1>Save</1><x2/> now");
    ASSERT_EQ(first->groups.size(), 4u);
    EXPECT_EQ(first->groups[0].section, Section::body());
    EXPECT_EQ(first->groups[0].ids.size(), 3u);
    EXPECT_EQ(first->groups[1].section, Section::header(1));
    // Header sections are numbered by their place in the plan, not by file name: header10.xml is
    // the third header.
    EXPECT_EQ(first->groups[3].section, Section::header(3));
    EXPECT_FALSE(first->signed_package);

    // The same bytes must list the same way twice, because ids and the fingerprint from one
    // reading are checked against a later reading when a translation is applied.
    auto second = extract_bytes(package);
    ASSERT_TRUE(second);
    EXPECT_EQ(texts_of(*second), texts_of(*first));
    EXPECT_EQ(second->fingerprint, first->fingerprint);
}

TEST(Extract, SamePartTwiceAndMissingPartsAddNothing) {
    // The footer relationship points at the header's part. Its content is left empty so that
    // header1.xml is written to the zip once.
    std::string package = word_package(word_document(BODY), {{"header", "header1.xml", header("Shared")},
                                                             {"footer", "header1.xml", ""},
                                                             {"footnotes", "gone.xml", ""}});
    // No entry is written for parts without content: gone.xml is missing.
    auto e = extract_bytes(package);
    ASSERT_TRUE(e) << e.error().display();
    EXPECT_EQ(texts_of(*e).back(), "Shared");
    // Three segments from the body and one from header1.xml. Reading the shared part again for the
    // footer would give five.
    EXPECT_EQ(e->segments.size(), 4u);
}

TEST(Extract, Failures) {
    // The wanted text is a prefix, because the details after it come from the zip or XML reader.
    struct Case {
        std::string name, package, want;
    };
    // In the windows-1251 case the bytes are plain ASCII, so the declared encoding alone causes
    // the refusal. In the "no main part" case the relationships file exists but is empty.
    std::vector<Case> cases{
        {"not a zip", "plain text, not a package", "conversion error: document package: "},
        {"no main part", make_zip({{"_rels/.rels", fmt::format(R"(<Relationships xmlns="{}"/>)", PR_NS)}}),
         "conversion error: document package has no main part"},
        {"mismatched tags", word_package(word_document("<w:p><w:r></w:p>")), "conversion error: document xml: "},
        {"non-UTF-8 part",
         word_package(word_document(BODY, R"(<?xml version="1.0" encoding="windows-1251"?>)")),
         "conversion error: document xml: part word/document.xml is encoded in windows-1251; only UTF-8 parts can "
         "be translated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = extract_bytes(c.package);
        ASSERT_FALSE(e);
        EXPECT_TRUE(e.error().display().starts_with(c.want)) << e.error().display();
    }
}

TEST(Apply, ReportsAndRewritesOnlyWhatChanged) {
    // The entry under _xmlsignatures is enough for the package to count as signed; its content is
    // not a real signature.
    std::string package = word_package(word_document(BODY), {}, {{"_xmlsignatures/sig1.xml", "<sig/>"}});
    auto e = extract_bytes(package);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->signed_package);
    struct Case {
        std::string name;
        Translations translations;
        TranslationReport want;
        bool replaced;
    };
    // The expected numbers are translated segments, segments that lost their inline formatting,
    // and ids without a segment. The flag marks a signed package whose content was rewritten.
    // "same text" counts as translated, yet replaces nothing, so its flag stays false.
    std::vector<Case> cases{
        {"nothing", {}, {0, 0, 0, false}, false},
        {"unknown id", {{SegmentId{99}, "x"}}, {0, 0, 1, false}, false},
        {"same text", {{SegmentId{0}, "First paragraph."}}, {1, 0, 0, false}, false},
        {"tags kept", {{SegmentId{1}, "<1>Saqlash</1><x2/> tugmasini bosing"}}, {1, 0, 0, true}, true},
        {"tags reordered", {{SegmentId{1}, "<x2/><1>Saqlash</1> tugmasini bosing"}}, {1, 1, 0, true}, true},
    };
    // Taken once from the untouched package. Comparing compressed bytes rather than unpacked text
    // shows that the other entries are carried over byte for byte.
    const auto source = raw_entries(package);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = apply(as_bytes(package), DocFormat::Word, c.translations);
        ASSERT_TRUE(applied) << applied.error().display();
        EXPECT_EQ(applied->second, c.want);
        std::string out(applied->first.begin(), applied->first.end());
        auto entries = raw_entries(out);
        // Must be fatal: the loop below uses the same index for both lists.
        ASSERT_EQ(entries.size(), source.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const bool changed = entries[i].compressed != source[i].compressed;
            // Holds in both directions: the main part must differ when a replacement is expected,
            // and otherwise no entry may differ, the signature included.
            EXPECT_EQ(changed, c.replaced && entries[i].name == "word/document.xml") << entries[i].name;
        }
        // Extracting from the result shows what a reader would find, and that the rewritten
        // package still opens.
        auto again = extract_bytes(out);
        ASSERT_TRUE(again);
        if (c.name == "tags kept") {
            EXPECT_EQ(again->segments[1].tagged, "<1>Saqlash</1><x2/> tugmasini bosing");
        } else if (c.name == "tags reordered") {
            // The other spans are emptied, the tab stays (and ends the paragraph now).
            EXPECT_EQ(again->segments[1].tagged, "Saqlash tugmasini bosing");
        }
    }
}

// US-ASCII is a subset of UTF-8: such a part is read as UTF-8 and, holding other
// characters once translated, declares UTF-8.
TEST(Apply, AsciiPartsTranslateAndDeclareUtf8) {
    std::string odt_content = odf_content("<text:p>Hello</text:p>");
    // The first "UTF-8" in the string is the one in the declaration. "ASCII" has the same five
    // letters' length, and together with US-ASCII in the Word case it covers two spellings of the
    // name.
    odt_content.replace(odt_content.find("UTF-8"), 5, "ASCII");
    struct Case {
        const char* name;
        std::string package;
        DocFormat format;
        std::string part;
    };
    // The list type is spelled out because a bare braced list of Case initialisers gives the loop
    // no type to deduce.
    for (const Case& c : std::initializer_list<Case>{
             {"word", word_package(word_document("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>",
                                                 R"(<?xml version="1.0" encoding="US-ASCII" standalone="yes"?>)")),
              DocFormat::Word, "word/document.xml"},
             {"odt", odf_package(odt_content), DocFormat::OpenDocument, "content.xml"},
         }) {
        SCOPED_TRACE(c.name);
        auto e = extract(as_bytes(c.package), c.format);
        ASSERT_TRUE(e) << e.error().display();
        ASSERT_EQ(texts_of(*e), std::vector<std::string>{"Hello"});
        // Cyrillic letters have no ASCII form, so leaving the old declaration in place would make
        // the part unreadable.
        auto applied = apply(as_bytes(c.package), c.format, {{SegmentId{0}, "Салом"}});
        ASSERT_TRUE(applied) << applied.error().display();
        auto out = package::Package::open(applied->first);
        ASSERT_TRUE(out);
        auto part = out->read(c.part);
        // The first check covers a failed read, the second an empty result. Both must pass before
        // the double dereference below.
        ASSERT_TRUE(part && *part);
        // The prefix ends right after the encoding because the Word declaration goes on with
        // standalone and the OpenDocument one does not.
        EXPECT_TRUE((*part)->starts_with(R"(<?xml version="1.0" encoding="UTF-8")")) << **part;
        auto again = extract(applied->first, c.format);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(texts_of(*again), std::vector<std::string>{"Салом"});
    }
}

// Puts a Word package with BODY in a temporary folder and lists its segments, so a test starts
// from the state in which segments are chosen. The members are public because a case's callback
// reaches them through a TranslateSelected reference, which protected access would not allow.
class TranslateSelected : public ::testing::Test {
public:
    // May be called again inside a test: it rewrites the source and renews the extraction, undoing
    // what an earlier case did to the file.
    void SetUp() override {
        source_ = dir_ / "Report.docx";
        write_file(source_, word_package(word_document(BODY)));
        auto e = extract_file(source_);
        // On failure this returns from SetUp alone; when gtest made the call, it then skips the
        // test body.
        ASSERT_TRUE(e) << e.error().display();
        extraction_ = std::move(*e);
        output_ = default_output_name(source_, "eng_Latn");
    }
    // Selects the ids of the current extraction, which are 0, 1 and 2 for BODY.
    Selection all() const {
        Selection s;
        for (const auto& seg : extraction_.segments) s.insert(seg.id);
        return s;
    }

    kavrin_test::TempDir dir_;
    fs::path source_, output_;
    Extraction extraction_;
};

TEST_F(TranslateSelected, TranslatesTheSelectionAndKeepsEdgeWhitespace) {
    write_file(source_, word_package(word_document(
                            R"(<w:p><w:r><w:t xml:space="preserve">  Hello </w:t></w:r></w:p><w:p><w:r><w:t>Keep me</w:t></w:r></w:p>)")));
    // The source was just replaced, so the fixture's fingerprint no longer fits it and a new
    // listing is needed.
    auto e = extract_file(source_);
    ASSERT_TRUE(e);
    // The reply has edge spaces of its own, unlike those of the source, so the test can tell whose
    // spaces end up in the output.
    ScriptedTranslator t([](std::span<const std::string> texts, const job::JobContext&) {
        return std::vector<std::string>(texts.size(), " Salom  ");
    });
    // The file has ids 0 and 1 only. Id 7 is reported as unknown and does not stop the run.
    auto report = translate_selected(source_, output_, {SegmentId{0}, SegmentId{7}}, e->fingerprint, t,
                                     job::JobContext::silent());
    ASSERT_TRUE(report) << report.error().display();
    // The translator gets the core without its edge spaces, and the paragraph that was not
    // selected is not sent.
    EXPECT_EQ(t.seen, std::vector<std::string>{"Hello"});
    EXPECT_EQ(*report, (TranslationReport{1, 0, 1, false}));
    auto out = extract_file(output_);
    ASSERT_TRUE(out);
    // "  Hello " splits into two spaces, "Hello" and one space. The reply is trimmed to "Salom"
    // and placed between the source's edges, giving "  Salom ".
    EXPECT_EQ(texts_of(*out), (std::vector<std::string>{"  Salom ", "Keep me"}));
}

TEST_F(TranslateSelected, EmptySelectionSendsNoRequestAndWritesACopy) {
    TranslateServer fake;
    auto client = translate::TranslateClient::create(
        config::TranslateSettings{fake.base_url(), "/api/v1/translate", "eng_Latn", "uzn_Latn", "latin", 1800, 4, 10});
    ASSERT_TRUE(client);
    auto translator = engine::ClientTranslator::translation(*client, "eng_Latn", "uzn_Latn");
    // The selection has two ids, but BODY ends at id 2, so nothing is left to translate and both
    // count as unknown.
    auto report = translate_selected(source_, output_, {SegmentId{40}, SegmentId{41}}, extraction_.fingerprint,
                                     translator, job::JobContext::silent());
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(*report, (TranslationReport{0, 0, 2, false}));
    EXPECT_EQ(fake.request_count(), 0u);
    ASSERT_TRUE(fs::exists(output_));
    // Entries are compared instead of whole files, so the test asks for the same packed content
    // and not for an identical zip file.
    EXPECT_EQ(raw_entries(read_file(output_)), raw_entries(read_file(source_)));
}

TEST_F(TranslateSelected, TransliterationSendsTheChoicesCodes) {
    TranslateServer fake;
    auto client = translate::TranslateClient::create(
        config::TranslateSettings{fake.base_url(), "/api/v1/translate", "eng_Latn", "uzn_Latn", "latin", 1800, 4, 10});
    ASSERT_TRUE(client);
    // The given script is the one to convert from: Uzbek with Latin asks for uz_latin to
    // uz_cyrillic. The language codes in the settings above differ from these, so they cannot be
    // the source of the codes checked below.
    auto translator = engine::ClientTranslator::transliteration(
        *client, translate::Transliteration{translate::ScriptLanguage::Uzbek, translate::Script::Latin});
    auto report = translate_selected(source_, output_, all(), extraction_.fingerprint, translator,
                                     job::JobContext::silent());
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->translated, 3u);
    // Without this check the loop would pass when no request had been sent at all.
    ASSERT_FALSE(fake.bodies().empty());
    // Checks each request, since the test does not fix how the segments are divided among them.
    for (const std::string& body : fake.bodies()) {
        auto json = nlohmann::json::parse(body);
        EXPECT_EQ(json["body"]["lang_from"], "uz_latin");
        EXPECT_EQ(json["body"]["lang_to"], "uz_cyrillic");
    }
}

TEST_F(TranslateSelected, CancelWhileRequestsRunWritesNothing) {
    TranslateServer fake;
    // The reply is held back for 300 ms and the cancel comes after about 100 ms, so it should
    // arrive while a request is still waiting.
    fake.set_delay(std::chrono::milliseconds(300));
    auto client = translate::TranslateClient::create(
        config::TranslateSettings{fake.base_url(), "/api/v1/translate", "eng_Latn", "uzn_Latn", "latin", 1800, 1, 10});
    ASSERT_TRUE(client);
    auto translator = engine::ClientTranslator::translation(*client, "eng_Latn", "uzn_Latn");
    job::JobContext context = job::JobContext::silent();
    // Holds context by reference, so context must outlive the thread.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        context.cancel.cancel();
    });
    auto report = translate_selected(source_, output_, all(), extraction_.fingerprint, translator, context);
    // Join before the assertions: a fatal one returns from the test, and destroying a thread that
    // is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(report);
    EXPECT_TRUE(report.error().is<error::Cancelled>()) << report.error().display();
    // Three segments are selected, so the count must stay below one request per segment.
    EXPECT_LT(fake.request_count(), 3u);
    EXPECT_FALSE(fs::exists(output_));
}

TEST_F(TranslateSelected, FailuresWriteNothing) {
    // The callback runs after SetUp and before the translation, so it can disturb the source once
    // the segments are listed. The expected number of calls is 1 unless a case says otherwise.
    struct Case {
        std::string name;
        ScriptedTranslator translator;
        std::string want;
        std::function<void(TranslateSelected&)> before = {};
        int calls = 1;
    };
    std::vector<Case> cases;
    // BODY gives three segments and the script returns two texts. Results are matched to segments
    // by position, so a short list must be refused as a whole.
    cases.push_back({"fewer results",
                     ScriptedTranslator([](std::span<const std::string>, const job::JobContext&) {
                         return std::vector<std::string>{"a", "b"};
                     }),
                     "translator returned 2 results for 3 segments"});
    // The script cancels but still returns a complete list. The count check therefore passes, and
    // only a look at the cancel flag after the call can prevent the write.
    cases.push_back({"cancelled while translating",
                     ScriptedTranslator([](std::span<const std::string> texts, const job::JobContext& context) {
                         context.cancel.cancel();
                         return std::vector<std::string>(texts.begin(), texts.end());
                     }),
                     "cancelled"});
    // A paragraph added in front moves the old ids by one, so id 0 would now mean "Other". The
    // fingerprint catches this before the translator is called, hence 0 calls.
    cases.push_back({"file changed since listing", upper_case(),
                     "Report.docx changed after its segments were listed; open it again and choose the segments anew",
                     [](TranslateSelected& self) {
                         write_file(self.source_, word_package(word_document("<w:p><w:r><w:t>Other</w:t></w:r></w:p>" + BODY)));
                     },
                     0});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh source and a matching fingerprint, whatever the case before it
        // wrote.
        SetUp();
        if (c.before) c.before(*this);
        job::JobContext context = job::JobContext::silent();
        auto report = translate_selected(source_, output_, all(), extraction_.fingerprint, c.translator, context);
        ASSERT_FALSE(report);
        // "cancelled" is a marker here: that case is judged by the error's type, the others by
        // their exact message.
        if (c.want == "cancelled") {
            EXPECT_TRUE(report.error().is<error::Cancelled>());
        } else {
            EXPECT_EQ(report.error().display(), c.want);
        }
        EXPECT_EQ(c.translator.calls, c.calls);
        // The cases share one output path, so a file left by one of them would also fail those
        // after it.
        EXPECT_FALSE(fs::exists(output_));
    }
}

TEST(TranslateSelectedFormat, UnsupportedExtensionIsRefusedUnread) {
    auto t = upper_case();
    // Neither path exists, yet the error is about the format and not about reading. This shows
    // that the extension is judged before the file is opened.
    auto report = translate_selected("/nowhere/data.xyz", "/nowhere/out.xyz", {}, Fingerprint{}, t,
                                     job::JobContext::silent());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().display(), "conversion error: unsupported document format /nowhere/data.xyz");
    // A name the file system holds as bytes that are not UTF-8 is shown with replacement characters.
    auto odd = detect_format(fs::path("/nowhere/r\xFF\xFE.docx\xFF"));
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().display(), "conversion error: unsupported document format /nowhere/r\uFFFD\uFFFD.docx\uFFFD");
    // A name with no extension gets the same kind of error as an unknown one.
    auto e = extract_file("/nowhere/notes");
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().is<error::Conversion>());
}

TEST(TranslateSelectedFormat, UnreadableSourceIsAnIoErrorWithItsPath) {
    kavrin_test::TempDir dir;
    // A folder named like a document passes the extension check, so the failure has to come from
    // reading it.
    fs::create_directories(dir / "Folder.docx");
    for (const fs::path& source : {dir / "Folder.docx", dir / "Missing.docx"}) {
        SCOPED_TRACE(source.string());
        auto e = extract_file(source);
        ASSERT_FALSE(e);
        const auto* io = e.error().get_if<error::Io>();
        ASSERT_NE(io, nullptr) << e.error().display();
        // The error must carry the path as the caller gave it, for use in a message.
        EXPECT_EQ(io->path, source);
        auto t = upper_case();
        // The empty fingerprint does not matter here: the read fails before there is anything to
        // compare it with.
        auto report = translate_selected(source, dir / "out.docx", {}, Fingerprint{}, t, job::JobContext::silent());
        ASSERT_FALSE(report);
        EXPECT_TRUE(report.error().is<error::Io>()) << report.error().display();
        EXPECT_FALSE(fs::exists(dir / "out.docx"));
    }
}

TEST(SplitEdges, KeepsWhitespaceOutOfTheCore) {
    struct Case {
        std::string_view text, lead, core, trail;
    };
    // A no-break space counts as whitespace, a zero-width space does not and stays in the core.
    // Text made up of whitespace goes wholly to the lead, leaving core and trail empty, so joining
    // the three pieces gives back the text once.
    for (const Case& c : std::initializer_list<Case>{{"  word ", "  ", "word", " "},
                                                      {"word", "", "word", ""},
                                                      {" \u00A0 ", " \u00A0 ", "", ""},
                                                      {"", "", "", ""},
                                                      {"\u200Bword", "", "\u200Bword", ""}}) {
        SCOPED_TRACE(c.text);
        auto [lead, core, trail] = split_edges(c.text);
        EXPECT_EQ(lead, c.lead);
        EXPECT_EQ(core, c.core);
        EXPECT_EQ(trail, c.trail);
    }
}

TEST(OutputName, BesideTheSourceWithTheCode) {
    struct Case {
        std::string path, code, want;
    };
    // The code goes before the last extension, whose letter case is kept: minutes.final.pptx
    // becomes minutes.final.kaa.pptx. Without an extension it is appended. The leading dot of
    // .hidden starts the name and not an extension, so that name counts as having none.
    for (const Case& c : std::initializer_list<Case>{{"/docs/Report.docx", "eng_Latn", "/docs/Report.eng_Latn.docx"},
                                                      {"report.DOCX", "uz_cyrillic", "report.uz_cyrillic.DOCX"},
                                                      {"notes", "ru", "notes.ru"},
                                                      {"minutes.final.pptx", "kaa", "minutes.final.kaa.pptx"},
                                                      {"/a/.hidden", "en", "/a/.hidden.en"}}) {
        EXPECT_EQ(default_output_name(c.path, c.code), fs::path(c.want)) << c.path;
    }
}

TEST(OutputName, FreeNameCountsFromTwo) {
    kavrin_test::TempDir dir;
    fs::path wanted = default_output_name(dir / "Report.docx", "eng_Latn");
    // The wanted file does not exist yet, so its name comes back unchanged.
    EXPECT_EQ(free_output_name(wanted), dir / "Report.eng_Latn.docx");
    write_file(wanted, "x");
    // The original counts as the first, so numbering begins at 2. The number goes before the
    // extension, which keeps the file type recognisable.
    EXPECT_EQ(free_output_name(wanted), dir / "Report.eng_Latn (2).docx");
    write_file(dir / "Report.eng_Latn (2).docx", "x");
    // With both names taken the count moves on to 3; the number is found by checking which files
    // exist.
    EXPECT_EQ(free_output_name(wanted), dir / "Report.eng_Latn (3).docx");
}

}  // namespace
}  // namespace kavrin_core::doc_translate
