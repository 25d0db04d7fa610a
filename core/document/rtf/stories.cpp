/*
 * Handles what ends a picture, attachment or story group and puts the result into the document
 * model. Pictures and attachments become images held by the document, with a run in the current
 * paragraph that refers to them by index. Header, footer, note and comment text is built in a
 * story of its own: enter_story sets the outer story aside on a stack, and finish_story brings it
 * back before placing the finished paragraphs, so that a note's or comment's anchor lands in the
 * outer text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <charconv>

#include <fmt/format.h>

#include "core/document/rtf/object_markup.h"
#include "core/document/rtf/parser.h"
#include "core/document/rtf/rtf.h"
#include "core/document/unicode.h"

namespace kavrin_core::document::rtf {

namespace {

// An attachment of a bundle: only a regular file that is no link, and not too
// large, so a bundle from elsewhere cannot pull in another file or block on a FIFO.
std::optional<Bytes> read_attachment(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // The check is made on the open descriptor, not the path, so the file examined is the one read
    // even if the path is replaced meanwhile. It also comes before the buffer is allocated, which
    // keeps the size within the cap.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxPictureBytes) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt a read before it has delivered anything; that is no end of file,
        // so it tries again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat, or a failed read, leaves fewer bytes than were allocated;
    // the unread tail is cut off.
    bytes.resize(done);
    return bytes;
}

// The final component of a path written with "/" or "\"; empty for none.
std::string file_name(std::string_view name) {
    name = unicode::trim_white_space(name);
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    std::size_t cut = name.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    // These name a directory, not a file in it. With separators cut as well, "pics/a.png/" gives
    // "a.png" and the name joined to the folder is a single component.
    if (last == "." || last == "..") return {};
    return std::string(last);
}

// Twips to points, with the scale in percent: a goal of 2880 at 50 gives 2880 / 20 * 50 / 100 = 72
// points. A missing scale, or one below 1, counts as 100.
float scaled(std::int32_t goal, std::optional<std::int32_t> scale) {
    float s = scale && *scale >= 1 ? static_cast<float>(*scale) : 100.0f;
    return static_cast<float>(goal) / 20.0f * s / 100.0f;
}

}  // namespace

Bytes decode_hex(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 2);
    // The first digit of a pair waits here; -1 means none waits. Since skipped characters leave it
    // alone, a pair may be split by a line break: "4 a6" gives 0x4A and drops the 6.
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::string decode_dttm(std::string_view text) {
    std::string_view t = unicode::trim_white_space(text);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole trimmed text must be the number; trailing characters send it back as it stands.
    if (ec == std::errc() && end == t.data() + t.size()) {
        // Fields are packed from the low bits up: 6 for the minute, 5 for the hour, 5 for the day,
        // 4 for the month, then 9 for the years since 1900. So 130251422 gives 30, 10, 15, 3 and
        // 124, written "2024-03-15T10:30:00Z". The mask on the year drops the weekday bits above
        // it.
        auto minute = v & 63, hour = (v >> 6) & 31, day = (v >> 11) & 31, month = (v >> 16) & 15;
        auto year = ((v >> 20) & 511) + 1900;
        if (day >= 1 && month >= 1)
            return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:00Z", year, month, day, hour, minute);
    }
    return std::string(t);
}

// Consumes the story: its paragraphs and tables are moved out, in their order.
std::vector<Paragraph> Story::paragraphs() && {
    std::vector<Paragraph> out;
    for (Block& b : blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) {
            out.push_back(std::move(*p));
        } else if (auto* t = std::get_if<Table>(&b)) {
            // A band or note holds paragraphs: the table stands in one as an object of it,
            // shown and written back as the table, its words its text for other formats.
            std::string words;
            // The words are gathered before the table is moved below, one line for each paragraph
            // that shows text, in row and cell order.
            for (const Row& row : t->rows)
                for (const Cell& cell : row.cells)
                    for (const Paragraph& p : cell.paragraphs) {
                        std::string line;
                        bool after_object = false;
                        for (const Run& r : p.runs)
                            if (!r.is_atomic() || r.has_native_text()) r.append_shown(line, after_object);
                        if (line.empty()) continue;
                        if (!words.empty()) words += '\n';
                        words += line;
                    }
            Run object = Run::text_run(std::string(kObjectReplacement));
            object.native = Native{std::string(kStoryTable), std::move(words), DocFormat::Rtf};
            // Shared and const, so copies of the run refer to one table instead of duplicating it.
            object.native->table = std::make_shared<const Table>(std::move(*t));
            Paragraph holder;
            holder.runs.push_back(std::move(object));
            out.push_back(std::move(holder));
        }
    }
    return out;
}

void Parser::push_image(Image image) {
    if (!text_destination()) return;
    // The image goes in first, as the run refers to it by its index, the last one.
    document_.images.push_back(std::move(image));
    story_.paragraph.runs.push_back(Run::image_run(document_.images.size() - 1));
}

void Parser::finish_picture(std::size_t start) {
    // Taken and reset before any return, so the next picture does not inherit this one's data,
    // sizes or kind.
    Picture picture = std::move(picture_);
    picture_ = Picture{};
    if (picture.kind == Picture::Kind::Unsupported) {
        // A metafile the model cannot decode is kept as its group, for writing back.
        const std::size_t from = std::min(start, input_.size());
        // The current token is the group's closing "}", one byte, and the + 1 takes it in. With
        // `from` already capped at the input's size, the clamp's bounds stay in order.
        const std::size_t to = std::clamp(token_start_ + 1, from, input_.size());
        if (text_destination()) {
            Run run = Run::text_run(std::string(kObjectReplacement));
            run.native = Native{object_markup(input_.subspan(from, to - from)), "", DocFormat::Rtf};
            story_.paragraph.runs.push_back(std::move(run));
        }
        return;
    }
    if (picture.kind != Picture::Kind::Png && picture.kind != Picture::Kind::Jpeg) return;
    // Binary data wins over hex digits when a picture has both.
    Bytes data = !picture.binary.empty() ? std::move(picture.binary) : decode_hex(picture.hex);
    if (data.empty()) return;
    Image image = Image::from_data(std::move(data), picture.kind == Picture::Kind::Png ? "png" : "jpeg");
    if (picture.goal_width && *picture.goal_width >= 1) image.width = scaled(*picture.goal_width, picture.scale_x);
    if (picture.goal_height && *picture.goal_height >= 1) image.height = scaled(*picture.goal_height, picture.scale_y);
    push_image(std::move(image));
}

void Parser::finish_attachment() {
    // Set ahead of the returns below, so it holds even when no image comes of the attachment.
    drop_placeholder_ = true;
    std::string name = file_name(attachment_name_);
    attachment_name_.clear();
    if (name.empty() || !folder_) return;
    auto bytes = read_attachment(*folder_ / name);
    if (!bytes) return;
    std::string format;
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        // What follows the last dot, in lower case: "Photo.PNG" gives "png". A name without a dot
        // leaves the format empty.
        format = name.substr(dot + 1);
        for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    Image image = Image::from_data(std::move(*bytes), format);
    if (attachment_width_ && *attachment_width_ >= 1) image.width = static_cast<float>(*attachment_width_) / 20.0f;
    if (attachment_height_ && *attachment_height_ >= 1) image.height = static_cast<float>(*attachment_height_) / 20.0f;
    push_image(std::move(image));
}

// Stories nest, as with a note inside a header, so the outer ones wait on a stack. Each call needs
// a matching finish_story, which takes back the one pushed last.
void Parser::enter_story(std::uint8_t kind) {
    enter(Destination::Story, kind);
    stories_.push_back(std::move(story_));
    story_ = Story{};
}

void Parser::finish_story(std::uint8_t kind) {
    // A story ending right after a table's last row has no paragraph after it.
    if (!story_.paragraph.runs.empty() || (story_.blocks.empty() && !story_.table.only_rows())) end_paragraph();
    // A table still open at the story's end is no block yet; it must be taken before the story is
    // moved away.
    if (auto table = story_.table.take()) story_.blocks.emplace_back(std::move(*table));
    Story finished = std::move(story_);
    const bool endnote = finished.endnote;
    if (stories_.empty()) {
        story_ = Story{};
    } else {
        story_ = std::move(stories_.back());
        stories_.pop_back();
    }
    std::vector<Paragraph> paragraphs = std::move(finished).paragraphs();
    switch (kind) {
        // Assigned, not appended: a later header of the same kind replaces the earlier one.
        case kHeader: document_.section.header_footer.header = std::move(paragraphs); return;
        case kFooter: document_.section.header_footer.footer = std::move(paragraphs); return;
        case kFirstHeader: first_page_.header = std::move(paragraphs); return;
        case kFirstFooter: first_page_.footer = std::move(paragraphs); return;
        case kEvenHeader: even_page_.header = std::move(paragraphs); return;
        case kEvenFooter: even_page_.footer = std::move(paragraphs); return;
        case kFootnote:
            document_.notes.push_back(Note{std::move(paragraphs), std::nullopt, endnote});
            // The anchor uses the index of the note just stored, and goes into the outer story
            // restored above.
            push_atomic(Run::note_run(document_.notes.size() - 1));
            return;
        case kAnnotation: {
            Comment comment;
            // Without an id of its own a comment is numbered by those before it, the first being
            // "0".
            comment.id = comment_.id.empty() ? fmt::format("{}", document_.comments.size()) : comment_.id;
            comment.author = comment_.author;
            comment.date = comment_.date;
            for (std::size_t k = 0; k < paragraphs.size(); ++k) {
                if (k > 0) comment.text += '\n';
                std::string t = paragraphs[k].text();
                std::size_t at;
                while ((at = t.find(kObjectReplacement)) != std::string::npos) t.erase(at, kObjectReplacement.size());
                comment.text += t;
            }
            document_.comments.push_back(std::move(comment));
            // Cleared so that the next comment does not take over this one's author, id or date.
            comment_ = PendingComment{};
            Run anchor = Run::text_run(std::string(kObjectReplacement));
            anchor.comment = document_.comments.size() - 1;
            push_atomic(std::move(anchor));
            return;
        }
        default: return;
    }
}

}  // namespace kavrin_core::document::rtf
