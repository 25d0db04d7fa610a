// The real program under an X server of its own opens a DOCX that LibreOffice
// made in the test (a table, a picture, a footnote, a header) in the rich
// body: typing into the body and a cell, scrolling and a double click on the
// header leave a running program with the pages drawn. The screenshots are
// kept beside the binaries for a look.
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "../home/own_display.h"
#include "../shell/child_process.h"
#include "core/base64.h"
#include "core/picture/encode.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_test::output_of;

std::string flat_odt(const std::string& picture) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
  fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0.6cm"/></style:header-style></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1">
 <style:header><text:p>Sarlavha matni</text:p></style:header></style:master-page></office:master-styles>
<office:body><office:text>
 <text:p>Birinchi xatboshi<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>
  <text:note-body><text:p>Izoh matni</text:p></text:note-body></text:note></text:p>
 <table:table table:name="T1"><table:table-column table:number-columns-repeated="2"/>
  <table:table-row><table:table-cell><text:p>Katak A</text:p></table:table-cell>
  <table:table-cell><text:p>Katak B</text:p></table:table-cell></table:table-row></table:table>
 <text:p><draw:frame draw:name="p1" text:anchor-type="as-char" svg:width="6cm" svg:height="3cm"><draw:image>
  <office:binary-data>)" + picture + R"(</office:binary-data></draw:image></draw:frame></text:p>
 <text:p>Oxirgi xatboshi</text:p>
</office:text></office:body></office:document>
)";
}

struct Window {
    kavrin_test::OwnDisplay& display;
    std::string id;
    std::string x(std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "DISPLAY=" + display.name()});
        return output_of(argv);
    }
    void click(int px, int py, int times = 1) {
        x({"xdotool", "mousemove", "--window", id, std::to_string(px), std::to_string(py), "click", "--repeat",
           std::to_string(times), "--delay", "80", "1"});
        std::this_thread::sleep_for(300ms);
    }
    // Mean brightness-free measure: pixels of the colour in a screenshot, kept for a look.
    long shot(const fs::path& dir, const std::string& name, const char* colour) {
        const fs::path file = dir / (name + ".png");
        x({"import", "-window", id, file.string()});
        std::error_code ec;
        fs::copy_file(file, fs::path(std::getenv("KAVRIN_BIN_DIR")) / ("rich-" + name + ".png"),
                      fs::copy_options::overwrite_existing, ec);
        const std::string out = output_of({"convert", file.string(), "-fuzz", "2%", "-fill", "black", "+opaque", colour,
                                           "-fill", "white", "-opaque", colour, "-format", "%[fx:mean*w*h]", "info:"});
        return std::atol(out.c_str());
    }
};

TEST(RichWindow, OpensALibreOfficeDocxTypesScrollsAndEditsTheHeader) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (make test runs one)";
    for (const char* tool : {"xdotool", "import", "convert", "soffice"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::TempDir home;
    home.write(".config/kavrin-desktop/ui_state.toml", "onboarded = true\n");
    const std::vector<std::uint8_t> pixels(40 * 20 * 4, 120);
    const auto png = kavrin_core::picture::encode_png(40, 20, pixels);
    ASSERT_TRUE(png);
    const std::vector<std::uint8_t> bytes(png->begin(), png->end());
    const fs::path source = home.write("sample.fodt", flat_odt(kavrin_core::base64_encode(bytes)));
    auto docx = kavrin_test::soffice_convert(source, "docx:MS Word 2007 XML", home.path() / "out",
                                             home.path() / "profile");
    ASSERT_TRUE(docx) << docx.error();

    kavrin_test::OwnDisplay display("1400x900x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    kavrin_test::Program program(kavrin_test::start({kavrin_test::program_path().string(), docx->string()},
                                                    kavrin_test::program_env(home.path(), display.name())));
    Window w{display, {}};
    for (int i = 0; i < 200 && w.id.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        std::istringstream(w.x({"xdotool", "search", "--pid", std::to_string(program.pid())})) >> w.id;
    }
    ASSERT_FALSE(w.id.empty()) << "no window appeared";

    // The white page sheet covers a good part of the window once the document is read
    // (a loaded machine takes its time: waited for, up to a limit).
    long page = 0;
    for (auto until = std::chrono::steady_clock::now() + 30s; page <= 100000 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(300ms);
        page = w.shot(home.path(), "opened", "rgb(255,255,255)");
    }
    EXPECT_GT(page, 100000) << "no page drawn";
    w.x({"xdotool", "windowfocus", "--sync", w.id});

    // Into the body, then into a table cell (keys End and typing).
    w.click(420, 228);
    w.x({"xdotool", "key", "End"});
    w.x({"xdotool", "type", "--delay", "120", " qoshildi"});
    w.click(400, 262);
    w.x({"xdotool", "type", "--delay", "120", "hujayra"});
    w.x({"xdotool", "mousemove", "--window", w.id, "700", "500", "click", "--repeat", "3", "5"});
    std::this_thread::sleep_for(400ms);
    w.x({"xdotool", "mousemove", "--window", w.id, "700", "500", "click", "--repeat", "3", "4"});
    std::this_thread::sleep_for(400ms);
    w.shot(home.path(), "typed", "rgb(255,255,255)");

    // A double click in the top margin opens the header band (its blue outline).
    w.click(600, 180, 2);
    std::this_thread::sleep_for(500ms);
    const long outline = w.shot(home.path(), "header", "rgb(37,99,235)");
    EXPECT_GT(outline, 50) << "the header band did not open";
    w.x({"xdotool", "key", "Escape"});
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(kill(program.pid(), 0), 0) << "the program ended";
}

}  // namespace
