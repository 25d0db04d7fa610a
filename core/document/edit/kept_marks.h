// A paragraph's kept source markup through the edits that cut, join and copy
// paragraphs. The markup holds two kinds of things: what describes the
// paragraph (its properties, its list and section shells), which both halves of
// a cut keep, and range marks at places in its text (bookmarks, comment and
// permission ranges, index and reference marks, an HTML id), which name
// something the file holds once: a cut gives each to one half, a join keeps
// them all, a pasted copy drops them. A section break that a DOCX paragraph
// closes goes with the half that ends where the paragraph ended.
//
// Markup of a format with no such marks, or that does not parse, comes back as
// it was: each half of a cut gets a copy, a join keeps the first's.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "core/document/run.h"

namespace kavrin_core::document::edit {

struct KeptHalves {
    Boxed<Native> head;
    Boxed<Native> tail;
};

// The markup of a paragraph of `length` characters cut at `offset`. A mark
// goes with the text it stands at: one before the text stays with the head,
// one after it goes with the tail; at an end of the text, with the half that
// still has text.
KeptHalves split_kept(const Boxed<Native>& kept, std::size_t offset, std::size_t length);

// The markup of `first` (of `first_length` characters) and `second` joined
// into one paragraph: the first's properties, every mark of both in order.
Boxed<Native> join_kept(const Boxed<Native>& first, std::size_t first_length, const Boxed<Native>& second,
                        std::size_t second_length);

// A paragraph's markup and the characters of its text that the join keeps.
struct KeptPart {
    const Boxed<Native>* kept;
    std::size_t length;
};
// The same for any number of pieces in order, in one pass.
Boxed<Native> join_kept(std::span<const KeptPart> parts);

// The markup of a paragraph of `length` characters once `inserted` characters
// went in at `offset`: a mark inside the text after the place moves on with
// the text (a start at the place too, an end there stays before what came);
// the marks before and after the whole text stay so.
Boxed<Native> insert_kept(const Boxed<Native>& kept, std::size_t offset, std::size_t inserted, std::size_t length);
// The same once characters [from, to) went: a mark inside them stands where they were.
Boxed<Native> erase_kept(const Boxed<Native>& kept, std::size_t from, std::size_t to, std::size_t length);

// The markup holds a range mark or a section break, which the edits above move.
bool holds_marks(const Boxed<Native>& kept);

// The markup of a paragraph of `length` characters without its range marks,
// for a copy of the paragraph.
Boxed<Native> without_marks(const Boxed<Native>& kept, std::size_t length);

}  // namespace kavrin_core::document::edit
