// The native dialogs on Linux: GTK 3's GtkFileChooserNative, which goes through
// the desktop portal when one runs and shows GTK's own dialog otherwise. GTK and the
// many libraries it brings are loaded at the first dialog, not with the program.
#include <dlfcn.h>

#include <optional>

#include <gtk/gtk.h>

#include "app/widgets/file_picker.h"

namespace kavrin_desktop::widgets::file_picker {

namespace {

#define KAVRIN_GTK_FUNCTIONS(X)                                                                         \
    X(gtk_disable_setlocale) X(gtk_init_check) X(gtk_events_pending) X(gtk_main_iteration_do)          \
    X(gtk_file_chooser_native_new) X(gtk_native_dialog_set_modal) X(gtk_native_dialog_run)              \
    X(gtk_file_filter_new) X(gtk_file_filter_set_name) X(gtk_file_filter_add_pattern)                   \
    X(gtk_file_chooser_add_filter) X(gtk_file_chooser_set_current_folder)                               \
    X(gtk_file_chooser_set_current_name) X(gtk_file_chooser_set_select_multiple)                        \
    X(gtk_file_chooser_get_filenames) X(gtk_file_chooser_get_filename)                                  \
    X(gtk_file_chooser_set_do_overwrite_confirmation)

struct Gtk {
#define KAVRIN_GTK_MEMBER(name) decltype(&::name) name = nullptr;
    KAVRIN_GTK_FUNCTIONS(KAVRIN_GTK_MEMBER)
#undef KAVRIN_GTK_MEMBER
};

// GTK, loaded once; none when the library or a function is missing.
const Gtk* gtk() {
    static const std::optional<Gtk> loaded = []() -> std::optional<Gtk> {
        // Kept loaded to the end: GTK cannot be unloaded once started.
        void* handle = ::dlopen(KAVRIN_GTK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::nullopt;
        Gtk g;
#define KAVRIN_GTK_RESOLVE(name)                                                  \
    g.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));         \
    if (!g.name) return std::nullopt;
        KAVRIN_GTK_FUNCTIONS(KAVRIN_GTK_RESOLVE)
#undef KAVRIN_GTK_RESOLVE
        return g;
    }();
    return loaded ? &*loaded : nullptr;
}

// The casts GTK's macros make, without its type checks (which would call into GTK by name).
GtkFileChooser* as_chooser(GtkFileChooserNative* native) { return reinterpret_cast<GtkFileChooser*>(native); }
GtkNativeDialog* as_dialog(GtkFileChooserNative* native) { return reinterpret_cast<GtkNativeDialog*>(native); }

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;

struct NativeUnref {
    void operator()(GtkFileChooserNative* p) const { g_object_unref(p); }
};
using NativePtr = std::unique_ptr<GtkFileChooserNative, NativeUnref>;

// Runs the main loop until nothing is pending, so a closed dialog disappears at once.
void drain() {
    while (gtk()->gtk_events_pending()) gtk()->gtk_main_iteration_do(FALSE);
}

// Every call below follows `ready()`, so GTK is loaded.
class GtkChooser final : public Chooser {
public:
    std::vector<fs::path> open(const Dialog& dialog, bool multiple) override {
        std::vector<fs::path> out;
        NativePtr native = make(GTK_FILE_CHOOSER_ACTION_OPEN, dialog);
        if (!native) return out;
        GtkFileChooser* chooser = as_chooser(native.get());
        gtk()->gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (run(native.get())) {
            GSList* names = gtk()->gtk_file_chooser_get_filenames(chooser);
            for (GSList* n = names; n != nullptr; n = n->next) {
                out.emplace_back(static_cast<const char*>(n->data));
                g_free(n->data);
            }
            g_slist_free(names);
        }
        drain();
        return out;
    }

    std::optional<fs::path> folder(const fs::path& start) override {
        Dialog dialog;
        if (!start.empty()) dialog.start = start;
        NativePtr native = make(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, dialog);
        return native ? single(native.get()) : std::nullopt;
    }

    std::optional<fs::path> save(const Dialog& dialog) override {
        NativePtr native = make(GTK_FILE_CHOOSER_ACTION_SAVE, dialog);
        if (!native) return std::nullopt;
        gtk()->gtk_file_chooser_set_do_overwrite_confirmation(as_chooser(native.get()), TRUE);
        return single(native.get());
    }

private:
    static bool ready() {
        static const bool ok = [] {
            if (gtk() == nullptr) return false;
            // The program's C locale stays as it is: number formats must not follow the user's.
            gtk()->gtk_disable_setlocale();
            return gtk()->gtk_init_check(nullptr, nullptr) != FALSE;
        }();
        return ok;
    }

    static NativePtr make(GtkFileChooserAction action, const Dialog& dialog) {
        if (!ready()) return nullptr;
        NativePtr native(gtk()->gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr));
        GtkFileChooser* chooser = as_chooser(native.get());
        gtk()->gtk_native_dialog_set_modal(as_dialog(native.get()), TRUE);
        for (const Filter& f : dialog.filters) {
            GtkFileFilter* filter = gtk()->gtk_file_filter_new();  // floating; the chooser takes it
            gtk()->gtk_file_filter_set_name(filter, f.name.c_str());
            for (const std::string& ext : f.extensions) gtk()->gtk_file_filter_add_pattern(filter, glob(ext).c_str());
            gtk()->gtk_file_chooser_add_filter(chooser, filter);
        }
        if (dialog.start) gtk()->gtk_file_chooser_set_current_folder(chooser, dialog.start->c_str());
        if (dialog.file_name) gtk()->gtk_file_chooser_set_current_name(chooser, dialog.file_name->c_str());
        return native;
    }

    static bool run(GtkFileChooserNative* native) {
        return gtk()->gtk_native_dialog_run(as_dialog(native)) == GTK_RESPONSE_ACCEPT;
    }

    static std::optional<fs::path> single(GtkFileChooserNative* native) {
        std::optional<fs::path> out;
        if (run(native)) {
            GString name(gtk()->gtk_file_chooser_get_filename(as_chooser(native)));
            if (name) out = fs::path(name.get());
        }
        drain();
        return out;
    }
};

}  // namespace

std::unique_ptr<Chooser> gtk_chooser() { return std::make_unique<GtkChooser>(); }

}  // namespace kavrin_desktop::widgets::file_picker
