/*
 * Wraps one Hunspell object for checking, suggesting and learning words. from_bytes decodes and
 * checks the file pair, writes it to a scratch folder and has the library build its object from
 * there; with_user_words then feeds in the user's list and remembers its path. After that the
 * const methods work on the shared State, most of them bringing the word into normalized form
 * first. Library calls on a finished object run under the `dictionary` mutex, while ignored words
 * have a lock of their own, taken second when both are needed.
 */
#include "core/spell/speller.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "core/document/unicode.h"
#include "core/file_io.h"
#include "core/spell/decode.h"
#include "core/spell/hunspell_library.h"
#include "core/utf8.h"

namespace kavrin_core::spell {

namespace fs = std::filesystem;

namespace {

// Bytes of the normalized word, not characters: 181 Cyrillic letters at two bytes each make 362
// and are already over.
constexpr size_t kMaxSuggestBytes = 360;
constexpr size_t kMaxSuggestions = 8;

// The checker library's objects share tables whose use counts are not atomic, so they
// are made and destroyed one at a time across the process.
std::mutex& lifetime_mutex() {
    // Never deleted, so a speller destroyed during program exit can still lock it.
    static std::mutex* m = new std::mutex;
    return *m;
}

// Made only with the library loaded.
struct HunspellDeleter {
    // May be null only while the pointer is null too: unique_ptr does not call its deleter for a
    // null pointer.
    const HunspellLibrary* library;
    void operator()(Hunhandle* h) const {
        std::lock_guard lock(lifetime_mutex());
        library->destroy(h);
    }
};
using HunspellPtr = std::unique_ptr<Hunhandle, HunspellDeleter>;

// A private folder removed with everything in it when its owner goes.
class ScratchDir {
public:
    static Result<ScratchDir> make() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "kavrin-spell-XXXXXX").string();
        // mkdtemp creates the folder, open to its owner only, and writes the real name over the
        // X's, so `pattern` is the path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) return fail(CoreError::io_errno(base, errno));
        return ScratchDir(fs::path(pattern));
    }
    // Empties the source's path; otherwise the moved-from object would delete the folder its new
    // owner still uses.
    ScratchDir(ScratchDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
    ~ScratchDir() {
        if (path_.empty()) return;
        // The error_code form keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    explicit ScratchDir(fs::path p) : path_(std::move(p)) {}
    fs::path path_;
};

}  // namespace

// Lives behind a pointer because mutexes cannot be moved, while Speller is returned by value. This
// also lets Speller's const methods change what is in here.
struct Speller::State {
    // The library keeps per-call state in its object: every call holds this mutex.
    mutable std::mutex dictionary;
    const HunspellLibrary* library = nullptr;
    HunspellPtr hunspell{nullptr, HunspellDeleter{nullptr}};
    mutable std::shared_mutex ignore_mutex;
    std::unordered_set<std::string> ignored;

    // Called with `dictionary` held.
    bool is_known(const std::string& word) const {
        // The dictionary is asked first; the ignore list matters only for words it refuses, and is
        // matched by exact bytes.
        if (library->spell(hunspell.get(), word.c_str())) return true;
        std::shared_lock lock(ignore_mutex);
        return ignored.contains(word);
    }
};

Speller::Speller(std::string code, Apostrophes apostrophes, std::unique_ptr<State> state)
    : code_(std::move(code)), state_(std::move(state)), apostrophes_(apostrophes) {}
// Defaulted here and not in the header, where State is incomplete and unique_ptr could not destroy
// it.
Speller::Speller(Speller&&) noexcept = default;
Speller& Speller::operator=(Speller&&) noexcept = default;
Speller::~Speller() = default;

Result<Speller> Speller::from_bytes(std::string code, Apostrophes apostrophes, std::string_view aff_bytes,
                                    std::string_view dic_bytes) {
    // The affix file decides for both files; the word list names no encoding itself.
    const Encoding encoding = aff_encoding(aff_bytes);
    const std::string aff = decode(aff_bytes, encoding);
    const std::string dic = decode(dic_bytes, encoding);
    // Runs before utf8_aff can add lines, so line numbers in the message fit the decoded affix
    // file.
    if (auto fault = dictionary_fault(aff, dic))
        return fail(CoreError::config(fmt::format("invalid {} dictionary: {}", code, *fault)));

    // The library reads only files: hand it UTF-8 copies in a folder of our own.
    ScratchDir scratch = KV_TRY(ScratchDir::make());
    // `scratch` deletes the folder on every way out of this function. That is early enough, since
    // the library has read both files by the time create returns.
    const fs::path aff_path = scratch.path() / "d.aff";
    const fs::path dic_path = scratch.path() / "d.dic";
    KV_CHECK(file_io::write_file(aff_path, utf8_aff(aff, encoding)));
    KV_CHECK(file_io::write_file(dic_path, dic));

    const HunspellLibrary* library = KV_TRY(load_hunspell());
    auto state = std::make_unique<State>();
    state->library = library;
    try {
        std::lock_guard lock(lifetime_mutex());
        // No deleter runs in this assignment: the old pointer is null and the temporary is emptied
        // by the move. Destroying a real object here would lock lifetime_mutex a second time and
        // hang.
        state->hunspell = HunspellPtr(library->create(aff_path.c_str(), dic_path.c_str()), HunspellDeleter{library});
    } catch (const std::exception& e) {
        return fail(CoreError::config(fmt::format("invalid {} dictionary: {}", code, e.what())));
    }
    return Speller(std::move(code), apostrophes, std::move(state));
}

// Consumes the speller. A missing file is no error: the path is still remembered, so add_to_user
// can create it later.
Result<Speller> Speller::with_user_words(const fs::path& path) && {
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::string text = KV_TRY(file_io::read_file(path));
        if (!utf8::valid(text)) return fail(CoreError::io(path, "not UTF-8 text"));
        std::lock_guard lock(state_->dictionary);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view word = document::unicode::trim_white_space(
                std::string_view(text).substr(start, end - start));
            // Lines that valid_word refuses are skipped without an error. The copy supplies the
            // terminating null a string_view lacks.
            if (valid_word(word)) state_->library->add(state_->hunspell.get(), std::string(word).c_str());
            start = end + 1;
        }
    }
    user_file_ = path;
    return std::move(*this);
}

std::vector<CharRange> Speller::misspelled(std::string_view text) const {
    std::vector<Token> found = tokens(text, apostrophes_);
    std::vector<CharRange> out;
    // Taken after the text is split and held for the whole loop, so no word can be added to the
    // dictionary halfway through.
    std::lock_guard lock(state_->dictionary);
    for (const Token& t : found)
        if (!state_->is_known(t.word)) out.push_back(t.range);
    return out;
}

bool Speller::check(std::string_view word) const {
    const std::string prepared = normalize_word(apostrophes_, word);
    std::lock_guard lock(state_->dictionary);
    return state_->is_known(prepared);
}

std::vector<std::string> Speller::suggest(std::string_view word) const {
    const std::string prepared = normalize_word(apostrophes_, word);
    if (prepared.size() > kMaxSuggestBytes) return {};
    std::vector<std::string> out;
    {
        std::lock_guard lock(state_->dictionary);
        char** list = nullptr;
        const int count = state_->library->suggest(state_->hunspell.get(), &list, prepared.c_str());
        for (int i = 0; i < count; ++i) out.emplace_back(list[i]);
        // The list belongs to the library, so it is freed there, with the full count and after the
        // strings were copied. That is why the cut to kMaxSuggestions comes later.
        if (list) state_->library->free_list(state_->hunspell.get(), &list, count);
    }
    if (out.size() > kMaxSuggestions) out.resize(kMaxSuggestions);
    return out;
}

// Teaches the running dictionary first and writes the file second, outside the lock, so a slow
// disk does not hold up checks.
Result<void> Speller::add_to_user(std::string_view word) const {
    const std::string prepared = normalize_word(apostrophes_, word);
    if (!valid_word(prepared)) return fail(CoreError::config(fmt::format("'{}' cannot be added", prepared)));
    {
        std::lock_guard lock(state_->dictionary);
        state_->library->add(state_->hunspell.get(), prepared.c_str());
    }
    if (!user_file_) return {};
    const fs::path folder = user_file_->parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(CoreError::io(folder, ec));
    // O_APPEND puts each write at the current end of the file, even when something else has
    // appended to it since it was opened.
    const file_io::Fd file(::open(user_file_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file.valid()) return fail(CoreError::io_errno(*user_file_, errno));
    return file_io::write_all(file, prepared + "\n", *user_file_);
}

// Takes only the ignore lock, so it need not wait for a long check; one already running sees the
// word from its next lookup on. Nothing is written to disk.
void Speller::ignore(std::string_view word) const {
    std::string prepared = normalize_word(apostrophes_, word);
    std::unique_lock lock(state_->ignore_mutex);
    state_->ignored.insert(std::move(prepared));
}

}  // namespace kavrin_core::spell
