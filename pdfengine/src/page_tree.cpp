// The page tree walked once when a document opens. Its /Count is whatever the
// file says; the walk finds how many pages are really there, puts that number
// in /Count, and has MuPDF load its page map so that every later page lookup
// is constant time instead of a walk from the root.
#include "engine.h"

namespace kavrin_pdfengine {
namespace {

// Real trees are a few levels deep; MuPDF's map loader recurses once per level.
constexpr int kMaxDepth = 256;
// A tree that shares its subtrees names pages without end: stop counting there.
constexpr int kMaxNodes = 1 << 22;

struct Walk {
    int pages = 0;
    int nodes = 0;
    bool mappable = true;          // MuPDF's map loader takes this tree as it is
    std::vector<pdf_obj*> marked;  // ancestors of the node being read, marked against cycles
};

bool is_named(fz_context* c, pdf_obj* node, pdf_obj* name) {
    return pdf_name_eq(c, pdf_dict_get(c, node, PDF_NAME(Type)), name);
}

// Whether the node is an inner node, read as page lookups read it: typed /Pages, or
// untyped with kids and no media box.
bool is_inner(fz_context* c, pdf_obj* node) {
    if (pdf_dict_get(c, node, PDF_NAME(Type))) return is_named(c, node, PDF_NAME(Pages));
    return pdf_dict_get(c, node, PDF_NAME(Kids)) && !pdf_dict_get(c, node, PDF_NAME(MediaBox));
}

// Counts the leaves under `root` depth first without recursion. Throws through MuPDF
// when an object cannot be read; every mark set is listed in `walk.marked`.
void count_leaves(fz_context* c, pdf_obj* root, Walk& walk) {
    struct Level {
        pdf_obj* kids;
        int next;
    };
    std::vector<Level> path;
    if (!root) return;
    if (pdf_mark_obj(c, root)) return;
    walk.marked.push_back(root);
    path.push_back({pdf_dict_get(c, root, PDF_NAME(Kids)), 0});
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next >= pdf_array_len(c, level.kids)) {
            pdf_unmark_obj(c, walk.marked.back());
            walk.marked.pop_back();
            path.pop_back();
            continue;
        }
        pdf_obj* kid = pdf_array_get(c, level.kids, level.next++);
        if (++walk.nodes > kMaxNodes) {
            walk.mappable = false;
            return;
        }
        if (!is_inner(c, kid)) {
            if (!is_named(c, kid, PDF_NAME(Page))) walk.mappable = false;
            ++walk.pages;
            continue;
        }
        if (!is_named(c, kid, PDF_NAME(Pages))) walk.mappable = false;
        if (static_cast<int>(path.size()) >= kMaxDepth || pdf_mark_obj(c, kid)) {
            // Too deep to map, or a node that holds itself: its pages are not counted.
            walk.mappable = false;
            continue;
        }
        walk.marked.push_back(kid);
        path.push_back({pdf_dict_get(c, kid, PDF_NAME(Kids)), 0});
    }
}

}  // namespace

void map_pages(Document& doc) {
    fz_context* c = ctx();
    pdf_document* pdf = doc.pdf;
    auto walk = std::make_unique<Walk>();
    bool read = true;
    fz_var(read);
    fz_try(c) {
        pdf_obj* root = pdf_dict_getp(c, pdf_trailer(c, pdf), "Root/Pages");
        count_leaves(c, root, *walk);
        if (root && pdf_count_pages(c, pdf) != walk->pages) pdf_dict_put_int(c, root, PDF_NAME(Count), walk->pages);
    }
    fz_catch(c) { read = false; }
    for (pdf_obj* node : walk->marked) pdf_unmark_obj(c, node);
    if (!read || !walk->mappable || walk->pages == 0) return;
    fz_try(c) {
        pdf_load_page_tree(c, pdf);
        doc.page_map = true;
    }
    fz_catch(c) { doc.page_map = false; }
}

void unmap_pages(Document& doc) {
    if (!doc.page_map) return;
    pdf_drop_page_tree(ctx(), doc.pdf);
    doc.page_map = false;
}

}  // namespace kavrin_pdfengine
