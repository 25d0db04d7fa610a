/*
 * Supplies the translation tests with fixture paths, the text of a PDF and ZIP archives handled
 * through libzip. Archives are built in a memory buffer and read back entry by entry without
 * unpacking, so tests can compare stored bytes. The helpers share no state and return their
 * results by value.
 */
#include "tests/core/doc_translate/support.h"

#include <memory>

#include "tests/support/dirs.h"
#include "tests/support/process.h"

namespace doc_translate_test {

fs::path fixture(std::string_view name) {
    return kavrin_test::source_dir() / "tests/core/doc_translate/fixtures" / name;
}

std::string pdf_text(const fs::path& pdf) {
    std::string out;
    // The exit status is not looked at; a failed run shows up in the caller as missing words.
    kavrin_test::run({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}, &out);
    return out;
}

std::vector<RawEntry> raw_entries(std::string_view zip_bytes) {
    std::vector<RawEntry> out;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means libzip neither copies nor frees the bytes, so they must stay alive until the
    // archive is discarded.
    zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // An archive that opened owns its source; after a failed open it is still ours to free.
        if (source) zip_source_free(source);
        return out;
    }
    zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st);
        RawEntry e;
        e.name = st.name;
        e.method = st.comp_method;
        e.crc = st.crc;
        e.size = st.size;
        e.mtime = st.mtime;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &e.opsys, &attributes);
        e.attributes = attributes;
        if (zip_file_t* f = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED)) {
            e.compressed.resize(st.comp_size);
            zip_int64_t got = zip_fread(f, e.compressed.data(), st.comp_size);
            e.compressed.resize(got > 0 ? static_cast<size_t>(got) : 0);
            zip_fclose(f);
        }
        out.push_back(std::move(e));
    }
    zip_discard(archive);
    return out;
}

std::string make_zip(const std::vector<NewEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up one reference, so this second one keeps the finished buffer
    // readable.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    for (const NewEntry& e : entries) {
        // The content is not copied and is read only by zip_close, so the entries must outlive
        // that call.
        zip_source_t* s = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        zip_int64_t index = zip_file_add(archive, e.name.c_str(), s, ZIP_FL_ENC_RAW);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), e.mtime, 0);
        // The Unix mode, a regular file with 0640, belongs in the upper 16 bits.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100640u << 16);
    }
    zip_close(archive);
    std::string out;
    zip_source_open(target);
    char chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(target, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

}  // namespace doc_translate_test
