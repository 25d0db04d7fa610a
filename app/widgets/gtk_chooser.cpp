// The native dialogs on Linux: GTK 3's GtkFileChooserNative, which goes through
// the desktop portal when one runs and shows GTK's own dialog otherwise.
#include <gtk/gtk.h>

#include "app/widgets/file_picker.h"

namespace kavrin_desktop::widgets::file_picker {

namespace {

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
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

class GtkChooser final : public Chooser {
public:
    std::vector<fs::path> open(const Dialog& dialog, bool multiple) override {
        std::vector<fs::path> out;
        NativePtr native = make(GTK_FILE_CHOOSER_ACTION_OPEN, dialog);
        if (!native) return out;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (run(native.get())) {
            GSList* names = gtk_file_chooser_get_filenames(chooser);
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
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(native.get()), TRUE);
        return single(native.get());
    }

private:
    static bool ready() {
        static const bool ok = [] {
            // The program's C locale stays as it is: number formats must not follow the user's.
            gtk_disable_setlocale();
            return gtk_init_check(nullptr, nullptr) != FALSE;
        }();
        return ok;
    }

    static NativePtr make(GtkFileChooserAction action, const Dialog& dialog) {
        if (!ready()) return nullptr;
        NativePtr native(gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
        for (const Filter& f : dialog.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, glob(ext).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
        if (dialog.start) gtk_file_chooser_set_current_folder(chooser, dialog.start->c_str());
        if (dialog.file_name) gtk_file_chooser_set_current_name(chooser, dialog.file_name->c_str());
        return native;
    }

    static bool run(GtkFileChooserNative* native) {
        return gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT;
    }

    static std::optional<fs::path> single(GtkFileChooserNative* native) {
        std::optional<fs::path> out;
        if (run(native)) {
            GString name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native)));
            if (name) out = fs::path(name.get());
        }
        drain();
        return out;
    }
};

}  // namespace

std::unique_ptr<Chooser> gtk_chooser() { return std::make_unique<GtkChooser>(); }

}  // namespace kavrin_desktop::widgets::file_picker
