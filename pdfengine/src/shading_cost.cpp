// What a shading costs before it is drawn. MuPDF samples a shading's functions when
// it loads it (65 x 65 points for a function-based one, 256 for the others) with no
// stop in between, and one evaluation of a function costs what the file says: a
// sampled function of 32 inputs interpolates 2^32 samples for each output, in a
// shading of a few hundred bytes. The linker sends the interpreter's loads of a
// shading here (--wrap); one whose sampling would cost more than a drawing's work is
// left out and counted, like an image past the memory budget, and so is a mesh that
// decodes past what its coded bytes can hold.
#include "engine.h"

#include <cmath>

extern "C" {
fz_shade* __real_pdf_load_shading(fz_context* c, pdf_document* doc, pdf_obj* dict);
fz_shade* __wrap_pdf_load_shading(fz_context* c, pdf_document* doc, pdf_obj* dict);
}

namespace kavrin_pdfengine {
namespace {

// Steps of sampling a shading may take, each an interpolation, an operator or a
// subfunction's choice: well under a second.
constexpr double kShadingWork = double{1 << 26};
constexpr double kPastAll = INFINITY;

int pairs_in(fz_context* c, pdf_obj* array, int otherwise) {
    if (!pdf_is_array(c, array)) return otherwise;
    return std::clamp(pdf_array_len(c, array) / 2, 1, int{FZ_MAX_COLORS});
}

struct Walk {
    int visits = 0;  // nodes met: a stitching tree may share its subfunctions many times over
};

// What one evaluation of the function costs, in steps; `outputs` when it says none.
double evaluation_cost(fz_context* c, pdf_obj* fn, int outputs, int depth, Walk& walk) {
    if (++walk.visits > 4096 || depth > 32) return kPastAll;
    const int m = pairs_in(c, pdf_dict_get(c, fn, PDF_NAME(Domain)), 1);
    const int n = pairs_in(c, pdf_dict_get(c, fn, PDF_NAME(Range)), outputs);
    switch (pdf_dict_get_int(c, fn, PDF_NAME(FunctionType))) {
        case 0:  // one, two inputs read 2^m samples; more interpolate recursively
            return n * std::ldexp(1.0, std::max(m, 2));
        case 2: return n;
        case 3: {
            pdf_obj* parts = pdf_dict_get(c, fn, PDF_NAME(Functions));
            const int k = pdf_array_len(c, parts);
            double most = 0;
            for (int i = 0; i < k && most < kPastAll; ++i)
                most = std::max(most, evaluation_cost(c, pdf_array_get(c, parts, i), n, depth + 1, walk));
            return k + most;
        }
        case 4: {
            // Every operator of the program runs (it has no loops); its code takes a
            // few bytes an operator once loaded.
            pdf_function* loaded = pdf_load_function(c, fn, m, n);
            const double bytes = static_cast<double>(pdf_function_size(c, loaded));
            pdf_drop_function(c, loaded);
            return bytes / 8;
        }
        default: return 0;  // MuPDF refuses it
    }
}

// What sampling the shading's functions costs MuPDF as it loads it.
double sampling_cost(fz_context* c, pdf_obj* shading) {
    const int type = pdf_dict_get_int(c, shading, PDF_NAME(ShadingType));
    const double points = type == 1 ? 65.0 * 65.0 : 256.0;
    pdf_obj* fn = pdf_dict_get(c, shading, PDF_NAME(Function));
    Walk walk;
    if (pdf_is_dict(c, fn)) return points * evaluation_cost(c, fn, FZ_MAX_COLORS, 0, walk);
    double cost = 0;
    for (int i = 0, k = std::min(pdf_array_len(c, fn), int{FZ_MAX_COLORS}); i < k && cost < kPastAll; ++i)
        cost += points * evaluation_cost(c, pdf_array_get(c, fn, i), 1, 0, walk);
    return cost;
}

bool within_bound(fz_context* c, pdf_obj* shading) {
    if (!(sampling_cost(c, shading) <= kShadingWork)) return false;
    const int type = pdf_dict_get_int(c, shading, PDF_NAME(ShadingType));
    return type < 4 || mesh_within_bound(c, shading);
}

}  // namespace
}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

fz_shade* __wrap_pdf_load_shading(fz_context* c, pdf_document* doc, pdf_obj* dict) {
    // One already loaded was measured then.
    if (auto* shade = static_cast<fz_shade*>(pdf_find_item(c, fz_drop_shade_imp, dict))) return shade;
    pdf_obj* shading = pdf_dict_get(c, dict, PDF_NAME(PatternType)) ? pdf_dict_get(c, dict, PDF_NAME(Shading)) : dict;
    if (!within_bound(c, shading)) {
        if (Budget* b = current_budget()) ++b->omitted;
        // A minor error: the interpreter goes on with the rest of the page.
        fz_throw(c, FZ_ERROR_MINOR, "shading past its cost");
    }
    return __real_pdf_load_shading(c, doc, dict);
}
