// The page tree walked once when a document opens. Its /Count is whatever the
// file says; the walk finds how many pages are really there, puts that number
// in /Count, and has MuPDF load its page map so that every later page lookup
// is constant time instead of a walk from the root.
#include <algorithm>
#include <memory>

#include "engine.h"

namespace kavrin_pdfengine {
namespace {

// A tree that shares its subtrees names pages without end: stop counting there.
constexpr int kMaxNodes = 1 << 22;

struct Walk {
    int pages = 0;
    int nodes = 0;
    bool mappable = true;          // every page has an object number, and the walk saw them all
    bool loop = false;             // an inner node is met twice
    std::vector<int> leaves;       // the pages' object numbers in page order
    std::vector<pdf_obj*> marked;  // every inner node read so far, marked: one met twice is a loop
};

// The attributes a page inherits from its ancestors.
constexpr int kInherited = 4;
pdf_obj* inherited_key(int i) {
    switch (i) {
        case 0: return PDF_NAME(MediaBox);
        case 1: return PDF_NAME(CropBox);
        case 2: return PDF_NAME(Rotate);
        default: return PDF_NAME(Resources);
    }
}

// MuPDF looks inherited attributes up only so many levels above a page: a page deeper
// than this gets them copied in from its nearest ancestor, in memory.
constexpr std::size_t kInheritDepth = 32;

bool is_named(fz_context* c, pdf_obj* node, pdf_obj* name) {
    return pdf_name_eq(c, pdf_dict_get(c, node, PDF_NAME(Type)), name);
}

// Whether the node is an inner node, read as page lookups read it: typed /Pages, or
// untyped with kids and no media box.
bool is_inner(fz_context* c, pdf_obj* node) {
    if (pdf_dict_get(c, node, PDF_NAME(Type))) return is_named(c, node, PDF_NAME(Pages));
    return pdf_dict_get(c, node, PDF_NAME(Kids)) && !pdf_dict_get(c, node, PDF_NAME(MediaBox));
}

// Gives a deep page every inherited attribute itself: the nearest ancestor's value,
// else what a reader assumes without one, so no lookup climbs the whole chain.
void settle_inherited(fz_context* c, pdf_obj* page, pdf_obj* const (&inherited)[kInherited]) {
    pdf_obj* media = pdf_dict_get(c, page, PDF_NAME(MediaBox));
    if (!media) {
        media = inherited[0];
        if (!media) media = pdf_dict_put_array(c, page, PDF_NAME(MediaBox), 4);
        else pdf_dict_put(c, page, PDF_NAME(MediaBox), media);
        if (pdf_array_len(c, media) == 0)
            for (int v : {0, 0, 612, 792}) pdf_array_push_int(c, media, v);  // US Letter, as readers assume
    }
    if (!pdf_dict_get(c, page, PDF_NAME(CropBox)))
        pdf_dict_put(c, page, PDF_NAME(CropBox), inherited[1] ? inherited[1] : media);
    if (!pdf_dict_get(c, page, PDF_NAME(Rotate))) {
        if (inherited[2]) pdf_dict_put(c, page, PDF_NAME(Rotate), inherited[2]);
        else pdf_dict_put_int(c, page, PDF_NAME(Rotate), 0);
    }
    if (!pdf_dict_get(c, page, PDF_NAME(Resources))) {
        if (inherited[3]) pdf_dict_put(c, page, PDF_NAME(Resources), inherited[3]);
        else pdf_dict_put_dict(c, page, PDF_NAME(Resources), 0);
    }
}

// Counts the leaves under `root` depth first without recursion, and sets every inner
// node's /Count to the leaves really under it so that lookups without the map find
// them. Kids that are not dictionaries (nulls) are no pages: they are taken out of
// the tree held in memory, where MuPDF's lookups would count them. Throws through
// MuPDF when an object cannot be read; every mark set is listed in `walk.marked`.
void count_leaves(fz_context* c, pdf_obj* root, Walk& walk) {
    struct Level {
        pdf_obj* node;
        pdf_obj* kids;
        int next;
        int pages_before;
        pdf_obj* inherited[kInherited];  // the nearest value at or above the node
    };
    std::vector<Level> path;
    auto enter = [&](pdf_obj* node, int pages_before) {
        Level level{node, pdf_dict_get(c, node, PDF_NAME(Kids)), 0, pages_before, {}};
        for (int i = 0; i < kInherited; ++i) {
            pdf_obj* own = pdf_dict_get(c, node, inherited_key(i));
            level.inherited[i] = own ? own : path.empty() ? nullptr : path.back().inherited[i];
        }
        path.push_back(level);
    };
    if (!root) return;
    if (pdf_mark_obj(c, root)) return;
    walk.marked.push_back(root);
    enter(root, 0);
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next >= pdf_array_len(c, level.kids)) {
            const int under = walk.pages - level.pages_before;
            if (pdf_dict_get_int(c, level.node, PDF_NAME(Count)) != under)
                pdf_dict_put_int(c, level.node, PDF_NAME(Count), under);
            path.pop_back();
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, level.kids, level.next++);
        if (++walk.nodes > kMaxNodes) {
            walk.mappable = false;
            return;
        }
        if (!pdf_is_dict(c, kid)) {
            pdf_array_delete(c, level.kids, --level.next);
            walk.mappable = false;
            continue;
        }
        if (!is_inner(c, kid)) {
            // The map records object numbers: a page written inline in /Kids has none.
            if (!pdf_is_indirect(c, kid)) walk.mappable = false;
            if (path.size() > kInheritDepth) settle_inherited(c, kid, level.inherited);
            walk.leaves.push_back(pdf_to_num(c, kid));
            ++walk.pages;
            continue;
        }
        if (pdf_mark_obj(c, kid)) {
            // An inner node met twice is a loop, as the page tools see it: the tree is
            // refused. One sharing a kid twice per level would name 2^30 pages in a few
            // kilobytes.
            walk.loop = true;
            return;
        }
        walk.marked.push_back(kid);
        enter(kid, walk.pages);
    }
}

// Fills MuPDF's page map from the walk, as pdf_load_page_tree leaves it and
// pdf_drop_page_tree frees it. MuPDF's own loader recurses once per tree level, and
// its lookups without a map lose their path in trees more than eight levels deep.
void install_map(fz_context* c, pdf_document* pdf, const std::vector<int>& leaves) {
    const int n = static_cast<int>(leaves.size());
    int* forward = fz_malloc_array(c, n, int);
    pdf_rev_page_map* reverse = nullptr;
    fz_try(c) { reverse = fz_malloc_array(c, n, pdf_rev_page_map); }
    fz_catch(c) {
        fz_free(c, forward);
        fz_rethrow(c);
    }
    for (int i = 0; i < n; ++i) {
        forward[i] = leaves[static_cast<std::size_t>(i)];
        reverse[i] = {i, forward[i]};
    }
    // Looked up by object number with a binary search.
    std::sort(reverse, reverse + n, [](const pdf_rev_page_map& a, const pdf_rev_page_map& b) {
        return a.object != b.object ? a.object < b.object : a.page < b.page;
    });
    pdf->fwd_page_map = forward;
    pdf->rev_page_map = reverse;
    pdf->map_page_count = n;
    pdf->page_map_nesting = 1;
}

}  // namespace

bool map_pages(Document& doc) {
    fz_context* c = ctx();
    pdf_document* pdf = doc.pdf;
    auto walk = std::make_unique<Walk>();
    bool read = true;
    fz_var(read);
    fz_try(c) {
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, pdf), "Root/Pages");
        count_leaves(c, root, *walk);
        // A walk stopped early has not set the root's count.
        if (root && pdf_count_pages(c, pdf) != walk->pages) pdf_dict_put_int(c, root, PDF_NAME(Count), walk->pages);
    }
    fz_catch(c) { read = false; }
    for (pdf_obj* node : walk->marked) pdf_unmark_obj(c, node);
    if (walk->loop) return false;
    if (!read || !walk->mappable || walk->pages == 0) return true;
    fz_try(c) {
        install_map(c, pdf, walk->leaves);
        doc.page_map = true;
    }
    fz_catch(c) { doc.page_map = false; }
    return true;
}

void unmap_pages(Document& doc) {
    if (!doc.page_map) return;
    pdf_drop_page_tree(ctx(), doc.pdf);
    doc.page_map = false;
}

}  // namespace kavrin_pdfengine
