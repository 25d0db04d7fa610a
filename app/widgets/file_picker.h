// Where the program asks the user for files and folders: the native open, save
// and folder dialogs with filters by file kind, and the widgets through which
// task screens collect a list of chosen files and an output folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/i18n.h"

namespace kavrin_desktop::widgets::file_picker {

namespace fs = std::filesystem;

struct Filter {
    std::string name;
    std::vector<std::string> extensions;  // without dots, lower case
    bool operator==(const Filter&) const = default;
};

// A dialog's description: filters in the order offered, an optional starting
// folder and an optional pre-filled file name.
struct Dialog {
    std::vector<Filter> filters;
    std::optional<fs::path> start;
    std::optional<std::string> file_name;
};

// The native dialogs. They run modally inside the frame; a cancelled dialog
// answers nothing.
class Chooser {
public:
    virtual ~Chooser() = default;
    virtual std::vector<fs::path> open(const Dialog& dialog, bool multiple) = 0;
    virtual std::optional<fs::path> folder(const fs::path& start) = 0;
    virtual std::optional<fs::path> save(const Dialog& dialog) = 0;
};

// The chooser in use: GTK's native file chooser unless one was installed.
Chooser& chooser();
// Installs `replacement` (tests: scripted answers); nullptr goes back to GTK.
void install(std::unique_ptr<Chooser> replacement);
// GTK 3's GtkFileChooserNative (the desktop portal where there is one).
std::unique_ptr<Chooser> gtk_chooser();

// "*.[pP][dD][fF]": the extension's pattern in either letter case.
std::string glob(std::string_view extension);

// One filter per kind, named by its label, listing its extensions; no kinds: no filter.
Dialog dialog(const i18n::I18n& i18n, std::span<const files::FileKind> kinds);
std::vector<fs::path> pick_files(const i18n::I18n& i18n, std::span<const files::FileKind> kinds, bool multiple);
std::optional<fs::path> pick_folder(const fs::path& start);
// One file of any format the document model opens.
std::optional<fs::path> pick_document(const i18n::I18n& i18n);
// A save dialog starting in the suggestion's folder (when it has one) with its file name filled in.
std::optional<fs::path> save_file(const i18n::I18n& i18n, std::span<const files::FileKind> kinds,
                                  const fs::path& suggested);
// The paths whose kind is in `kinds`, in their order.
std::vector<fs::path> accepted(std::vector<fs::path> paths, std::span<const files::FileKind> kinds);

// The drop box, then the rows once the list is not empty; true when the list changed.
bool file_list(const i18n::I18n& i18n, std::vector<fs::path>& files, std::span<const files::FileKind> kinds,
               bool multiple);
// The rows in a frame with a button that extends (multiple) or replaces the list.
// `shown` gives the path a row names (a work copy stands for the file the user chose).
bool compact_list(const i18n::I18n& i18n, std::vector<fs::path>& files, std::span<const files::FileKind> kinds,
                  bool multiple, const std::function<fs::path(const fs::path&)>& shown = {});
// One row per file with remove and, for several files, move buttons.
bool list_rows(std::vector<fs::path>& files, bool multiple, const std::function<fs::path(const fs::path&)>& shown = {});
// A labelled folder line with a change button; the folder `pick` gave when it was clicked.
std::optional<fs::path> output_row(const i18n::I18n& i18n, std::string_view label_key, const fs::path& folder,
                                   const std::function<std::optional<fs::path>()>& pick);

}  // namespace kavrin_desktop::widgets::file_picker
